#pragma once

#include "ui/pages/TMainPage.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class TLookupCombo;
class TValueCheckBox;

// The general settings: the mobile internet, the identifiers and the other settings, and the Wi-Fi
// access point of a Wi-Fi module. Protected settings are locked unless the user is the super
// administrator or their protection flag is off.
class TGeneralSettingsPage : public TMainPage
{
public:
    TGeneralSettingsPage(TPageContext& context, QWidget* parent = nullptr);
    // The page's texts in the language manager (the window registers them before the page is made).
    static void RegisterTexts();

    void ApplyRules(const TPageRules& rules) override;
    void ApplyPrivileges(bool admin, bool super) override;
    // Locks the protected settings by their flags (the super administrator changes any).
    void ApplyProtectionLocks(bool super);

    QGroupBox* lgInternet = nullptr;
    QGroupBox* lgOtherSettings = nullptr;
    QGroupBox* lgWifi = nullptr;
    QGroupBox* lgStaticIP = nullptr;
    QLineEdit* dbmeSimPin = nullptr;
    QLineEdit* dbmeAPN = nullptr;
    QLineEdit* dbmeApnUser = nullptr;
    QLineEdit* dbmeApnPassword = nullptr;
    TValueCheckBox* dbcbGprsAon1Iccl = nullptr;
    TLookupCombo* dblcEnableCloud = nullptr;
    QLineEdit* dbmeIpcDid = nullptr;
    QLineEdit* dbmeIpcSid = nullptr;
    QLineEdit* dbmeIpcUC = nullptr;
    QLabel* lblUserCodeForCidRequired = nullptr;
    QLineEdit* dbmeIpcSiaId = nullptr;
    QLineEdit* dbceArmAtim = nullptr;
    QLineEdit* dbceArmAcnt = nullptr;
    TLookupCombo* dblcArmMode = nullptr;
    QComboBox* dbccbNtpServer1 = nullptr;
    QComboBox* dbccbNtpServer2 = nullptr;
    QComboBox* dblcSSID = nullptr;
    QLineEdit* dbmeWPA = nullptr;
    TLookupCombo* dblcIs = nullptr;
    QLineEdit* dbmeIP = nullptr;
    QLineEdit* dbmeGateway = nullptr;
    QLineEdit* dbmeNetmask = nullptr;
    QLineEdit* dbmeDns1 = nullptr;
    QLineEdit* dbmeDns2 = nullptr;
};
