/*
 * Carries the main window from a chosen connection mode to a connect handed to the connection
 * manager, and back again on disconnect. ApplyConnectionMode sets the manager's mode and the mode
 * buttons. actConnectExecute checks the page's fields and password, has BuildConnectorConfig turn
 * the mode's settings into a connector configuration, stores the module in the registry and then
 * calls Connect. The pickers' key changes reach ModuleNameChanged, which m_ModuleNameChange
 * silences while the connector itself picks a module. Each disconnect path here ends in
 * EndConnection, while CommandLineMode and DoAfterShow read the mode from the CM key of the first
 * command-line parameter.
 */
#include "ui/frame/TModuleConnector.h"

#include "Common/CommonHelpers.h"
#include "Common/TArgumentManager.h"
#include "Common/TBase64Encoder.h"
#include "Common/TEncryptionAES.h"
#include "Common/TLogger.h"
#include "Common/TShortcutCreator.h"
#include "connection/TConnectionManager.h"
#include "data/TGuard.h"
#include "data/TdmMain.h"
#include "data/TdmModuleManager.h"
#include "data/moduleregistry/TRegistryEditor.h"
#include "data/moduleregistry/Types.h"
#include "platform/TCodePage.h"
#include "platform/TLanguageManager.h"
#include "registrydb/RegistryTypes.h"
#include "transports/TTCPClient.h"
#include "transports/TUDPClient.h"
#include "transports/TVORNMonClient.h"
#include "transports/TYuxClient.h"
#include "ui/dialogs/Messages.h"
#include "ui/dialogs/TfrmProgressbarDlg.h"
#include "ui/frame/TMainClosing.h"
#include "ui/frame/TMainFieldChecks.h"
#include "ui/frame/TfrmMain.h"
#include "ui/pages/TConnectionPage.h"
#include "ui/widgets/TFieldBinding.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>

#include <exception>
#include <utility>

namespace
{
// Set through SetOwnIdentifierDigits; while it is empty, BuildConnectorConfig draws the digits
// from QRandomGenerator instead.
std::function<int()> g_OwnIdentifierDigits;

using TModePicker = TConnectionPage::TModePicker;

// Returns a setting's text, or an empty string while dmMain does not exist, so callers need no
// null check of their own.
QString Setting(const char* name)
{
    return dmMain ? dmMain->Setting(name).AsString() : QString();
}

// Parses the text as base 16: "AB123" gives 0xAB123 and true. Text with a non-hex character gives
// false, and value is overwritten either way.
bool ReadHex(const QString& text, uint32_t& value)
{
    bool ok = false;
    value = text.toUInt(&ok, 16);
    return ok;
}

// The argument text with the value of its Password item hidden, for the log.
QString MaskedParameter(const QString& parameter)
{
    // Matches only a Password item at the start or right after ';', ignoring case.
    static const QRegularExpression password("(^|;)(Password\\|)[^;]*", QRegularExpression::CaseInsensitiveOption);
    QString masked = parameter;
    // \1 and \2 keep the separator and the key, so "UID|7;Password|abc" becomes
    // "UID|7;Password|*****".
    masked.replace(password, "\\1\\2*****");
    return masked;
}

// Registers the warnings and questions shown below under their keys; LangText reads them by these
// keys.
void RegisterConnectTexts()
{
    TLanguageManager::Instance().RegisterConstants({
        {"MissingServerAddress", "A szerver címének megadása kötelező. Kérem pótolja, majd próbálja újra!"},
        {"MissingYuxGroupIdentifier", "A csoportkód megadása kötelező. Kérem pótolja, majd próbálja újra!"},
        {"MissingModuleIdentifier", "A modul azonosító megadása kötelező. Kérem pótolja, majd próbálja újra!"},
        {"MissingReceiverAddress", "A vevőegység címének megadása kötelező. Kérem pótolja, majd próbálja újra!"},
        {"MissingDirectIPNetwork", "A hálózat megadása kötelező. Kérem pótolja, majd próbálja újra!"},
        {"MissingModuleIpAddress", "Az IP-cím megadása kötelező. Kérem pótolja, majd próbálja újra!"},
        {"ReadOnlyConnectionQuestion", "Biztosan jelszó nélkül kapcsolódik?"},
        {"MissingPassword", "Kérem adja meg a jelszót kapcsolódás előtt!"},
        {"PasswordLengthWarning", "A jelszó 4-8 karakter hosszú. Kérem ellenőrizze, majd próbálja újra!"},
        {"QuestionDeleteStoredPassword", "A modulhoz van tárolt jelszó, biztosan törli?"},
        {"WrongModuleIdentifierWarning", "A modul azonosító nem megfelelő. Kérem ellenőrizze, majd próbálja újra!"},
        {"ConnectNotStarted", "A kapcsolódás nem indítható el!"},
        {"ShortcutNotCreated", "Az asztali parancsikon nem hozható létre: %s"},
        {"ShortcutNoDesktopFolder", "nem található az asztal mappája."},
        {"ShortcutNoFileName", "a modul nevéből nem képezhető fájlnév."},
        {"ShortcutNoProgram", "a program fájlja nem ismert."},
        {"ShortcutNotWritten", "a parancsikon fájlja nem írható az asztal mappájába."},
    });
}

// Why a launcher was not written, in the active language: it follows ShortcutNotCreated.
QString ShortcutErrorText(TShortcutError::TKind kind)
{
    // None and NotWritten both fall through to the ShortcutNotWritten text, so every kind yields
    // some reason.
    switch (kind)
    {
    case TShortcutError::None:
        break;
    case TShortcutError::NoDesktopFolder:
        return LangText("ShortcutNoDesktopFolder");
    case TShortcutError::NoFileName:
        return LangText("ShortcutNoFileName");
    case TShortcutError::NoProgram:
        return LangText("ShortcutNoProgram");
    case TShortcutError::NotWritten:
        break;
    }
    return LangText("ShortcutNotWritten");
}

// The relay or direct mode a command line's CM names (cmNone for any other text).
TConnectionMode ModeNamed(const QString& name)
{
    // The match is exact and case-sensitive: "yux" gives cmNone. USB is not listed, so callers
    // test for "USB" before calling.
    static const std::pair<const char*, TConnectionMode> modes[] = {
        {"VornApi", cmVornApi}, {"VORNMon", cmVORNMon}, {"YUX", cmYUX}, {"DirectIP", cmUDP}};
    for (const auto& [text, mode] : modes)
        if (name == QLatin1String(text))
            return mode;
    return cmNone;
}
} // namespace

