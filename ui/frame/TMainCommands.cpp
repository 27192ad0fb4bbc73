/*
 * Carries out the main window's commands: toggling the module's arm state and outputs, restart and
 * factory reset, scans, firmware upload, configuration import and export, and the CSV export of
 * the event and log grids. Handlers reach the module through global data modules, most returning
 * silently when the one they need is missing, and they confirm risky steps with the user first.
 * File choices go through TFileChooser in a work folder with timestamped proposed names. The
 * restart's wait is bounded by a static shared by every instance, and m_OnDataChange keeps the AP
 * search from running again while it is already running.
 */
#include "ui/frame/TMainCommands.h"
#include "ui/frame/TMainClosing.h"
#include "ui/frame/TModuleConnector.h"
#include "ui/frame/TfrmMain.h"
#include "ui/pages/TGeneralSettingsPage.h"
#include "ui/pages/TGridPage.h"

#include "Common/TLogger.h"
#include "connection/TConnectionManager.h"
#include "connection/TDataSlot.h"
#include "data/TGuard.h"
#include "data/TdmGsmOperators.h"
#include "data/TdmMain.h"
#include "data/TdmStatus.h"
#include "data/TdmWifi.h"
#include "platform/TIniFile.h"
#include "platform/TLanguageManager.h"
#include "ui/dialogs/CreateForm.h"
#include "ui/dialogs/Messages.h"
#include "ui/dialogs/TfrmAPSearchDlg.h"
#include "ui/frame/TFirmwareFile.h"
#include "ui/widgets/TBusyWait.h"
#include "ui/widgets/TCsvExport.h"
#include "ui/widgets/TFieldBinding.h"
#include "ui/widgets/TFileChooser.h"

#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTableView>

namespace
{
// The repaint lock of the grid export.
constexpr std::uint8_t GridExportLockToken = 98;

const QString FirmwareSender = QStringLiteral("actFirmwareUploadExecute (Main)");

// Formats local time as yyyyMMdd_HHmmss. The fields are zero-padded, so names built from it sort
// by time.
QString Timestamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
}

// Without a connection manager the count is taken as 4, which steers the file choices to the cfgk4
// suffix.
int ConnectedInputs()
{
    return g_ConnectionManager ? g_ConnectionManager->ConnectedModuleInputs() : 4;
}

QString FullPath(const QString& folder, const QString& fileName)
{
    return QDir(folder).filePath(fileName);
}

// The outs of a file choice; false when it was cancelled.
bool TakeChoice(const TFileChosen& chosen, QString& folder, QString& fileName)
{
    folder = chosen.Accepted ? chosen.Folder : QString();
    fileName = chosen.Accepted ? chosen.Name : QString();
    return chosen.Accepted;
}

// Returns 0 when the status module is missing, its status is empty or the field is absent. An
// unknown ARM state therefore reads as disarmed, and actArmExecute asks to arm.
int StatusValue(const char* field)
{
    if (!dmStatusAndDebug || dmStatusAndDebug->mdModuleStatus.IsEmpty())
        return 0;
    const TMemField* value = dmStatusAndDebug->mdModuleStatus.FindField(field);
    return value ? value->AsInteger() : 0;
}

} // namespace

int TMainCommands::s_RestartWaitMs = TMainCommands::DefaultRestartWaitMs;

void TMainCommands::ReadRestartWaitSetting(const QString& file)
{
    TBusyWait::ReadBound(file, "RestartWaitMs", s_RestartWaitMs);
}

TMainCommands::TMainCommands(TfrmMain& window) : m_Window(window)
{
    RegisterTexts();
}

