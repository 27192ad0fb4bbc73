#include "ui/frame/Startup.h"

#include "Common/CommonHelpers.h"
#include "Common/DefaultServer.h"
#include "Common/TApplicationManager.h"
#include "Common/TLogger.h"
#include "Common/TRelayConstants.h"
#include "Common/TSecrets.h"
#include "cloud/TQorNextClient.h"
#include "connection/FlashTransfer.h"
#include "connection/TConnectionManager.h"
#include "data/TdmAdminPermissions.h"
#include "data/TdmFota.h"
#include "data/TdmGsmOperators.h"
#include "data/TdmImportLog.h"
#include "data/TdmInEvents.h"
#include "data/TdmInputs.h"
#include "data/TdmMain.h"
#include "data/TdmModuleManager.h"
#include "data/TdmServiceEvents.h"
#include "data/TdmShemas.h"
#include "data/TdmStatus.h"
#include "data/TdmUevCfg.h"
#include "data/TdmVoiceCaptions.h"
#include "data/TdmWifi.h"
#include "data/settings/TMainSettings.h"
#include "platform/Folders.h"
#include "platform/TIniFile.h"
#include "platform/TLanguageManager.h"
#include "platform/TQtTranslation.h"
#include "platform/TSignalWatcher.h"
#include "transports/THIDConnector.h"
#include "transports/TTCPConnector.h"
#include "transports/TUDPConnector.h"
#include "transports/TVORNMonConnector.h"
#include "transports/TYuxConnector.h"
#include "ui/dialogs/CreateForm.h"
#include "ui/dialogs/Messages.h"
#include "ui/dialogs/TfrmMessageDlg.h"
#include "ui/dialogs/TfrmProgressbarDlg.h"
#include "ui/frame/TMainClosing.h"
#include "ui/frame/TMainEditorDialogs.h"
#include "ui/frame/TMessageUiLink.h"
#include "ui/frame/TModuleConnector.h"
#include "ui/frame/TfrmMain.h"
#include "ui/frame/TfrmSplashScreen.h"
#include "ui/widgets/TBusyWait.h"
#include "ui/widgets/TDeviceProgressControl.h"

#include <QApplication>
#include <QGuiApplication>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <memory>

namespace
{
// Settings of the direct UDP link, read at start-up, used whenever a UDP connector is created.
TUDPSettings g_UdpSettings;
// How the cloud client reaches the service.
TQorNextSettings g_QorNextSettings;

bool CanShowWindows()
{
    const QString platform = QGuiApplication::platformName();
    return platform != "offscreen" && platform != "minimal";
}

// The program's settings that must be in force before anything logs or shows text: the code page,
// the site's keys, the language files and the language chosen (the user's, else the one for all
// users), with Qt's own texts in that language.
void ApplyCommonSettings(const TApplicationManager& manager)
{
    LoadSiteSettings(manager, "ApplyCommonSettings (DPR)");
    const TIniFile common(manager.CommonSettingsFileName(".common"), false);
    ApplySettingsLanguage();

    const int udpPort = common.ReadInteger("Connection", "UdpModulePort", g_UdpSettings.modulePort);
    if (udpPort > 0 && udpPort < 65536)
        g_UdpSettings.modulePort = static_cast<uint16_t>(udpPort);
    else
        LogLine(ltError, "ApplyCommonSettings (DPR)", "UdpModulePort out of range: " + QString::number(udpPort));
    g_UdpSettings.checkSourcePort = common.ReadBool("Connection", "UdpCheckSourcePort", false);
    QString relayError;
    if (!TRelayConstants::LoadFrom(common, relayError))
        LogLine(ltError, "ApplyCommonSettings (DPR)", "Relay settings: " + relayError);
    QString defaultServerError;
    if (!DefaultServer::LoadFrom(common, defaultServerError))
        LogLine(ltError, "ApplyCommonSettings (DPR)", defaultServerError + "; keeping " + DefaultServer::Address());
    QString dnsError;
    if (!TdmWifi::LoadDnsSettings(common, dnsError))
        LogLine(ltError, "ApplyCommonSettings (DPR)",
                dnsError + "; keeping " + TdmWifi::StaticDns1() + ", " + TdmWifi::StaticDns2());

    g_QorNextSettings.CaFile = common.ReadString("Cloud", "CaFile", g_QorNextSettings.CaFile);
    // A value that is not positive is logged and the default kept.
    const auto readPositive = [&common](const char* key, int value) {
        const int read = common.ReadInteger("Cloud", key, value);
        if (read > 0)
            return read;
        LogLine(ltError, "ApplyCommonSettings (DPR)", QString("%1 must be positive: %2").arg(key).arg(read));
        return value;
    };
    const auto readTimeout = [&readPositive](const char* key, std::chrono::milliseconds& value) {
        value = std::chrono::milliseconds(readPositive(key, static_cast<int>(value.count())));
    };
    readTimeout("ConnectTimeout", g_QorNextSettings.ConnectTimeout);
    readTimeout("TransferTimeout", g_QorNextSettings.TransferTimeout);
    readTimeout("RequestDeadline", g_QorNextSettings.RequestDeadline);
    g_QorNextSettings.MaxAnswerSize = readPositive("MaxAnswerSize", static_cast<int>(g_QorNextSettings.MaxAnswerSize));

    FlashTransfer::TFlashTransferSettings flash = FlashTransfer::Settings();
    flash.ffmpegProgram = common.ReadString("Voice", "Ffmpeg", flash.ffmpegProgram);
    FlashTransfer::SetSettings(flash);
}

// Start-up measurement (scripts/bench startup): with KANDROS_QUIT_WHEN_IDLE=1 the program prints
// "Idle." on its standard output once the main window is shown and the events of start-up are done,
// and closes its window as the close button does.
// The program's parameters, without the program's own name.
QStringList CommandLineParameters()
{
    QStringList parameters = QCoreApplication::arguments();
    if (!parameters.isEmpty())
        parameters.removeFirst();
    return parameters;
}

void QuitWhenIdleIfAsked()
{
    if (qEnvironmentVariable("KANDROS_QUIT_WHEN_IDLE") != QLatin1String("1"))
        return;
    QTimer::singleShot(0, frmMain, [] {
        std::fputs("Idle.\n", stdout);
        std::fflush(stdout);
        frmMain->close();
    });
}

} // namespace

