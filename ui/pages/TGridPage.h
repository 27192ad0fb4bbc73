#pragma once

#include "ui/frame/TMainRules.h"
#include "ui/pages/TMainPage.h"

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

private:
    // Shows or hides the grid's columns by the rule's map of field names.
    void ApplyColumns(const std::map<QString, bool>& columns);

    QTableView* m_Grid;
};

// What the event grids' column rules read now from the module's properties and settings.
MainRules::TColumnInputs CurrentColumnInputs();