void TModuleConnector::SetOwnIdentifierDigits(std::function<int()> source)
{
    g_OwnIdentifierDigits = std::move(source);
}

TModuleConnector::TModuleConnector(TfrmMain& window, TConnectionPage& page)
    : QObject(&window), m_Window(window), m_Page(page), m_Actions(window.ActionTable())
{
    // The texts are registered before any validator or check below can show one.
    RegisterConnectTexts();
    // The identifier and address editors: upper case, checked against their pattern when left.
    for (QLineEdit* editor : page.PatternEditors())
        window.SetEditValidator(
            editor, [this](TEditValidation& v) { m_Window.FieldChecks().SetValidationError(m_Page.RejectEntry(v)); });
    // Each picker's key change goes to ModuleNameChanged with that picker's mode captured, so one
    // slot serves all pickers.
    for (const TModePicker& picker : TConnectionPage::ModePickers())
        connect(page.Picker(picker), &TLookupCombo::KeyChanged, this,
                [this, mode = picker.Mode] { ModuleNameChanged(mode); });
}

void TModuleConnector::ApplyConnectionMode(TConnectionMode mode)
{
    // Without a connection manager, only the settings and the buttons change.
    if (g_ConnectionManager)
        g_ConnectionManager->SetConnectionMode(mode);
    // Status and log streams exist only over USB.
    if (dmMain)
    {
        dmMain->SetSetting("ENABLE_STATUS", mode == cmUSB);
        dmMain->SetSetting("ENABLE_LOG", mode == cmUSB);
    }
    // The current mode's button is the checked one; the others are drawn plain.
    static const std::pair<TConnectionMode, TMainActions::TMember> buttons[] = {
        {cmUSB, &TMainActions::actSetConnectionModeUSB},
        {cmYUX, &TMainActions::actSetConnectionModeYux},
        {cmVORNMon, &TMainActions::actSetConnectionModeVornmon},
        {cmVornApi, &TMainActions::actSetConnectionModeVornApi},
        {cmUDP, &TMainActions::actSetConnectionModeUDP},
    };
    // Only the matching button is set checked here; a mode with no entry, such as cmNone, checks
    // none.
    for (const auto& [buttonMode, member] : buttons)
        if (buttonMode == mode)
            (m_Actions.*member)->setChecked(true);
    // Any mode change leaves the window in its disconnected form.
    m_Window.SetFormMode(fmDisconnected);
}