// Registers the built-in texts of this class's messages and file filters, then those of
// TFirmwareFile.
void TMainCommands::RegisterTexts()
{
    TLanguageManager::Instance().RegisterConstants({
        {"ModuleRestartQuestion", "Biztosan kezdeményezi a modul újraindítását?"},
        {"ModuleFactoryResetQuestion",
         "A gyári beállítások visszaállítása törölni fog minden beállítást. Biztosan folytatja?"},
        {"ModuleFactoryResetInfo",
         "Az alapértelmezett beállítások visszaállítása hosszabb időt vesz igénybe, közben a modul újraindul."},
        {"ScanGsmOperatorsInfo",
         "Az operátorkeresés végrehajtásához a modul újraindítja a modemet, majd újracsatlakozik a mobilhálózatra. "
         "A keresés befejezését egy felugró üzenet fogja jelezni."},
        {"ReadBeforeScanApInfo", "AP keresés előtt, kérem olvassa ki a beállításokat a modulból!"},
        {"Firmware", "Firmware"},
        {"AllFiles", "Minden fájl"},
        {"ConfigFiles", "Beállítások"},
        {"CSVFiles", "CSV fájlok"},
        {"TextFiles", "Szövegfájlok"},
        {"LogFiles", "Logfájlok"},
        {"FileOverwriteQuestion", "A fájl már létezik, biztosan felülírja?"},
        {"SaveToFileError", "Az exportálás sikertelen! Ellenőrizze, hogy a mentés helyén rendelkezik-e írási "
                            "joggal, majd próbálja újra!"},
        {"LoadCfgFromFileSuccessful", "A beállítások importálása sikeres!"},
        {"LoadCfgFromFileIncorrectVersion", "A beállítások más eszköztípushoz tartoznak, nem tölthetőek be!"},
        {"LoadCfgFromFileUnknownVersion",
         "A beállítások egy korábbi verzióhoz tartoznak, ellenőrizze az adatokat mielőtt beírja a modulba!"},
        {"LoadCfgFromFileDifferentVersion",
         "A beállítások egy másik verzióhoz tartoznak, ellenőrizze az adatokat mielőtt beírja a modulba!"},
    });
    TFirmwareFile::RegisterTexts();
}

// ---- File choices ----

bool TMainCommands::SelectConfigFile(bool open, QString& folder, QString& fileName)
{
    TFileChoice choice;
    choice.Open = open;
    choice.Filters = {LangText("ConfigFiles") + " (*.cfgk4 *.cfgk6)"};
    if (!open)
        choice.ProposedName =
            Timestamp() + (g_ConnectionManager && ConnectedInputs() != 4 ? "_backup.cfgk6" : "_backup.cfgk4");
    const TFileChosen chosen = TFileChooser::ChooseInWorkFolder(&m_Window, choice, dmMain);
    if (!TakeChoice(chosen, folder, fileName))
        return false;
    if (QFileInfo(fileName).suffix().isEmpty())
        fileName += ConnectedInputs() == 4 ? ".cfgk4" : ".cfgk6";
    return true;
}

bool TMainCommands::SelectCsvFile(bool open, QString& folder, QString& fileName)
{
    TFileChoice choice;
    choice.Open = open;
    choice.Filters = {LangText("CSVFiles") + " (*.csv)", LangText("AllFiles") + " (*)"};
    choice.DefaultSuffix = "csv";
    if (!open)
        choice.ProposedName = Timestamp() + "_backup.csv";
    const TFileChosen chosen = TFileChooser::ChooseInWorkFolder(&m_Window, choice, dmMain);
    return TakeChoice(chosen, folder, fileName);
}

bool TMainCommands::GetLogFileName(bool open, QString& folder, QString& fileName)
{
    TFileChoice choice;
    choice.Open = open;
    choice.Filters = {LangText("TextFiles") + " (*.txt)", LangText("LogFiles") + " (*.log)",
                      LangText("AllFiles") + " (*)"};
    choice.DefaultSuffix = "txt";
    if (!open)
        choice.ProposedName = Timestamp() + "_log.txt";
    const TFileChosen chosen =
        TFileChooser::ChooseInWorkFolder(&m_Window, choice, dmMain, QStringLiteral("DEBUG_WORK_DIRECTORY"));
    return TakeChoice(chosen, folder, fileName);
}

// ---- Module commands ----

void TMainCommands::actArmExecute()
{
    if (!dmStatusAndDebug)
        return;
    // Toggles the arm state: a nonzero ARM value disarms, and zero or an unreadable value arms.
    if (StatusValue("ARM") != 0)
        dmStatusAndDebug->Disarm();
    else
        dmStatusAndDebug->Arm();
}

void TMainCommands::OutputManualControl(int output)
{
    // The new state is the opposite of the current relay value: on when REL1 or REL2 reads 0. Any
    // output other than 1 reads REL2.
    if (dmStatusAndDebug)
        dmStatusAndDebug->SetOutputState(output, StatusValue(output == 1 ? "REL1" : "REL2") == 0);
}

void TMainCommands::actOutputManualControl1Execute()
{
    OutputManualControl(1);
}

void TMainCommands::actOutputManualControl2Execute()
{
    OutputManualControl(2);
}

void TMainCommands::actManualCancelAlarmsExecute()
{
    if (dmMain)
        dmMain->StopAlarm();
}

void TMainCommands::actTestMessageExecute()
{
    if (dmMain)
        dmMain->SendTestMessage();
}

void TMainCommands::actRestartModuleExecute()
{
    if (!dmMain || !Messages::Confirmed(&m_Window, LangText("ModuleRestartQuestion")))
        return;
    TActionsOff off(m_Window);
    dmMain->RestartModule();
    // The link is closed after the restart request, after first waiting for the data slot to send
    // it.
    ForceDisconnectAfterRestart();
}

