#pragma once

#include "ui/pages/TMainPage.h"

#include <array>

class QLineEdit;
class QPushButton;

// The mobile devices: four slots, each with its name, its PIN and a button that deletes the device.
class TAppidsPage : public TMainPage
{
public:
    TAppidsPage(TPageContext& context, QWidget* parent = nullptr);
    // The page's texts in the language manager (the window registers them before the page is made).
    static void RegisterTexts();

    // The delete button of slot 1..4: a slot with a device name asks DeleteAppidQuestion, Yes clears
    // the slot's parameters; an empty slot does nothing.
    void btnDeleteAppidClick(int slot);

    std::array<QLineEdit*, 4> dbmeAppidName{};
    std::array<QLineEdit*, 4> dbmeAppidPwd{};
    std::array<QPushButton*, 4> btnDeleteAppid{};
};
