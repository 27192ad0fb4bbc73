#pragma once

#include "ui/pages/TGridPage.h"

// The module's inputs: a fixed list whose rows are changed, one at a time, in the input dialog.
class TInputsPage : public TGridPage
{
public:
    explicit TInputsPage(TPageContext& context, QWidget* parent = nullptr);

    bool RunGridAction(TGridAction action) override;

protected:
    const TMemData* ListTable() const override;

private:
    void ModifyInput();
};