void TModuleConnector::ModuleNameChanged(TConnectionMode mode)
{
    // Returns while the connector itself changes a picker, during the window's init phase, or
    // before dmMain exists.
    if (m_ModuleNameChange || m_Window.InitPhase() || !dmMain)
        return;
    const TModePicker* picker = TConnectionPage::PickerOf(mode);
    if (!picker)
        return;
    // m_ModuleNameChange is held for the rest of the method, so a picker change raised by the
    // writes below returns at the first check.
    TGuard guard(m_ModuleNameChange);
    const QString uid = m_Page.Picker(*picker)->EditValue();
    bool found = false;
    // A known uid copies the module field into the backup field, and an unknown uid clears both.
    // An empty key also clears the mode's other fields, which leaves the page blank for a new
    // module.
    if (!uid.isEmpty())
    {
        TConnectionMode foundMode = cmNone;
        found = dmModuleManager && dmModuleManager->GetModuleFromManager(uid, foundMode);
        if (found)
            dmMain->SetSetting(picker->BackupField, Setting(picker->ModuleField));
        else
        {
            dmMain->SetSetting(picker->ModuleField, QString());
            dmMain->SetSetting(picker->BackupField, QString());
        }
    }
    else
    {
        dmMain->SetSetting(picker->ModuleField, QString());
        dmMain->SetSetting(picker->BackupField, QString());
        for (const QString& field : picker->OtherFields)
            dmMain->SetSetting(field, QString());
    }
    // The fields stay editable unless a registry module was found.
    m_Page.EnableModuleFields(mode, !found);
}

