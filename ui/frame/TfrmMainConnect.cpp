// The main window's connection page: the mode bar, the module pickers, the checks of the connection
// fields, the connect and disconnect paths, the direct connect and the desktop launcher of the
// registry page, and the command line acted on once the window is shown.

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
#include "platform/TCodePage.h"
#include "platform/TLanguageManager.h"
#include "registrydb/RegistryTypes.h"
#include "transports/TTCPClient.h"
#include "transports/TUDPClient.h"
#include "transports/TVORNMonClient.h"
#include "transports/TYuxClient.h"
#include "ui/dialogs/Messages.h"
#include "ui/widgets/TBusyWait.h"
#include "ui/widgets/TFieldBinding.h"
#include "ui/frame/TMainCaptions.h"
#include "ui/frame/TMainFields.h"
#include "ui/frame/TfrmMain.h"
#include "ui/frame/TMainFieldChecks.h"
#include "ui/pages/TConnectionPage.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QBoxLayout>
#include <QDir>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>

namespace
{
std::function<int()> g_OwnIdentifierDigits;

// Calls back when the watched widget has been resized.
class TResizeWatcher final : public QObject
{
public:
    TResizeWatcher(QObject* parent, std::function<void()> resized) : QObject(parent), m_Resized(std::move(resized)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize && m_Resized)
            m_Resized();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_Resized;
};

using TPage = TConnectionPage;

// The picker of a relay or direct mode and the settings it fills.
struct TModePicker
{
    TConnectionMode Mode;
    TMainActions::TMember Action;
    TLookupCombo* TPage::*Picker;
    const char* ModuleField;
    const char* BackupField;
    QStringList OtherFields;
    // The editors whose items are enabled exactly when no registry module is picked.
    QList<QWidget*> (*FixedEditors)(const TPage&);
};

const QList<TModePicker>& ModePickers()
{
    static const QList<TModePicker> pickers = {
        {cmYUX,
         &TMainActions::actSetConnectionModeYux,
         &TPage::dblcYuxModuleName,
         "YUX_MODULE",
         "YUX_MODULE_BACKUP",
         {"YUX_SERVER", "YUX_GROUP_IDENTIFIER", "YUX_IDENTIFIER", "YUX_PASSWORD"},
         [](const TPage& p) -> QList<QWidget*> {
             return {p.dblcYuxServer, p.dbmeYuxGroupIdentifier, p.dbmeYUXIdentifier};
         }},
        {cmVORNMon,
         &TMainActions::actSetConnectionModeVornmon,
         &TPage::dblcVORNMonModuleName,
         "VORNMON_MODULE",
         "VORNMON_MODULE_BACKUP",
         {"VORNMON_SERVER", "VORNMON_IDENTIFIER", "VORNMON_PASSWORD"},
         [](const TPage& p) -> QList<QWidget*> {
             return {p.dblcVornmonServer, p.dbmeVORNMonIdentifier};
         }},
        {cmVornApi,
         &TMainActions::actSetConnectionModeVornApi,
         &TPage::dblcVornApiModuleName,
         "VORNAPI_MODULE",
         "VORNAPI_MODULE_BACKUP",
         {"VORNAPI_SERVER", "VORNAPI_IDENTIFIER", "VORNAPI_PASSWORD"},
         [](const TPage& p) -> QList<QWidget*> {
             return {p.dblcVornApiService, p.dbmeVornApiIdentifier};
         }},
        {cmUDP,
         &TMainActions::actSetConnectionModeUDP,
         &TPage::dblcUdpModuleName,
         "UDP_MODULE",
         "UDP_MODULE_BACKUP",
         {"UDP_MODULE_IP", "UDP_PASSWORD"},
         [](const TPage& p) -> QList<QWidget*> { return {p.dbmeUdpModuleIp}; }},
    };
    return pickers;
}

const TModePicker* PickerOf(TConnectionMode mode)
{
    for (const TModePicker& picker : ModePickers())
        if (picker.Mode == mode)
            return &picker;
    return nullptr;
}

// The identifier and address fields with their patterns.
enum class TPattern
{
    Hex3,
    Mac,
    Ip
};

struct TPatternField
{
    TConnectionMode Mode;
    QLineEdit* TPage::*Editor;
    TPattern Pattern;
};

const TPatternField PatternFields[] = {
    {cmYUX, &TPage::dbmeYuxGroupIdentifier, TPattern::Hex3},
    {cmYUX, &TPage::dbmeYUXIdentifier, TPattern::Hex3},
    {cmVORNMon, &TPage::dbmeVORNMonIdentifier, TPattern::Mac},
    {cmVornApi, &TPage::dbmeVornApiIdentifier, TPattern::Mac},
    {cmUDP, &TPage::dbmeUdpModuleIp, TPattern::Ip},
};

// An empty value passes here: a missing one is the connect's own check.
bool MatchesPattern(TPattern pattern, const QString& value)
{
    static const QRegularExpression hex3("^[0-9A-F]{3}$");
    static const QRegularExpression mac("^([0-9A-F]{2}:){5}[0-9A-F]{2}$");
    static const QRegularExpression ip(
        "^((25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])\\.){3}(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])$");
    if (value.isEmpty())
        return true;
    switch (pattern)
    {
    case TPattern::Hex3:
        return hex3.match(value).hasMatch();
    case TPattern::Mac:
        return mac.match(value).hasMatch();
    case TPattern::Ip:
        return ip.match(value).hasMatch();
    }
    return false;
}

QLineEdit* PasswordEditorOf(const TPage& page, TConnectionMode mode)
{
    switch (mode)
    {
    case cmYUX:
        return page.dbmeYuxPassword;
    case cmVORNMon:
        return page.dbmeVornmonPassword;
    case cmVornApi:
        return page.dbmeVornapiPassword;
    case cmUDP:
        return page.dbmeUdpPassword;
    default:
        return page.meAdminPassword;
    }
}

QString Setting(const char* name)
{
    return dmMain ? dmMain->Setting(name).AsString() : QString();
}

bool ReadHex(const QString& text, uint32_t& value)
{
    bool ok = false;
    value = text.toUInt(&ok, 16);
    return ok;
}

// The argument text with the value of its Password item hidden, for the log.
QString MaskedParameter(const QString& parameter)
{
    static const QRegularExpression password("(^|;)(Password\\|)[^;]*", QRegularExpression::CaseInsensitiveOption);
    QString masked = parameter;
    masked.replace(password, "\\1\\2*****");
    return masked;
}

void RegisterConnectTexts()
{
    TLanguageManager::Instance().RegisterConstants({
        {"MissingServerAddress", "A szerver címének megadása kötelező. Kérem pótolja, majdp próbálja újra!"},
        {"MissingYuxGroupIdentifier", "A csoportkód megadása kötelező. Kérem pótolja, majd próbálja újra!"},
        {"MissingModuleIdentifier", "A modul azonosító megadása kötelező. Kérem pótolja, majd próbálja újra!"},
        {"MissingReceiverAddress", "A vevőegység címének megadása kötelező. Kérem pótolja, majd próbálja újra!"},
        {"MissingDirectIPNetwork", "A hálózat megadása kötelező. Kérem pótolja, majd próbálja újra!"},
        {"MissingModuleIpAddress", "Az IP-cím megadása kötelező. Kérem pótolja, majd próbálja újra!"},
        {"ReadOnlyConnectionQuestion", "Biztosan jelszó nélkül kapcsolódik?"},
        {"MissingPassword", "Kérem adja meg a jelszót kapcsódás előtt!"},
        {"PasswordLengthWarning", "A jelszó 4-8 karakter hosszú. Kérem ellenőrizze, majd próbálja újra!"},
        {"QuestionDeleteStoredPassword", "A modulhoz van tárolt jelszó, biztosan törli?"},
        {"WrongModuleIdentifierWarning", "A modul azonosító nem megfelelő. Kérem ellenőrizze, majd próbálja újra!"},
        {"ShortcutNotCreated", "Az asztali parancsikon nem hozható létre: %s"},
    });
}
} // namespace