void ApplySettingsLanguage()
{
    TLanguageManager& languages = TLanguageManager::Instance();
    languages.ScanFolder(Folders::ProgramDir() + "/Localization");
    const int languageId = TdmMain::SettingsLanguageId();
    if (!languages.SetActiveLanguage(languageId))
        LogLine(ltWarning, "ApplyCommonSettings (DPR)",
                "No language file for language " + QString::number(languageId) + "; the built-in texts are shown");
    TQtTranslation::ApplyActiveLanguage();
}

TConnectionManagerTiming ProgramManagerTiming(const QString& settingsFile)
{
    TConnectionManagerTiming timing;
    int restartWait = static_cast<int>(timing.firmwareRestartWait.count());
    TBusyWait::ReadBound(settingsFile, "FirmwareRestartWaitMs", restartWait);
    timing.firmwareRestartWait = std::chrono::milliseconds(restartWait);
    int connectDeadline = static_cast<int>(timing.connectDeadline.count());
    TBusyWait::ReadBound(settingsFile, "ConnectDeadlineMs", connectDeadline);
    timing.connectDeadline = std::chrono::milliseconds(connectDeadline);
    return timing;
}

std::shared_ptr<TConnector> CreateConnector(TConnectionMode mode)
{
    switch (mode)
    {
    case cmUSB:
        return std::make_shared<THIDConnector>();
    case cmUDP:
        return std::make_shared<TUDPConnector>(g_UdpSettings);
    case cmYUX:
        return std::make_shared<TYuxConnector>(TRelayConstants::Yux());
    case cmVORNMon:
        return std::make_shared<TVORNMonConnector>(TRelayConstants::VORNMon());
    case cmVornApi:
        return std::make_shared<TTCPConnector>(TRelayConstants::ApiRelay());
    default:
        return nullptr;
    }
}

namespace
{
// Stops the connection manager (its last pass says goodbye to a connected module) and frees it.
void FreeConnectionManager()
{
    if (!g_ConnectionManager)
        return;
    g_ConnectionManager->DoBeforeDestroy();
    delete std::exchange(g_ConnectionManager, nullptr);
}

// Logs out a held cloud session within its bound and stops the cloud client.
void FreeQorNextClient()
{
    if (!g_QorNextClient)
        return;
    g_QorNextClient->DoBeforeDestroy();
    delete std::exchange(g_QorNextClient, nullptr);
}

// The main data module's way to the registry's servers.
class TRegistryCloudLink final : public TModuleRegistryLink
{
public:
    QString GetCloudUID(const QString& address, const QString& port) override
    {
        return dmModuleManager ? dmModuleManager->GetCloudUID(address, port) : QString();
    }
    bool GetServerAddress(const QString& serverUid, QString& address, int& port) override
    {
        const TServerParameters server =
            dmModuleManager ? dmModuleManager->GetServerParameters(serverUid) : TServerParameters();
        // A registry that is closed knows the built-in cloud server all the same.
        if (server.ConfigType.isEmpty())
            return BuiltInServerAddress(serverUid, address, port);
        address = server.Address;
        port = server.Port;
        return true;
    }
};
} // namespace

