#pragma once

#include "ui/pages/TMainPage.h"

#include <array>

class QLineEdit;

// The IP cameras: four slots, each with its name and address.
class TIpCamPage : public TMainPage
{
public:
    TIpCamPage(TPageContext& context, QWidget* parent = nullptr);

    std::array<QLineEdit*, 4> dbmeCamName{};
    std::array<QLineEdit*, 4> dbmeCamUrl{};
};