void TfrmMain::SetOwnIdentifierDigits(std::function<int()> source)
{
    g_OwnIdentifierDigits = std::move(source);
}

QList<int> TfrmMain::ConnectionModeButtonWidths(int barWidth)
{
    const int fifth = barWidth / 5;
    return {fifth, fifth, fifth, fifth, barWidth - 4 * fifth};
}

void TfrmMain::dcConnectionModeResize()
{
    const QList<QAction*> modes = agConnectionModes->actions();
    QToolBar* bar = m_Pages.Connection->barConnectionParameters;
    const QList<int> widths = ConnectionModeButtonWidths(bar->width());
    for (int i = 0; i < modes.size() && i < widths.size(); ++i)
        if (QWidget* button = bar->widgetForAction(modes[i]))
            button->setFixedWidth(widths[i]);
}

void TfrmMain::CreateConnectionHandlers()
{
    RegisterConnectTexts();
    TConnectionPage& page = *m_Pages.Connection;
    QToolBar* bar = page.barConnectionParameters;
    bar->layout()->setSpacing(0);
    bar->layout()->setContentsMargins(0, 0, 0, 0);
    for (QAction* mode : agConnectionModes->actions())
        if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(mode)))
            button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->installEventFilter(new TResizeWatcher(bar, [this] { dcConnectionModeResize(); }));

    // The identifier and address editors: upper case, checked against their pattern when left.
    for (const TPatternField& field : PatternFields)
    {
        const bool ip = field.Pattern == TPattern::Ip;
        SetEditValidator(page.*field.Editor, [this, ip](TEditValidation& v) { ValidateConnectionField(v, ip); });
    }
    // The password editors show bullets and take at most 8 characters (the page); Enter in the admin
    // password connects.
    connect(page.meAdminPassword, &QLineEdit::returnPressed, this, [this] {
        if (!m_Pages.Connection->meAdminPassword->text().isEmpty())
            m_Actions.actConnect->trigger();
    });
    for (const TModePicker& picker : ModePickers())
        connect(page.*picker.Picker, &TLookupCombo::KeyChanged, this,
                [this, mode = picker.Mode] { ModuleNameChanged(mode); });
}