struct TProgramForms::TLinks
{
    TDeviceProgressControl ProgressControl;
    TMessageUiLink UiLink;
    TRegistryCloudLink RegistryLink;
};

TProgramForms::TProgramForms() : m_Links(std::make_unique<TLinks>()) {}

TProgramForms::~TProgramForms() = default;

void TProgramForms::Create(TConnectionManager& manager)
{
    // The program's name as its windows show it.
    TLanguageManager::Instance().RegisterConstants({{"ApplicationTitle", "Quarl4 Kandros"}});
    frmMain = new TfrmMain();
    frmMain->setAttribute(Qt::WA_DeleteOnClose, false);
    // The module registry: the user's working copy, seeded from the shipped one when it is
    // missing and brought up to date; one that cannot be opened is logged and stays closed.
    CreateForm(dmModuleManager, g_ApplicationManager->UserCommonDataPath() + "/" + Registry::FileName,
               g_ApplicationManager->CommonDataPath() + "/" + Registry::FileName);
    CreateForm(dmImportLog);
    CreateForm(dmStatusAndDebug, g_ApplicationManager->AppdataPath() + "/Logs/");
    // The main data module comes after the data modules it initialises and localises.
    TDataModules dataModules;
    dataModules.ModuleManager = dmModuleManager;
    dataModules.StatusAndDebug = dmStatusAndDebug;
    dataModules.ImportLog = dmImportLog;
    dmMain = new TdmMain(dataModules);
    // The device-table modules join the main data module's Init and Localize.
    dmShemas = new TdmShemas(*dmMain);
    dmInputs = new TdmInputs(*dmMain);
    dmVoiceCaptions = new TdmVoiceCaptions(*dmMain);
    dmGsmOperators = new TdmGsmOperators(*dmMain);
    // The event tables: asked by the schemes before one goes, the input lookup after the inputs' read.
    dmInEvents = new TdmInEvents(*dmMain, dmInputs, dmShemas);
    dmServiceEvents = new TdmServiceEvents(*dmMain, dmShemas);
    dmUevCfg = new TdmUevCfg(*dmMain, dmShemas);
    // Wi-Fi, admin permissions and the modem firmware list (loaded once, offered after a read).
    dmWifi = new TdmWifi(*dmMain);
    dmAdminPermissions = new TdmAdminPermissions(*dmMain);
    dmFota = new TdmFota(*dmMain);
    // The registry reads and writes the connection fields of the settings row, and the main
    // data module asks the registry for the cloud server of an address.
    dmModuleManager->SetConnectionSettings(&dmMain->mdSettings);
    dmMain->SetRegistryLink(&m_Links->RegistryLink);
    manager.SetMainDataModule(dmMain);
    // The status module reads the settings and properties rows; the main data module and the
    // registry read the module's identifiers from it; the information slot hands it the
    // module's unasked lines (set before the manager resumes).
    dmStatusAndDebug->SetMainTables(&dmMain->mdSettings, &dmMain->mdModuleProperties);
    dmMain->SetStatusLink(dmStatusAndDebug);
    dmMain->AddEditionLink(dmStatusAndDebug);
    dmModuleManager->SetModuleStatusSource(
        [](const QString& item) { return dmStatusAndDebug ? dmStatusAndDebug->StatusValue(item) : QString(); });
    manager.SetStatusAndDebugDataModule(dmStatusAndDebug);
    // The progress and message dialogs come last; the main window owns them.
    CreateForm(frmProgressbarDlg, frmMain, &m_Links->ProgressControl, frmMain);
    CreateForm(frmMessageDlg, frmMain, frmMain);
    SetUiLink(&m_Links->UiLink);
}

void TProgramForms::Free()
{
    SetUiLink(nullptr);
    TMainEditorDialogs::FreeCommandDialogs();
    delete std::exchange(dmFota, nullptr);
    delete std::exchange(dmAdminPermissions, nullptr);
    delete std::exchange(dmWifi, nullptr);
    delete std::exchange(dmUevCfg, nullptr);
    delete std::exchange(dmServiceEvents, nullptr);
    delete std::exchange(dmInEvents, nullptr);
    delete std::exchange(dmGsmOperators, nullptr);
    delete std::exchange(dmVoiceCaptions, nullptr);
    delete std::exchange(dmInputs, nullptr);
    delete std::exchange(dmShemas, nullptr);
    delete std::exchange(dmMain, nullptr);
    // The connection manager, which handed it the module's lines, is gone by now.
    delete std::exchange(dmStatusAndDebug, nullptr);
    delete std::exchange(dmImportLog, nullptr);
    delete std::exchange(dmModuleManager, nullptr);
    delete std::exchange(frmMain, nullptr);
}

