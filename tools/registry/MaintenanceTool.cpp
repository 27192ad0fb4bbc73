#include "tools/registry/MaintenanceTool.h"

#include "Common/CommonHelpers.h"
#include "Common/ProgramVersion.h"
#include "Common/TApplicationManager.h"
#include "Common/TLogger.h"
#include "Common/TSecrets.h"
#include "platform/Folders.h"
#include "platform/TSignalWatcher.h"
#include "tools/registry/MaintenanceTexts.h"
#include "tools/registry/TdmExportImport.h"
#include "tools/registry/TdmMigration.h"
#include "tools/registry/TdmRegistryAccess.h"
#include "tools/registry/TdmWizardImportLog.h"
#include "tools/registry/TfrmMaintenanceWizard.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>

#include <cstdio>
#include <memory>
#include <utility>

namespace
{
const char* const Sender = "RunMaintenanceTool (DPR)";

// A plain error box with an OK button. Under the offscreen platform the text only goes to standard
// error, as nobody could close a box there.
void ShowError(const QString& text)
{
    std::fprintf(stderr, "%s\n", qUtf8Printable(text));
    const QString platform = QGuiApplication::platformName();
    if (platform != "offscreen" && platform != "minimal")
        QMessageBox::critical(nullptr, MaintenanceTexts::ProgramName, text, QMessageBox::Ok);
}

int Run(int argc, char** argv, TLogger& log)
{
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(true);

    // SIGTERM and SIGINT close the window as its close button does; a request that comes before the
    // window is shown closes it as soon as it is.
    TSignalWatcher signalWatcher;
    QObject::connect(&signalWatcher, &TSignalWatcher::TerminationRequested, &app, [] {
        if (frmMaintenanceWizard && frmMaintenanceWizard->isVisible())
            frmMaintenanceWizard->close();
    });

    try
    {
        g_ApplicationManager =
            new TApplicationManager(MaintenanceTexts::BrandName, MaintenanceTexts::ProgramName, ProgramVersionText(),
                                    TApplicationManagerOptions::MaintenanceTool(&log));
    }
    catch (const std::exception& e)
    {
        ShowError(QString::fromUtf8(e.what()));
        return 1;
    }
    std::unique_ptr<TApplicationManager> manager(g_ApplicationManager);
    auto freeManager = [&] {
        g_ApplicationManager = nullptr;
        manager.reset();
    };
    if (!manager->CanRunApplication())
    {
        ShowError(manager->ErrorMessage());
        freeManager();
        return 1;
    }
    LoadSiteSettings(*manager, Sender);
    manager->LoadDebugSettings(log);

    int exitCode = 0;
    try
    {
        MaintenanceTexts::Register();
        dmRegistryAccess = new TdmRegistryAccess(manager->UserCommonDataPath() + "/" + Registry::FileName,
                                                 manager->CommonDataPath() + "/" + Registry::FileName);
        dmWizardImportLog = new TdmWizardImportLog;
        dmMigration =
            new TdmMigration(*dmRegistryAccess, *dmWizardImportLog, TSecrets::ArchivePassword(), manager->BrandPath());
        dmExportImport = new TdmExportImport(*dmRegistryAccess, *dmWizardImportLog, TSecrets::ArchivePassword());
        // The window sets the language the registry's texts are read in.
        frmMaintenanceWizard = new TfrmMaintenanceWizard(*manager);
        dmRegistryAccess->Init();
        frmMaintenanceWizard->show();
        LogLine(ltEvent, "Application", "Run..");
        if (signalWatcher.TerminationWasRequested())
            QMetaObject::invokeMethod(frmMaintenanceWizard, &QWidget::close, Qt::QueuedConnection);
        exitCode = app.exec();
        LogLine(ltEvent, "Application", "Done.");
    }
    catch (const std::exception& e)
    {
        const QString message = QString::fromUtf8(e.what());
        LogLine(ltError, Sender, message);
        ShowError(message);
        exitCode = 1;
    }
    delete std::exchange(frmMaintenanceWizard, nullptr);
    delete std::exchange(dmExportImport, nullptr);
    delete std::exchange(dmMigration, nullptr);
    delete std::exchange(dmWizardImportLog, nullptr);
    delete std::exchange(dmRegistryAccess, nullptr);
    freeManager();
    return exitCode;
}
} // namespace

int RunMaintenanceTool(int argc, char** argv)
{
    // The default log exists from the start, in the program's folder, until the application manager
    // points it at the user's Logs folder; its first write comes later, so nothing is written there.
    TLoggerOptions options;
    options.toolForm = true;
    auto log =
        std::make_unique<TLogger>(Folders::ProgramDir(), QString(), "default", QString(), TLoggerTiming{}, options);
    SetApplicationLogger(log.get());
    const int exitCode = Run(argc, argv, *log);
    SetApplicationLogger(nullptr);
    log.reset();
    return exitCode;
}