void TfrmMain::ApplyConnectionMode(TConnectionMode mode)
{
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
    for (const auto& [buttonMode, member] : buttons)
        if (buttonMode == mode)
            (m_Actions.*member)->setChecked(true);
    SetFormMode(fmDisconnected);
}

void TfrmMain::EnableModuleFields(TConnectionMode mode, bool enable)
{
    if (const TModePicker* picker = PickerOf(mode))
        for (QWidget* editor : picker->FixedEditors(*m_Pages.Connection))
            TMainPage::Item(editor)->setEnabled(enable);
}

void TfrmMain::ModuleNameChanged(TConnectionMode mode)
{
    if (m_ModuleNameChange || m_InitPhase || !dmMain)
        return;
    const TModePicker* picker = PickerOf(mode);
    if (!picker)
        return;
    TGuard guard(m_ModuleNameChange);
    const QString uid = (m_Pages.Connection->*picker->Picker)->EditValue();
    bool found = false;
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
    EnableModuleFields(mode, !found);
}

void TfrmMain::ValidateConnectionField(TEditValidation& validation, bool ipAddress)
{
    TPattern pattern = TPattern::Ip;
    for (const TPatternField& field : PatternFields)
        if (validation.Editor && validation.Editor == m_Pages.Connection->*field.Editor)
            pattern = field.Pattern;
    if (!ipAddress)
        validation.DisplayValue = validation.DisplayValue.toUpper();
    const bool rejected = !MatchesPattern(pattern, validation.DisplayValue);
    if (rejected)
        Messages::Show(this, mtWarning, LangText(ipAddress ? "WrongModuleIpWarning" : "WrongModuleIdentifierWarning"));
    validation.Error = rejected;
    m_FieldChecks->SetValidationError(rejected);
    m_CheckConnectionParametersFailed = rejected;
}

