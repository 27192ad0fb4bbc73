/*
 * Builds the general settings page from groups and fields, then wires the cloud switch, the user
 * code, the IP mode and the network list to show, hide or trigger other parts. Each group must
 * exist before the fields placed in it, and AddInnerGroups must run after the last AddField so
 * nested groups land below their parent group's fields. ApplyRules switches between the mobile
 * groups and the Wi-Fi group by rules.Wifi and ends with ApplyProtectionLocks. ApplyPrivileges
 * sets read-only states on its own, so an editor can be enabled yet read-only.
 */
#include "ui/pages/TGeneralSettingsPage.h"

#include "data/TdmMain.h"
#include "platform/TLanguageManager.h"
#include "ui/frame/TMainWindowModes.h"
#include "ui/pages/TPageHelpers.h"
#include "ui/widgets/TFieldBinding.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

void TGeneralSettingsPage::RegisterTexts()
{
    TLanguageManager::Instance().RegisterConstants({
        {"UserCodeForCidRequired",
         "A Contact ID Végpont Azonosító megadása kötelező. Kérem pótolja, majd próbálja újra!"},
    });
}

TGeneralSettingsPage::TGeneralSettingsPage(TPageContext& context, QWidget* parent)
    : TMainPage(TPageId::GeneralSettings, context, parent)
{
    RegisterTexts();
    QWidget* lc = LayoutControl();
    lgInternet = AddGroup(lc, "lgInternet");
    lgOtherSettings = AddGroup(lc, "lgOtherSettings");
    lgWifi = AddGroup(lc, "lgWifi");
    // Its parent is a group, so AddGroup holds it back instead of adding it to a layout at once.
    lgStaticIP = AddGroup(lgWifi, "lgStaticIP");

    dbmeSimPin = AddField<QLineEdit>(lgInternet, "dbmeSimPin");
    dbmeAPN = AddField<QLineEdit>(lgInternet, "dbmeAPN");
    dbmeApnUser = AddField<QLineEdit>(lgInternet, "dbmeApnUser");
    dbmeApnPassword = AddField<QLineEdit>(lgInternet, "dbmeApnPassword");
    dbcbGprsAon1Iccl = AddField<TValueCheckBox>(lgInternet, "dbcbGprsAon1Iccl");
    dblcEnableCloud = AddField<TLookupCombo>(lgOtherSettings, "dblcEnableCloud");
    dbmeIpcDid = AddField<QLineEdit>(lgOtherSettings, "dbmeIpcDid");
    dbmeIpcSid = AddField<QLineEdit>(lgOtherSettings, "dbmeIpcSid");
    dbmeIpcUC = AddField<QLineEdit>(lgOtherSettings, "dbmeIpcUC");
    lblUserCodeForCidRequired = AddField<QLabel>(lgOtherSettings, "lblUserCodeForCidRequired");
    dbmeIpcSiaId = AddField<QLineEdit>(lgOtherSettings, "dbmeIpcSiaId");
    dbceArmAtim = AddField<QLineEdit>(lgOtherSettings, "dbceArmAtim");
    dbceArmAcnt = AddField<QLineEdit>(lgOtherSettings, "dbceArmAcnt");
    dblcArmMode = AddField<TLookupCombo>(lgOtherSettings, "dblcArmMode");
    dbccbNtpServer1 = AddField<QComboBox>(lgOtherSettings, "dbccbNtpServer1");
    dbccbNtpServer2 = AddField<QComboBox>(lgOtherSettings, "dbccbNtpServer2");
    dblcSSID = AddField<QComboBox>(lgWifi, "dblcSSID");
    dbmeWPA = AddField<QLineEdit>(lgWifi, "dbmeWPA");
    dblcIs = AddField<TLookupCombo>(lgWifi, "dblcIs");
    dbmeIP = AddField<QLineEdit>(lgStaticIP, "dbmeIP");
    dbmeGateway = AddField<QLineEdit>(lgStaticIP, "dbmeGateway");
    dbmeNetmask = AddField<QLineEdit>(lgStaticIP, "dbmeNetmask");
    dbmeDns1 = AddField<QLineEdit>(lgStaticIP, "dbmeDns1");
    dbmeDns2 = AddField<QLineEdit>(lgStaticIP, "dbmeDns2");
    // This places lgStaticIP in lgWifi's layout, below dblcSSID, dbmeWPA and dblcIs.
    AddInnerGroups();

    // Item gives the editor's parent widget, so the whole item is hidden rather than the bare
    // label.
    Item(lblUserCodeForCidRequired)->setVisible(false);
    lblUserCodeForCidRequired->setText(LangText("UserCodeForCidRequired"));
    // Starts hidden. ApplyRules shows it when rules.Wifi is set.
    lgWifi->setVisible(false);
    // The cloud switch decides whether the QR code can be made.
    connect(dblcEnableCloud, &TLookupCombo::KeyChanged, this, [this] {
        // While the form is in its init phase, a key change from loading does not recompute the
        // action states.
        if (!Context().Form.InitPhase())
            Context().Modes.SetActionsEnableds();
    });
    connect(dbmeIpcUC, &QLineEdit::textChanged, this,
            [this](const QString& text) { Item(lblUserCodeForCidRequired)->setVisible(text.isEmpty()); });
    // The static IP fields show only for the key "1". Any other key hides them.
    connect(dblcIs, &TLookupCombo::KeyChanged, this, [this] { lgStaticIP->setVisible(dblcIs->EditValue() == "1"); });
    // Picking the search entry of the network list starts the access-point search.
    connect(dblcSSID, &QComboBox::activated, this, [this] {
        // Guarded by the init phase like the cloud switch, so filling the list during start-up
        // starts no scan.
        if (!Context().Form.InitPhase())
            Context().Actions.actScanAPs->trigger();
    });
}

