#pragma once

#include "ui/frame/TMainRules.h"
#include "ui/pages/TMainPage.h"

#include <functional>
#include <map>

class QTableView;
class TMemData;

// A page that shows one list in a grid: the notification templates, the input and service events,
// the SMS commands, the inputs, the voices, the followed events and the system log.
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
    void DecorateGrids() override;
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
    // Shows or hides the grid's columns by the rule's map of field names.
    void ApplyColumns(const std::map<QString, bool>& columns);

    QTableView* m_Grid;
};

// What the event grids' column rules read now from the module's properties and settings.
MainRules::TColumnInputs CurrentColumnInputs();
