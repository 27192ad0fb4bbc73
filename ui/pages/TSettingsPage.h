#pragma once

#include "ui/pages/TMainPage.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;
class TValueCheckBox;

// The program's settings: the look (a group that folds), the detailed log, the identifier's QR code
// on the status page, the server and port of power users, and the program's version.
class TSettingsPage : public TMainPage
{
public:
    TSettingsPage(TPageContext& context, QWidget* parent = nullptr);

    // Every style Qt knows is offered; the stored one is shown (and applied) when Qt has it.
    void FillSkinNames();
    // The stored skin drawn and shown in the list.
    void ApplySkin();
    // The window drawn in the stored skin (the settings page may not be made yet).
    static void ApplyStoredSkin();
    // The list shows the stored skin, or the one the window is drawn in when Qt has no such style.
    void ShowSkin();
    // The caption of the group lgUiSettings: toggles the group while its expand button shows.
    void lgUiSettingsCaptionClick();
    // The server and port fields, shown to power users only.
    void ShowServerFields(bool show);

    QWidget* lgUiSettings = nullptr;
    QToolButton* lgUiSettingsExpandButton = nullptr;
    QToolButton* lgUiSettingsCaption = nullptr;
    QWidget* lgUiSettingsContent = nullptr;
    QComboBox* dbcbbSkinName = nullptr;
    TValueCheckBox* dbcbLogDebug = nullptr;
    TValueCheckBox* dbcbStatusTidQrCode = nullptr;
    QLineEdit* dbmeServer = nullptr;
    QLineEdit* dbmePort = nullptr;
    QLabel* lblProgramVersion = nullptr;

private:
    void ToggleGroup();
};