QLineEdit* TfrmMain::RejectedConnectionField(TConnectionMode mode) const
{
    for (const TPatternField& field : PatternFields)
        if (field.Mode == mode)
        {
            QLineEdit* editor = m_Pages.Connection->*field.Editor;
            const QString value = field.Pattern == TPattern::Ip ? editor->text() : editor->text().toUpper();
            if (!MatchesPattern(field.Pattern, value))
                return editor;
        }
    return nullptr;
}

bool TfrmMain::BuildConnectorConfig(TConnectionMode mode, TConnectorConfig& config)
{
    const auto warn = [this](const char* text) {
        Messages::Show(this, mtWarning, LangText(text));
        return false;
    };
    if (mode == cmUSB)
        return true;
    if (mode == cmUDP)
    {
        config = TUDPConfig{Setting("UDP_MODULE_IP")};
        return true;
    }
    const char* serverField = mode == cmYUX ? "YUX_SERVER" : mode == cmVORNMon ? "VORNMON_SERVER" : "VORNAPI_SERVER";
    const QString serverUid = Setting(serverField);
    const TServerParameters server =
        dmModuleManager ? dmModuleManager->GetServerParameters(serverUid) : TServerParameters();
    QString address = server.Address;
    int port = server.Port;
    TQorNextConnectionParameters cloud;
    const bool viaCloud = server.ConfigType == QLatin1String(Registry::ServerTypeQorNext);
    if (viaCloud && mode != cmVornApi)
    {
        const QString identifier = mode == cmYUX
                                       ? "01000000" + Setting("YUX_GROUP_IDENTIFIER") + Setting("YUX_IDENTIFIER")
                                       : "02" + Setting("VORNMON_IDENTIFIER").remove(':');
        // The service's answer may take seconds: the wait shows as a busy one and takes no clicks.
        // A failure shows its own warning.
        bool given = false;
        RunBusy(tmConnecting, [&] {
            given = dmModuleManager && dmModuleManager->GetQorNextConnectionParameters(identifier, serverUid, cloud);
        });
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
        if (!ReadHex(group + Setting("YUX_IDENTIFIER"), yux.ModuleIdentifier))
            return warn("WrongModuleIdentifierWarning");
        if (viaCloud)
        {
            if (!ReadHex(cloud.KandrosIdentifier, yux.OwnIdentifier))
                return warn("WrongModuleIdentifierWarning");
        }
        else if (dmMain && dmMain->Setting("YUX_MULTIKANDROS").AsInteger() == 1)
        {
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
    default:
        return false;
    }
}

void TfrmMain::actConnectExecute()
{
    if (!g_ConnectionManager || !dmMain)
        return;
    const TConnectionMode mode = g_ConnectionManager->ConnectionMode();
    const auto warn = [this](const char* text) { Messages::Show(this, mtWarning, LangText(text)); };
    // Only the current mode's fields count; a rejected one shows its warning again.
    if (QLineEdit* rejected = RejectedConnectionField(mode))
    {
        m_CheckConnectionParametersFailed = true;
        warn(rejected == m_Pages.Connection->dbmeUdpModuleIp ? "WrongModuleIpWarning" : "WrongModuleIdentifierWarning");
        rejected->setFocus();
        return;
    }
    m_CheckConnectionParametersFailed = false;

    struct TCheck
    {
        TConnectionMode Mode;
        const char* Field;
        const char* Warning;
    };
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

    QLineEdit* passwordEditor = PasswordEditorOf(*m_Pages.Connection, mode);
    const QString password = passwordEditor->text();
    if (!password.isEmpty() && password.size() < 4)
    {
        warn("PasswordLengthWarning");
        passwordEditor->setFocus();
        return;
    }
    // The module compares the digest of the password's ANSI bytes.
    const QString digest = password.isEmpty() ? QString() : THasherMD5::HashMD5(password);
    if (digest.isEmpty())
    {
        if (mode == cmUSB)
        {
            if (!Messages::Confirmed(this, LangText("ReadOnlyConnectionQuestion")))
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
    if (!BuildConnectorConfig(mode, config))
        return;

    TValueCheckBox* storePassword = m_Pages.Connection->cbStorePassword;
    const TModePicker* picker = PickerOf(mode);
    if (picker && !storePassword->isChecked() && dmModuleManager)
    {
        const QString uid = (m_Pages.Connection->*picker->Picker)->EditValue();
        if (!uid.isEmpty() && dmModuleManager->HasStoredPassword(uid) &&
            Messages::Show(this, mtQuestion, LangText("QuestionDeleteStoredPassword")) == mrNo)
            storePassword->setChecked(true);
    }

    QAction* connectAction = m_Actions.actConnect;
    connectAction->setEnabled(false);
    try
    {
        dmMain->DoBeforeConnect();
        ActualizePrivileges();
        // The registry keeps the module; one that cannot be written (a locked file shows its
        // warning there) leaves the connect going without storing.
        if (picker && dmModuleManager)
        {
            QString uid;
            if (dmModuleManager->AddModuleToManager(storePassword->isChecked(), uid))
            {
                TGuard guard(m_ModuleNameChange);
                dmMain->SetSetting(picker->ModuleField, uid);
                EnableModuleFields(mode, false);
            }
        }
    }
    catch (const std::exception& e)
    {
        LogLine(ltError, "actConnect(frmMain)", QString::fromUtf8(e.what()));
        Messages::Show(this, mtError, QString::fromUtf8(e.what()));
        connectAction->setEnabled(true);
        return;
    }
    m_Pages.Connection->lgConnectionParameters->setEnabled(false);
    m_LastConnectorConfig = config;
    ++m_Connects;
    g_ConnectionManager->Connect(digest, config, dmMain->ConnectSettings());
}

void TfrmMain::actDisconnectExecute()
{
    emit DisconnectRequested();
    DisconnectModule();
}

void TfrmMain::DisconnectModule()
{
    if (HasValidationError())
        return;
    LogLine(ltDebug, "Disconnect (frmMain)", "Execute..");
    m_Actions.actDisconnect->setEnabled(false);
    // The manager's disconnect also cancels what the data slot runs.
    if (g_ConnectionManager)
        g_ConnectionManager->Disconnect();
    if (dmMain)
    {
        dmMain->SetSetting("UID_NEW", QString());
        dmMain->SetSetting("ADMIN_PASSWORD_LEVEL", 2);
        dmMain->Init(true);
    }
    ShowPage(TPageId::ConnectionParameters);
    ActualizePrivileges();
}

void TfrmMain::ForceDisconnect()
{
    LogLine(ltDebug, "ForceDisconnect (frmMain)", "Execute..");
    // The pause lets the synchronised calls already queued run first.
    BusyWait(
        tmDisconnecting, [] { return false; }, 500);
    DisconnectModule();
}

void TfrmMain::RunBusy(TTransferMode mode, const std::function<void()>& work)
{
    {
        TBusyWait wait(mode);
        work();
    }
    // A close asked meanwhile: once the handler has ended (or at the end of an outer wait).
    if (m_CloseHeld && !TBusyWait::Running())
    {
        m_CloseHeld = false;
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    }
}

bool TfrmMain::BusyWait(TTransferMode mode, const std::function<bool()>& done, int boundMs)
{
    bool ended = false;
    RunBusy(mode, [&] { ended = TBusyWait::Until(done, boundMs); });
    return ended;
}

void TfrmMain::actDirectConnectExecute()
{
    if (!dmModuleManager || dmModuleManager->cdsModule.IsEmpty())
        return;
    m_Actions.actConnectionParameters->trigger();
    const QString uid = dmModuleManager->cdsModule.FieldByName("UID").AsString();
    TConnectionMode mode = cmNone;
    bool found = false;
    {
        TGuard guard(m_ModuleNameChange);
        found = dmModuleManager->GetModuleFromManager(uid, mode);
    }
    if (!found)
        return;
    const TModePicker* picker = PickerOf(mode);
    if (!picker)
        return;
    (m_Actions.*picker->Action)->trigger();
    EnableModuleFields(mode, false);
    m_Actions.actConnect->trigger();
}

void TfrmMain::actCreateModuleShortcutExecute()
{
    if (!dmModuleManager || dmModuleManager->cdsModule.IsEmpty())
        return;
    TMemData& module = dmModuleManager->cdsModule;
    const QString uid = module.FieldByName("UID").AsString();
    const QString name = module.FieldByName("NAME").AsString();
    const TServerParameters server = dmModuleManager->GetServerParameters(module.FieldByName("UID_SERVER").AsString());
    TArgumentManager arguments;
    if (server.ConfigType == QLatin1String(Registry::ServerTypeCloud))
        arguments.AddOrSet("CM", "VornApi");
    else if (server.ConfigType == QLatin1String(Registry::ServerTypeVornmon))
        arguments.AddOrSet("CM", server.Protocol == Registry::ProtocolVornmon ? "VORNMon" : "YUX");
    else if (server.ConfigType == QLatin1String(Registry::ServerTypeDirect))
        arguments.AddOrSet("CM", "DirectIP");
    arguments.AddOrSet("UID", uid);
    const QString program = QCoreApplication::applicationFilePath();
    QString error;
    if (!TShortcutCreator::CreateDesktopShortcut(name + "[" + server.Name + "]", program, arguments.ToString(),
                                                 QDir::homePath(), "Quarl4 - " + uid + " - " + name, program, error))
    {
        LogLine(ltError, "actCreateModuleShortcut(frmMain)", error);
        Messages::Show(this, mtError, LangText("ShortcutNotCreated").replace("%s", error));
    }
}

void TfrmMain::DoAfterShow()
{
    QStringList parameters = QCoreApplication::arguments();
    if (!parameters.isEmpty())
        parameters.removeFirst();
    DoAfterShow(parameters);
}

void TfrmMain::DoAfterShow(const QStringList& parameters)
{
    if (parameters.isEmpty())
        return;
    const QString sender = "DoAfterShow (" + objectName() + ")";
    try
    {
        LogLine(ltDebug, sender, "Param = " + MaskedParameter(parameters.first()));
        const TArgumentManager arguments(parameters.first());
        const QString mode = arguments.Get("CM");
        if (mode == QLatin1String("USB"))
        {
            const std::optional<QByteArray> plain =
                TEncryptionAES::DecryptStringECBAES(arguments.Get("Password").toLatin1());
            QByteArray bytes = plain.value_or(QByteArray());
            while (bytes.endsWith('\0'))
                bytes.chop(1);
            m_Pages.Connection->meAdminPassword->setText(TCodePage::FromAnsi(bytes));
            QApplication::processEvents();
            m_Actions.actConnect->trigger();
        }
        else
        {
            struct TCommandMode
            {
                const char* Name;
                TConnectionMode Mode;
            };
            static const TCommandMode modes[] = {
                {"VornApi", cmVornApi}, {"VORNMon", cmVORNMon}, {"YUX", cmYUX}, {"DirectIP", cmUDP}};
            for (const TCommandMode& entry : modes)
                if (mode == QLatin1String(entry.Name))
                {
                    const TModePicker* picker = PickerOf(entry.Mode);
                    (m_Actions.*picker->Action)->trigger();
                    (m_Pages.Connection->*picker->Picker)->SetKeyValue(arguments.Get("UID"));
                    QApplication::processEvents();
                    m_Actions.actConnect->trigger();
                }
        }
        LogLine(ltDebug, sender, "Done.");
    }
    catch (const std::exception& e)
    {
        LogLine(ltError, "DoAftreShow (frmMain)", QString::fromUtf8(e.what()));
    }
}
