#pragma once

#include "data/TdmModuleManager.h"
#include "ui/Types.h"
#include "ui/dialogs/CreateForm.h"
#include "ui/pages/TMainPage.h"

#include <functional>

class TGroupedTreeView;
class TMemData;

// A page of the module registry: one of its lists in a grouped grid. The grid's columns are those its
// column rule names (GridColumns), the shown ones in that order and the internal ones kept for
// grouping and look-ups only. A list field the rule does not name (passwords above all) is not in
// the grid at all, so no header or column list can offer it.
class TRegistryPage : public TMainPage
{
public:
    QList<QAbstractItemView*> Views() const override;
    bool ListRows() const override;

    TGroupedTreeView* Grid() const { return m_Grid; }
    // Lays the grid's groups out again (their texts come from another list).
    void Regroup();

    // The page's dialog over the registry's current row in the given state; the dialog posts or
    // cancels the row itself. Returns the dialog's result.
    virtual int Edit(TEditState state) = 0;
    // Stands in for the page's dialog (e.g. in tests); an empty function puts the dialog back.
    using TEditDialog = std::function<int(TEditState)>;
    void SetEditDialog(TEditDialog dialog) { m_EditDialog = std::move(dialog); }

protected:
    TRegistryPage(TPageId id, const char* grid, TPageContext& context, QWidget* parent);

    // The registry's list the page shows; null while there is no registry.
    virtual const TMemData* List() const = 0;
    // Shows list in the grid, grouped by groupField (each group row reads groupText of its key) and
    // sorted by sortField (empty: the list's order). A grid bound again lets go of its old models.
    void BindGrid(TMemData& list, const char* groupField, const char* sortField,
                  std::function<QString(const QString&)> groupText);
    // No registry, or its list is closed or empty.
    bool NothingToDelete() const;
    // The stand-in's answer, or the page's dialog (made once, on first use, as a child of the
    // window) run modal over the registry's current row in state.
    template <class TDialog> int RunEditDialog(TDialog*& dialog, TEditState state)
    {
        if (m_EditDialog)
            return m_EditDialog(state);
        if (!dmModuleManager)
            return mrCancel;
        CreateForm(dialog, &Context().Modes, *dmModuleManager, Window());
        dialog->SetEditState(state);
        return dialog->ShowModal(Window());
    }
    // The window: the parent of the page's boxes and dialogs.
    QWidget* Window() const;
    void ActionsChanged() const;

private:
    TGroupedTreeView* m_Grid;
    TEditDialog m_EditDialog;
};

// The text of a list's field on the shown row whose key field holds key; empty when none does.
QString RegistryLookupText(const TMemData& list, const QString& keyField, const QString& key, const QString& textField);