bool TModuleConnector::BuildConnectorConfig(TConnectionMode mode, TConnectorConfig& config)
{
    // Shows the warning and returns false, so a failing branch can end with return warn(...).
    const auto warn = [this](const char* text) {
        Messages::Show(&m_Window, mtWarning, LangText(text));
        return false;
    };
    // USB needs no network configuration, and config is left as the caller passed it.
    if (mode == cmUSB)
        return true;
    if (mode == cmUDP)
    {
        config = TUDPConfig{Setting("UDP_MODULE_IP")};
        return true;
    }
    // Every mode other than YUX and VORNMon reads VORNAPI_SERVER; cmNone still reaches the
    // switch's default and fails there.
    const char* serverField = mode == cmYUX ? "YUX_SERVER" : mode == cmVORNMon ? "VORNMON_SERVER" : "VORNAPI_SERVER";
    const QString serverUid = Setting(serverField);
    // Without a module manager, the default parameters give an empty address.
    const TServerParameters server =
        dmModuleManager ? dmModuleManager->GetServerParameters(serverUid) : TServerParameters();
    QString address = server.Address;
    int port = server.Port;
    TQorNextConnectionParameters cloud;
    const bool viaCloud = server.ConfigType == QLatin1String(Registry::ServerTypeQorNext);
    // VornApi keeps the server's own address even on a QorNext server, while YUX and VORNMon ask
    // the service for host and port.
    if (viaCloud && mode != cmVornApi)
    {
        // For example, group "AB" with identifier "123" gives "01000000AB123", and VORNMon
        // identifier "00:1A:2B" gives "02001A2B".
        const QString identifier = mode == cmYUX
                                       ? "01000000" + Setting("YUX_GROUP_IDENTIFIER") + Setting("YUX_IDENTIFIER")
                                       : "02" + Setting("VORNMON_IDENTIFIER").remove(':');
        // The service's answer may take seconds: the wait shows as a busy one and takes no clicks.
        // A failure shows its own warning.
        bool given = false;
        m_Window.Closing().RunBusy(tmConnecting, [&] {
            given = dmModuleManager && dmModuleManager->GetQorNextConnectionParameters(identifier, serverUid, cloud);
        });
        // No warning is shown here, because the lookup has already shown its own.
        if (!given)
            return false;
        address = cloud.Host;
        port = cloud.Port;
    }
    switch (mode)
    {
    case cmYUX: {
        TYuxConfig yux;
        yux.ServerAddress = address;
        yux.ServerPort = static_cast<uint32_t>(port);
        const QString group = Setting("YUX_GROUP_IDENTIFIER");
        // The module identifier is the group followed by the identifier: "AB" and "123" read as
        // 0xAB123. Empty or non-hex text warns.
        if (!ReadHex(group + Setting("YUX_IDENTIFIER"), yux.ModuleIdentifier))
            return warn("WrongModuleIdentifierWarning");
        // The own identifier comes from the cloud's answer, or from random digits when
        // YUX_MULTIKANDROS is 1. Otherwise it is the group followed by "FFE", so group "AB" gives
        // 0xABFFE.
        if (viaCloud)
        {
            if (!ReadHex(cloud.KandrosIdentifier, yux.OwnIdentifier))
                return warn("WrongModuleIdentifierWarning");
        }
        else if (dmMain && dmMain->Setting("YUX_MULTIKANDROS").AsInteger() == 1)
        {
            // Digits 0x2A give 0x1102A. Out-of-range digits are clamped, so 0 becomes 1 and 0x1234
            // becomes 0xFFF. bounded(1, 0x1000) already yields 1..0xFFF.
            const int digits = g_OwnIdentifierDigits ? g_OwnIdentifierDigits()
                                                     : static_cast<int>(QRandomGenerator::global()->bounded(1, 0x1000));
            yux.OwnIdentifier = 0x11000u + static_cast<uint32_t>(std::clamp(digits, 1, 0xFFF));
        }
        else if (!ReadHex(group + "FFE", yux.OwnIdentifier))
            return warn("WrongModuleIdentifierWarning");
        config = yux;
        return true;
    }
    case cmVORNMon: {
        TVORNMonConfig vornMon;
        vornMon.ServerAddress = address;
        vornMon.ServerPort = static_cast<uint32_t>(port);
        vornMon.PartnerIdentifier = "0000";
        vornMon.ModuleMacAddress = Setting("VORNMON_IDENTIFIER");
        config = vornMon;
        return true;
    }
    case cmVornApi: {
        TTCPConfig api;
        api.ServerAddress = address;
        api.ServerPort = static_cast<uint32_t>(port);
        api.SimIdentifier = Setting("VORNAPI_IDENTIFIER");
        config = api;
        return true;
    }
    // cmNone, or any mode not handled above, yields no configuration.
    default:
        return false;
    }
}

