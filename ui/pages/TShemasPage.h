#pragma once

#include "ui/pages/TGridPage.h"

// The notification templates: a new, changed or cloned template is edited in the template dialog,
// and at most MaxShemaCount of them are kept. The template named DEFAULT and one an event uses are
// never deleted.
class TShemasPage : public TGridPage
{
public:
    explicit TShemasPage(TPageContext& context, QWidget* parent = nullptr);
    // The page's texts in the language manager (the window registers them before the page is made).
    static void RegisterTexts();

    bool RunGridAction(TGridAction action) override;
    // The fifth and sixth channel's columns show on a module without Wi-Fi only.
    void ApplyRules(const TPageRules& rules) override;
    // The templates are full (MaxShemaCount or more, as the main data module counts them): the
    // warning ShemaMaxCount is shown and true returned; a new or cloned template is then refused.
    bool ShemaLimitReached() const;
    static constexpr int MaxShemaCount = 10;

protected:
    // The templates show their table through the grid styles.
    void DecorateGrids() override;

private:
    // The template dialog over the row the data module has just appended, cloned or put into edit.
    void EditShema(TEditState state);
    void DeleteShema();
};