void TProgramForms::FreeOnError()
{
    delete std::exchange(dmModuleManager, nullptr);
    delete std::exchange(dmStatusAndDebug, nullptr);
}

void ShowStartupError(const QString& text)
{
    std::fprintf(stderr, "%s\n", qUtf8Printable(text));
    if (!QApplication::instance() || !CanShowWindows())
        return;
    // Before the program's message box exists (or once it is gone) one is made for this message.
    std::unique_ptr<TfrmMessageDlg> own;
    if (!frmMessageDlg)
    {
        own = std::make_unique<TfrmMessageDlg>(nullptr);
        frmMessageDlg = own.get();
    }
    Messages::Show(nullptr, mtError, text);
}

int RunQuarl4Kandros(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(true);

    // SIGTERM and SIGINT end the program as a close of the main window does, without a question and
    // whatever runs or is open. They are watched from the start: a request that comes before the main
    // window is shown ends the program as soon as it is.
    TSignalWatcher signalWatcher;
    bool windowShown = false;
    QObject::connect(&signalWatcher, &TSignalWatcher::TerminationRequested, &app, [&windowShown] {
        if (windowShown && frmMain)
            frmMain->Closing().Terminate();
    });

    try
    {
        g_ApplicationManager = new TApplicationManager("VORN", "Quarl4");
    }
    catch (const std::exception& e)
    {
        ShowStartupError(QString::fromUtf8(e.what()));
        return 1;
    }
    if (!g_ApplicationManager->CanRunApplication())
    {
        ShowStartupError(g_ApplicationManager->ErrorMessage());
        delete std::exchange(g_ApplicationManager, nullptr);
        return 1;
    }

    // The log and the connection's timings read the user's settings file: a first start gives the
    // user theirs before either does.
    TMainSettings::SeedUserSettingsFile("Startup (Quarl4Kandros)");

    TLoggerOptions logOptions;
    logOptions.program = g_ApplicationManager->LogProgram();
    auto* logger = new TLogger(g_ApplicationManager->AppdataPath() + "/Logs/", QString(), "kandros",
                               UserSettingsFileName(), TLoggerTiming{}, logOptions);
    SetApplicationLogger(logger);
    auto freeLogger = [&] {
        SetApplicationLogger(nullptr);
        delete std::exchange(logger, nullptr);
    };

    int exitCode = 0;
    TProgramForms forms;
    try
    {
        ApplyCommonSettings(*g_ApplicationManager);

        auto splash = std::make_unique<TfrmSplashScreen>();
        splash->show();
        splash->repaint();
        QApplication::processEvents();

        g_QorNextClient = new TQorNextClient(g_QorNextSettings);
        // Suspended until the forms exist.
        g_ConnectionManager = new TConnectionManager(CreateConnector, ProgramManagerTiming(UserSettingsFileName()));
        TApplicationManager::SetConnectedProbe([] { return g_ConnectionManager && g_ConnectionManager->Connected(); });

        forms.Create(*g_ConnectionManager);
        // A command line that connects in a mode of its own starts the program in that mode.
        frmMain->Connector().ApplyCommandLineMode(CommandLineParameters());
        g_ConnectionManager->Resume();

        frmMain->DoAfterCreated();
        dmMain->DoAfterCreated();
        frmMain->show();
        splash->hide();
        frmMain->DoAfterShow();
        splash.reset();
        LogLine(ltEvent, "Application", "Run..");
        windowShown = true;
        if (signalWatcher.TerminationWasRequested())
            QMetaObject::invokeMethod(
                frmMain, [] { frmMain->Closing().Terminate(); }, Qt::QueuedConnection);
        QuitWhenIdleIfAsked();

        exitCode = app.exec();

        LogLine(ltEvent, "Application", "Done.");
        FreeConnectionManager();
        FreeQorNextClient();
    }
    catch (const std::exception& e)
    {
        const QString message = QString::fromUtf8(e.what());
        LogLine(ltError, "DPR", message);
        ShowStartupError(message);
        SetUiLink(nullptr);
        FreeConnectionManager();
        FreeQorNextClient();
        TApplicationManager::SetConnectedProbe(nullptr);
        forms.FreeOnError();
        freeLogger();
        return 1;
    }
    TApplicationManager::SetConnectedProbe(nullptr);

    forms.Free();
    freeLogger();
    delete std::exchange(g_ApplicationManager, nullptr);
    return exitCode;
}