void TMainCommands::ForceDisconnectAfterRestart()
{
    // Closing the link cancels what the data slot runs: over a slow relay the restart request may
    // still be on its way, so the link is closed once it has left the slot.
    TDataSlot* slot = g_DataSlot.load();
    // Without a data slot the link is closed at once. A wait that runs out after RestartWaitMs is
    // only logged, and the disconnect follows in either case.
    if (slot && !m_Window.Closing().BusyWait(
                    tmDisconnecting, [slot] { return !slot->HasJob(); }, RestartWaitMs()))
        LogLine(ltWarning, "ForceDisconnectAfterRestart (frmMain)",
                QString("The restart request did not leave within %1 ms; disconnecting").arg(RestartWaitMs()));
    m_Window.Connector().ForceDisconnect();
}

void TMainCommands::actFactoryResetExecute()
{
    if (!dmMain || !Messages::Confirmed(&m_Window, LangText("ModuleFactoryResetQuestion")))
        return;
    // The information text is shown before the reset is requested.
    Messages::Show(&m_Window, mtInformation, LangText("ModuleFactoryResetInfo"));
    dmMain->FactoryResestModule();
}

void TMainCommands::actScanGsmOperatorsExecute()
{
    if (dmGsmOperators && Messages::Confirmed(&m_Window, LangText("ScanGsmOperatorsInfo")))
        dmGsmOperators->ScanGsmOperators();
}

void TMainCommands::actATLogExecute()
{
    if (dmMain)
        dmMain->SetATLog(1, m_Window.ActionTable().actATLog->isChecked());
}

void TMainCommands::actRefreshVisibleAPListExecute()
{
    if (dmWifi)
        dmWifi->ReadVisibleAPList();
}

void TMainCommands::actScanAPsExecute()
{
    // Refused while a search is already running or the window has a validation error.
    if (m_OnDataChange || m_Window.HasValidationError())
        return;
    // Cleared on every path out, so one failure never blocks the search for good.
    TGuard running(m_OnDataChange);
    QAction* scan = m_Window.ActionTable().actScanAPs;
    const QString sender = QStringLiteral("actScanAPs(frmMain)");
    scan->setEnabled(false);
    LogLine(ltDebug, sender, "Execute..");
    // Runs on every exit, including the early return below: it logs, re-enables the button and
    // lets the window recompute its actions.
    const auto done = qScopeGuard([this, scan, sender] {
        LogLine(ltDebug, sender, "Done.");
        scan->setEnabled(true);
        m_Window.SetActionsEnableds();
    });
    QComboBox* ssid = m_Window.MainPages().GeneralSettings()->dblcSSID;
    // Acts only when the SSID list shows the SearchAPs entry; otherwise only the cleanup runs.
    if (ssid->currentText() != LangText("SearchAPs"))
        return;
    // The window keeps painting under the search's dialog.
    if (m_Window.ActionTable().actWrite->isEnabled())
        ShowAPSearch();
    else
        Messages::Show(&m_Window, mtInformation, LangText("ReadBeforeScanApInfo"));
    // The list goes back to the access point's row (setting it runs no handler: only a choice does).
    if (dmWifi && dmWifi->mdAPList.Active() && !dmWifi->mdAPList.IsEmpty())
    {
        // The list takes the SSID of the AP list's current row, and the binder is told of the
        // change with Commit.
        ssid->setCurrentText(dmWifi->mdAPList.FieldByName("SSID").AsString());
        m_Window.Binder().Commit(ssid);
    }
}

// ---- Firmware ----

void TMainCommands::actFirmwareUploadExecute()
{
    TActionsOff off(m_Window);
    TFileChoice choice;
    choice.Open = true;
    choice.Filters = {LangText("Firmware") + " (*.tf3)", LangText("AllFiles") + " (*)"};
    choice.DefaultSuffix = "tf3";
    const TFileChosen chosen = TFileChooser::ChooseInWorkFolder(&m_Window, choice, dmMain);
    // A cancelled choice, an empty name or a path that is not a regular file ends the handler
    // silently.
    if (!chosen.Accepted || chosen.Name.isEmpty())
        return;
    const QString path = FullPath(chosen.Folder, chosen.Name);
    if (!QFileInfo(path).isFile())
        return;
    TFirmwareFile file;
    QString error;
    TFirmwareFile::TCheck check;
    // A file that fails to load keeps the check's default verdict, with the load error as the
    // reason. Otherwise the check gets the connected module's type, which is empty without a
    // manager, and the PRODUCTION setting.
    if (!file.Load(path, &error))
        check.Reason = error;
    else
        check = file.Check(g_ConnectionManager ? g_ConnectionManager->ConnectedModuleType() : QString(),
                           dmMain && dmMain->Setting("PRODUCTION").AsBoolean());
    // Only the Upload verdict sends the payload; every other verdict is reported below.
    if (check.Verdict == TFirmwareFile::TVerdict::Upload)
    {
        LogLine(ltInfo, FirmwareSender, "New firmware upload.. (" + chosen.Name + ")");
        if (dmMain)
            dmMain->FirmwareUpload(check.Payload);
        return;
    }
    // Every refusal tells the user why; a broken file is a warning.
    const bool broken = check.Verdict == TFirmwareFile::TVerdict::Invalid;
    LogLine(broken ? ltWarning : ltInfo, FirmwareSender, "Invalid firmware .. (" + file.Line(2) + "): " + check.Reason);
    Messages::Show(&m_Window, broken ? mtWarning : mtInformation,
                   LangText(TFirmwareFile::MessageConstant(check.Verdict)));
}