void TGeneralSettingsPage::ApplyRules(const TPageRules& rules)
{
    // Reads the stored UC property rather than the editor, so the hint matches the module's data
    // when the rules are applied.
    Item(lblUserCodeForCidRequired)->setVisible(PageHelpers::ModuleProperty("IPC:CFG.UC").isEmpty());
    lgInternet->setVisible(!rules.Wifi);
    lgOtherSettings->setVisible(!rules.Wifi);
    lgWifi->setVisible(rules.Wifi);
    // On a Wi-Fi module the cloud switch is enabled only for a power user. Otherwise it is enabled
    // for everyone.
    Item(dblcEnableCloud)->setEnabled(!rules.Wifi || rules.PowerUser);
    ApplyProtectionLocks(rules.SuperAdmin);
}

void TGeneralSettingsPage::ApplyProtectionLocks(bool super)
{
    // Each editor is paired with the flag name that PageHelpers::SettingProtected checks. The APN,
    // its user and its password all share APN1.
    const std::pair<QWidget*, const char*> protectedItems[] = {
        {dbmeSimPin, "PIN1"},      {dbmeAPN, "APN1"},          {dbmeApnUser, "APN1"},
        {dbmeApnPassword, "APN1"}, {dbcbGprsAon1Iccl, "ICCL"}, {dbmeIpcUC, "UC"},
        {dbmeIpcSiaId, "SIAID"},   {dbmeIpcSid, "SID"},        {dbmeIpcDid, "DID"},
    };
    for (const auto& [editor, flag] : protectedItems)
        Item(editor)->setEnabled(super || !PageHelpers::SettingProtected(flag));
}

void TGeneralSettingsPage::ApplyPrivileges(bool admin, bool super)
{
    // The mobile internet fields need admin and the identifier fields need super. These set only
    // read-only states, apart from the enabled states ApplyProtectionLocks sets.
    for (QLineEdit* edit : {dbmeSimPin, dbmeAPN, dbmeApnUser, dbmeApnPassword})
        edit->setReadOnly(!admin);
    for (QLineEdit* edit : {dbmeIpcDid, dbmeIpcSid, dbmeIpcUC, dbmeIpcSiaId})
        edit->setReadOnly(!super);
}
