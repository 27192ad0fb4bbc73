#pragma once

#include "ui/frame/TMainRules.h"
#include "ui/pages/TMainPage.h"
#include "ui/widgets/TGridStyleProxy.h"

#include <functional>
#include <map>

class QTableView;
class TMemData;

// A page that shows one list in a grid. The followed events and the system log are lists the user
// reads; the lists whose rows the user edits are pages of their own classes.
class TGridPage : public TMainPage
{
public:
    TGridPage(TPageId id, const char* grid, TPageContext& context, QWidget* parent = nullptr);

    QTableView* Grid() const { return m_Grid; }
    void ApplyRules(const TPageRules& rules) override;
    bool ListRows() const override;
    // On the pages whose row actions work on the row picked in the grid: a row is picked there.
    bool RowPicked() const override;
    void Bind() override;

protected:
    // A list whose row actions work on the row the user picks in the grid (the grid's cursor and its
    // table's current row part ways): a double click or Enter does what Modify does, and the row
    // actions follow the picked row.
    struct TPickedRows
    {
    };
    TGridPage(TPageId id, const char* grid, TPickedRows, TPageContext& context, QWidget* parent);

    void DecorateGrids() override;
    // The table whose rows the list counts; none: the grid's own rows count.
    virtual const TMemData* ListTable() const;
    // The grid shows its table through the style proxy of kind (cell colours and hints); a grid
    // without its table, or one already styled, stays as it is.
    void ShowStyled(TGridStyleProxy::TKind kind);
    // Shows or hides the grid's columns by the rule's map of field names.
    void ApplyColumns(const std::map<QString, bool>& columns);
    // The window: the parent of the page's dialogs and boxes.
    QWidget* DialogParent() const;
    // Runs an operation of the page: a row action works on the row the user picked, never on one the
    // table's cursor was left on (its button is off while nothing is picked), so with none picked
    // nothing runs; else the table's current row becomes the picked one first. Append needs no row.
    // True: the page has the action.
    bool RunOnPickedRow(TGridAction action, const std::function<void()>& operation) const;
    // The dialog's state for Append, Modify or Clone.
    static TEditState EditStateOf(TGridAction action);
    static bool HasRows(const TMemData& table);
    // A delete question that names the row it is about (its NAME on a line of its own).
    static QString DeleteQuestion(const char* constant, const TMemData& table);

private:
    QTableView* m_Grid;
    const bool m_PicksRows = false;
    // Whether the list had rows when the actions last heard of it.
    bool m_HadRows = false;
};

// What the event grids' column rules read now from the module's properties and settings.
MainRules::TColumnInputs CurrentColumnInputs();