// ---- Configuration files ----

void TMainCommands::actExportExecute()
{
    TActionsOff off(m_Window);
    // Export is refused on the module manager page and without the data module; import below
    // applies the same rule.
    if (m_Window.ActivePage() == TPageId::ModuleManager || !dmMain)
        return;
    QString folder, fileName;
    if (!SelectConfigFile(false, folder, fileName))
        return;
    const QString path = FullPath(folder, fileName);
    if (QFileInfo::exists(path) && !Messages::Confirmed(&m_Window, LangText("FileOverwriteQuestion")))
        return;
    // The archive replaces an existing file only once it is complete.
    if (!dmMain->SaveCfgToFile(path))
        Messages::Show(&m_Window, mtWarning, LangText("SaveToFileError"));
}

void TMainCommands::actImportExecute()
{
    TActionsOff off(m_Window);
    if (m_Window.ActivePage() == TPageId::ModuleManager || !dmMain)
        return;
    QString folder, fileName;
    if (!SelectConfigFile(true, folder, fileName))
        return;
    // Each load result maps to one message: an incorrect version is shown as an error, and an
    // unknown or different version as a warning.
    switch (dmMain->LoadCfgFromFile(FullPath(folder, fileName)))
    {
    case lrSuccessful:
        Messages::Show(&m_Window, mtInformation, LangText("LoadCfgFromFileSuccessful"));
        break;
    case lrUnsuccessful:
        // The data module has told the user.
        break;
    case lrIncorrectVersion:
        Messages::Show(&m_Window, mtError, LangText("LoadCfgFromFileIncorrectVersion"));
        break;
    case lrUnknownVersion:
        Messages::Show(&m_Window, mtWarning, LangText("LoadCfgFromFileUnknownVersion"));
        break;
    case lrDifferentVersion:
        Messages::Show(&m_Window, mtWarning, LangText("LoadCfgFromFileDifferentVersion"));
        break;
    }
}

void TMainCommands::actLoadFromFileExecute()
{
    TActionsOff off(m_Window);
}

void TMainCommands::actSaveToFileExecute()
{
    TActionsOff off(m_Window);
    const TPageId page = m_Window.ActivePage();
    // Only the Events and DebugLog pages have a grid to export. On any other page, or when the
    // grid has no model, nothing happens.
    QTableView* grid = page == TPageId::Events     ? m_Window.MainPages().Events()->Grid()
                       : page == TPageId::DebugLog ? m_Window.MainPages().DebugLog()->Grid()
                                                   : nullptr;
    if (!grid || !grid->model())
        return;
    QString folder, fileName;
    if (!SelectCsvFile(false, folder, fileName))
        return;
    const QString path = FullPath(folder, fileName);
    QString error;
    // The same token locks and unlocks the window around the save, so the grid is not repainted
    // while it is written out.
    m_Window.LockWindow(GridExportLockToken);
    const bool saved = CsvExport::SaveGrid(*grid, path, &error);
    m_Window.UnlockWindow(GridExportLockToken);
    if (saved)
        return;
    // A failed save is logged with the path and the exporter's error, then reported to the user.
    LogLine(ltError, "actSaveToFileExecute (frmMain)", "File name = " + path + "\r\n" + error);
    Messages::Show(&m_Window, mtWarning, LangText("SaveToFileError"));
}

void TMainCommands::ShowAPSearch()
{
    // The dialog needs all three data modules; if any is missing, nothing is shown.
    if (dmMain && dmWifi && dmStatusAndDebug)
        CreateForm(frmAPSearchDlg, &m_Window, *dmMain, *dmWifi, *dmStatusAndDebug, &m_Window)->ShowModal(&m_Window);
}