void TModuleConnector::actConnectExecute()
{
    // Without a manager or data module, the click does nothing and shows no message.
    if (!g_ConnectionManager || !dmMain)
        return;
    const TConnectionMode mode = g_ConnectionManager->ConnectionMode();
    const auto warn = [this](const char* text) { Messages::Show(&m_Window, mtWarning, LangText(text)); };
    // Only the current mode's fields count; a rejected one shows its warning again.
    if (QLineEdit* rejected = m_Page.RejectedField(mode))
    {
        // The module IP editor has its own warning key; every other rejected field is treated as
        // an identifier.
        warn(rejected == m_Page.dbmeUdpModuleIp ? "WrongModuleIpWarning" : "WrongModuleIdentifierWarning");
        rejected->setFocus();
        return;
    }

    struct TCheck
    {
        TConnectionMode Mode;
        const char* Field;
        const char* Warning;
    };
    // The checks run in table order, so only the first empty field of the mode is reported: YUX
    // with both server and group empty warns about the server.
    static const TCheck checks[] = {
        {cmYUX, "YUX_SERVER", "MissingServerAddress"},
        {cmYUX, "YUX_GROUP_IDENTIFIER", "MissingYuxGroupIdentifier"},
        {cmYUX, "YUX_IDENTIFIER", "MissingModuleIdentifier"},
        {cmVORNMon, "VORNMON_SERVER", "MissingReceiverAddress"},
        {cmVORNMon, "VORNMON_IDENTIFIER", "MissingModuleIdentifier"},
        {cmVornApi, "VORNAPI_SERVER", "MissingServerAddress"},
        {cmVornApi, "VORNAPI_IDENTIFIER", "MissingModuleIdentifier"},
        {cmUDP, "UDP_SERVER", "MissingDirectIPNetwork"},
        {cmUDP, "UDP_MODULE_IP", "MissingModuleIpAddress"},
    };
    for (const TCheck& check : checks)
        if (check.Mode == mode && Setting(check.Field).isEmpty())
        {
            warn(check.Warning);
            return;
        }

    QLineEdit* passwordEditor = m_Page.PasswordEditor(mode);
    const QString password = passwordEditor->text();
    // Lengths 1 to 3 are refused, while an empty password moves on to the no-password branch
    // below.
    if (!password.isEmpty() && password.size() < 4)
    {
        warn("PasswordLengthWarning");
        passwordEditor->setFocus();
        return;
    }
    // The module compares the digest of the password's ANSI bytes.
    const QString digest = password.isEmpty() ? QString() : THasherMD5::HashMD5(password);
    // Without a password, only USB may connect, and only after the user confirms; every network
    // mode needs one.
    if (digest.isEmpty())
    {
        if (mode == cmUSB)
        {
            if (!Messages::Confirmed(&m_Window, LangText("ReadOnlyConnectionQuestion")))
                return;
        }
        else
        {
            warn("MissingPassword");
            passwordEditor->setFocus();
            return;
        }
    }

    TConnectorConfig config;
    // A failure has already shown its warning, and nothing has changed yet, so returning needs no
    // undo.
    if (!BuildConnectorConfig(mode, config))
        return;

    TValueCheckBox* storePassword = m_Page.cbStorePassword;
    const TModePicker* picker = TConnectionPage::PickerOf(mode);
    // When the box is unchecked and the module has a stored password, the user is asked; answering
    // No re-checks the box, so the stored password is kept.
    if (picker && !storePassword->isChecked() && dmModuleManager)
    {
        const QString uid = m_Page.Picker(*picker)->EditValue();
        if (!uid.isEmpty() && dmModuleManager->HasStoredPassword(uid) &&
            Messages::Show(&m_Window, mtQuestion, LangText("QuestionDeleteStoredPassword")) == mrNo)
            storePassword->setChecked(true);
    }

    QAction* connectAction = m_Actions.actConnect;
    // The action goes off before the steps that may throw. The catch turns it back on, but on
    // success it stays off here.
    connectAction->setEnabled(false);
    try
    {
        // Runs before the registry write and the Connect call, inside the try so that its failure
        // also re-enables the action.
        dmMain->DoBeforeConnect();
        m_Window.Modes().ActualizePrivileges();
        // The registry keeps the module; one that cannot be written (a locked file shows its
        // warning there) leaves the connect going without storing.
        if (picker && dmModuleManager)
        {
            QString uid;
            // On failure the connect still goes ahead unstored. On success the picker field is set
            // to the new uid under the guard, so ModuleNameChanged ignores it.
            if (dmModuleManager->AddModuleToManager(storePassword->isChecked(), uid))
            {
                TGuard guard(m_ModuleNameChange);
                dmMain->SetSetting(picker->ModuleField, uid);
                m_Page.EnableModuleFields(mode, false);
            }
        }
    }
    catch (const std::exception& e)
    {
        LogLine(ltError, "actConnect(frmMain)", QString::fromUtf8(e.what()));
        // The user reads why where the registry did not take the module; any other failure is the
        // program's own, told in the log.
        const QString message = LangText("ConnectNotStarted");
        Messages::Show(&m_Window, mtError,
                       dynamic_cast<const ERegistryError*>(&e) ? message + "\n(" + TRegistryEditor::FailureText(e) + ")"
                                                               : message);
        connectAction->setEnabled(true);
        return;
    }
    // Reached only after every step above succeeded: the parameter group locks, the configuration
    // is kept for LastConnectorConfig, and the count rises before the manager gets the digest.
    m_Page.lgConnectionParameters->setEnabled(false);
    m_LastConnectorConfig = config;
    ++m_Connects;
    g_ConnectionManager->Connect(digest, config, dmMain->ConnectSettings());
}

void TModuleConnector::DisconnectModule()
{
    // A refused entry blocks the user's disconnect; the program's own paths call EndConnection
    // directly.
    if (m_Window.HasValidationError())
        return;
    EndConnection();
}

void TModuleConnector::EndConnection(bool moduleRestarts)
{
    LogLine(ltDebug, "Disconnect (frmMain)", "Execute..");
    m_Actions.actDisconnect->setEnabled(false);
    // The manager's disconnect also cancels what the data slot runs.
    if (g_ConnectionManager)
    {
        if (moduleRestarts)
            g_ConnectionManager->DisconnectForRestart();
        else
            g_ConnectionManager->Disconnect();
    }
    if (dmMain)
    {
        // UID_NEW is cleared and ADMIN_PASSWORD_LEVEL is set back to 2 before Init rebuilds the
        // tables.
        dmMain->SetSetting("UID_NEW", QString());
        dmMain->SetSetting("ADMIN_PASSWORD_LEVEL", 2);
        // The tables start anew; an entry refused in one of them stays for the user to correct.
        m_Window.FieldChecks().SetKeepRefusedEntries(true);
        // The scope guard clears the flag when the block ends, even if Init throws.
        const auto release = qScopeGuard([this] { m_Window.FieldChecks().SetKeepRefusedEntries(false); });
        dmMain->Init(true);
    }
    // The connection page comes to the front and the privileges are worked out again for the
    // disconnected state.
    m_Window.ShowPage(TPageId::ConnectionParameters);
    m_Window.Modes().ActualizePrivileges();
}

void TModuleConnector::ForceDisconnect()
{
    LogLine(ltDebug, "ForceDisconnect (frmMain)", "Execute..");
    // The pause lets the synchronised calls already queued run first.
    m_Window.Closing().BusyWait(
        tmDisconnecting, [] { return false; }, 500);
    // The wait's condition above never holds, so it ends by its limit of 500 before the disconnect
    // starts.
    EndConnection();
}

void TModuleConnector::DisconnectAfterUpload(bool moduleRestarts)
{
    LogLine(ltDebug, "DisconnectAfterUpload (frmMain)", "Execute..");
    // No pause: nothing more goes to a module that applies its new firmware, and a box the upload
    // left does not hold the disconnect (it outlasts the connection).
    EndConnection(moduleRestarts);
}

void TModuleConnector::ConnectGivenUp(const QString& text)
{
    LogLine(ltInfo, "ConnectGivenUp (frmMain)", "The connect got no answer and has ended.");
    // The progress dialog is hidden only when it exists and is visible; the actions are re-enabled
    // before the warning shows.
    if (frmProgressbarDlg && frmProgressbarDlg->isVisible())
        frmProgressbarDlg->hide();
    m_Window.SetActionsEnableds();
    Messages::Show(&m_Window, mtWarning, text);
}

void TModuleConnector::actDirectConnectExecute()
{
    // Acts on the module selected in the registry's table; an empty table does nothing.
    if (!dmModuleManager || dmModuleManager->cdsModule.IsEmpty())
        return;
    // The connection page comes to the front before the module's values are loaded into it.
    m_Actions.actConnectionParameters->trigger();
    const QString uid = dmModuleManager->cdsModule.FieldByName("UID").AsString();
    TConnectionMode mode = cmNone;
    bool found = false;
    {
        // The module is loaded under the guard, so ModuleNameChanged returns at once for the
        // picker changes this causes.
        TGuard guard(m_ModuleNameChange);
        found = dmModuleManager->GetModuleFromManager(uid, mode);
    }
    // Stops without a message when the uid is unknown or its mode has no picker.
    if (!found)
        return;
    const TModePicker* picker = TConnectionPage::PickerOf(mode);
    if (!picker)
        return;
    (m_Actions.*picker->Action)->trigger();
    // The fields lock as they do for a picked module, and the connect then runs through the same
    // checks as a click.
    m_Page.EnableModuleFields(mode, false);
    m_Actions.actConnect->trigger();
}

void TModuleConnector::actCreateModuleShortcutExecute()
{
    if (!dmModuleManager || dmModuleManager->cdsModule.IsEmpty())
        return;
    TMemData& module = dmModuleManager->cdsModule;
    const QString uid = module.FieldByName("UID").AsString();
    const QString name = module.FieldByName("NAME").AsString();
    const TServerParameters server = dmModuleManager->GetServerParameters(module.FieldByName("UID_SERVER").AsString());
    TArgumentManager arguments;
    // The server's type picks CM, and a VORNMon-type server gives VORNMon or YUX by its protocol.
    // A server of any other type leaves CM out, so CommandLineMode returns cmNone for that
    // launcher.
    if (server.ConfigType == QLatin1String(Registry::ServerTypeCloud))
        arguments.AddOrSet("CM", "VornApi");
    else if (server.ConfigType == QLatin1String(Registry::ServerTypeVornmon))
        arguments.AddOrSet("CM", server.Protocol == Registry::ProtocolVornmon ? "VORNMon" : "YUX");
    else if (server.ConfigType == QLatin1String(Registry::ServerTypeDirect))
        arguments.AddOrSet("CM", "DirectIP");
    arguments.AddOrSet("UID", uid);
    const QString program = QCoreApplication::applicationFilePath();
    TShortcutError error;
    // The launcher is named "<module>[<server>]", so module "Office" on server "Main" gives
    // "Office[Main]". The home folder is passed as the working folder.
    if (!TShortcutCreator::CreateDesktopShortcut(name + "[" + server.Name + "]", program, arguments.ToString(),
                                                 QDir::homePath(), "Quarl4 - " + uid + " - " + name, program, error))
    {
        LogLine(ltError, "actCreateModuleShortcut(frmMain)", error.Text);
        // The log gets the creator's own text, while the user sees ShortcutNotCreated with the
        // reason from ShortcutErrorText in its %s.
        Messages::Show(&m_Window, mtError, FormatText(LangText("ShortcutNotCreated"), {ShortcutErrorText(error.Kind)}));
    }
}

TConnectionMode TModuleConnector::CommandLineMode(const QStringList& parameters)
{
    // Only the first parameter is read; any others are ignored.
    if (parameters.isEmpty())
        return cmNone;
    try
    {
        const QString mode = TArgumentManager(parameters.first()).Get("CM");
        // "CM|USB" gives cmUSB and "CM|DirectIP" gives cmUDP, while a missing or unknown CM gives
        // cmNone.
        return mode == QLatin1String("USB") ? cmUSB : ModeNamed(mode);
    }
    catch (const std::exception& e)
    {
        // Argument text that cannot be parsed is logged and counts as no mode.
        LogLine(ltError, "CommandLineMode (frmMain)", QString::fromUtf8(e.what()));
        return cmNone;
    }
}

void TModuleConnector::ApplyCommandLineMode(const QStringList& parameters)
{
    const TConnectionMode mode = CommandLineMode(parameters);
    // cmNone leaves the program's current mode unchanged.
    if (mode != cmNone)
        ApplyConnectionMode(mode);
}

void TModuleConnector::DoAfterShow(const QStringList& parameters)
{
    if (parameters.isEmpty())
        return;
    const QString sender = "DoAfterShow (" + m_Window.objectName() + ")";
    try
    {
        // The Password value is masked before the parameter reaches the log.
        LogLine(ltDebug, sender, "Param = " + MaskedParameter(parameters.first()));
        const TArgumentManager arguments(parameters.first());
        const QString mode = arguments.Get("CM");
        if (mode == QLatin1String("USB"))
        {
            // For USB the Password value is decrypted with AES in ECB mode. A value that fails to
            // decrypt gives an empty password, and trailing zero bytes are dropped before ANSI
            // decoding.
            const std::optional<QByteArray> plain =
                TEncryptionAES::DecryptStringECBAES(arguments.Get("Password").toLatin1());
            QByteArray bytes = plain.value_or(QByteArray());
            while (bytes.endsWith('\0'))
                bytes.chop(1);
            m_Page.meAdminPassword->setText(TCodePage::FromAnsi(bytes));
            // Pending events run first, so the editor's new text is in place before the connect
            // reads the page.
            QApplication::processEvents();
            m_Actions.actConnect->trigger();
        }
        else if (const TConnectionMode picked = ModeNamed(mode); picked != cmNone)
        {
            const TModePicker* picker = TConnectionPage::PickerOf(picked);
            (m_Actions.*picker->Action)->trigger();
            m_Page.Picker(*picker)->SetKeyValue(arguments.Get("UID"));
            QApplication::processEvents();
            m_Actions.actConnect->trigger();
        }
        LogLine(ltDebug, sender, "Done.");
    }
    catch (const std::exception& e)
    {
        // A failure in parsing, decryption or the triggered connect is logged, and nothing else is
        // shown.
        LogLine(ltError, "DoAftreShow (frmMain)", QString::fromUtf8(e.what()));
    }
}
