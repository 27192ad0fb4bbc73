// The main window's module commands (arm, outputs, alarm stop, test report, restart, factory reset,
// scans, the modem's AT log), the firmware upload, and the moves of the configuration between the
// memory tables and files: archive export and import, the grid text export, and their file choices.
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
#include "ui/dialogs/Messages.h"
#include "ui/widgets/TCsvExport.h"
#include "ui/widgets/TFieldBinding.h"
#include "ui/widgets/TFileChooser.h"
#include "ui/frame/TFirmwareFile.h"

#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTableView>

namespace
{
// The repaint locks of the grid export and the access-point search.
constexpr std::uint8_t GridExportLockToken = 98;
constexpr std::uint8_t APSearchLockToken = 28;

const QString FirmwareSender = QStringLiteral("actFirmwareUploadExecute (Main)");

QString Timestamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
}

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

int StatusValue(const char* field)
{
    if (!dmStatusAndDebug || dmStatusAndDebug->mdModuleStatus.IsEmpty())
        return 0;
    const TMemField* value = dmStatusAndDebug->mdModuleStatus.FindField(field);
    return value ? value->AsInteger() : 0;
}

} // namespace

int TfrmMain::s_RestartWaitMs = TfrmMain::DefaultRestartWaitMs;

void TfrmMain::ReadRestartWaitSetting(const QString& file)
{
    if (file.isEmpty() || !QFileInfo::exists(file))
        return;
    bool ok = false;
    const int value = TIniFile(file, false).ReadString("UI", "RestartWaitMs").toInt(&ok);
    if (ok && value >= 0)
        SetRestartWaitMs(value);
}

void TfrmMain::RegisterCommandTexts()
{
    TLanguageManager::Instance().RegisterConstants({
        {"ModuleRestartQuestion", "Biztosan kezdeményezi a modul újraindítását?"},
        {"ModuleFactoryResetQuestion",
         "A gyári beállítások visszaállatása törölni fog minden beállítást. Biztosan folyatatja?"},
        {"ModuleFactoryResetInfo",
         "Az alapértelmezett beállítások visszaállítása hosszabb időt vesz igénybe, közben a modul újra indul."},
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
        {"LoadCfgFromFileIncorrectVersion", "A beállítások más eszköztipushoz tartoznak, nem tölthetőek be!"},
        {"LoadCfgFromFileUnknownVersion",
         "A beállítások egy korábbi verzióhoz tartoznak, ellenőrizze az adatokat mielőtt beírja a modulba!"},
        {"LoadCfgFromFileDifferentVersion",
         "A beállítások egy másik verzióhoz tartoznak, ellenőrizze az adatokat mielőtt beírja a modulba!"},
    });
    TFirmwareFile::RegisterTexts();
}

void TfrmMain::CreateCommandHandlers()
{
    RegisterCommandTexts();
}

// ---- File choices ----

bool TfrmMain::SelectConfigFile(bool open, QString& folder, QString& fileName)
{
    TFileChoice choice;
    choice.Open = open;
    choice.Filters = {LangText("ConfigFiles") + " (*.cfgk4 *.cfgk6)"};
    if (!open)
        choice.ProposedName =
            Timestamp() + (g_ConnectionManager && ConnectedInputs() != 4 ? "_backup.cfgk6" : "_backup.cfgk4");
    const TFileChosen chosen = TFileChooser::ChooseInWorkFolder(this, choice, dmMain);
    if (!TakeChoice(chosen, folder, fileName))
        return false;
    if (QFileInfo(fileName).suffix().isEmpty())
        fileName += ConnectedInputs() == 4 ? ".cfgk4" : ".cfgk6";
    return true;
}

bool TfrmMain::SelectCsvFile(bool open, QString& folder, QString& fileName)
{
    TFileChoice choice;
    choice.Open = open;
    choice.Filters = {LangText("CSVFiles") + " (*.csv)", LangText("AllFiles") + " (*)"};
    choice.DefaultSuffix = "csv";
    if (!open)
        choice.ProposedName = Timestamp() + "_backup.csv";
    const TFileChosen chosen = TFileChooser::ChooseInWorkFolder(this, choice, dmMain);
    return TakeChoice(chosen, folder, fileName);
}

bool TfrmMain::GetLogFileName(bool open, QString& folder, QString& fileName)
{
    TFileChoice choice;
    choice.Open = open;
    choice.Filters = {LangText("TextFiles") + " (*.txt)", LangText("LogFiles") + " (*.log)",
                      LangText("AllFiles") + " (*)"};
    choice.DefaultSuffix = "txt";
    if (!open)
        choice.ProposedName = Timestamp() + "_log.txt";
    const TFileChosen chosen =
        TFileChooser::ChooseInWorkFolder(this, choice, dmMain, QStringLiteral("DEBUG_WORK_DIRECTORY"));
    return TakeChoice(chosen, folder, fileName);
}

// ---- Module commands ----

void TfrmMain::actArmExecute()
{
    if (!dmStatusAndDebug)
        return;
    if (StatusValue("ARM") != 0)
        dmStatusAndDebug->Disarm();
    else
        dmStatusAndDebug->Arm();
}

void TfrmMain::OutputManualControl(int output)
{
    if (dmStatusAndDebug)
        dmStatusAndDebug->SetOutputState(output, StatusValue(output == 1 ? "REL1" : "REL2") == 0);
}

void TfrmMain::actOutputManualControl1Execute()
{
    OutputManualControl(1);
}

void TfrmMain::actOutputManualControl2Execute()
{
    OutputManualControl(2);
}

void TfrmMain::actManualCancelAlarmsExecute()
{
    if (dmMain)
        dmMain->StopAlarm();
}

void TfrmMain::actTestMessageExecute()
{
    if (dmMain)
        dmMain->SendTestMessage();
}

void TfrmMain::actRestartModuleExecute()
{
    if (!dmMain || !Messages::Confirmed(this, LangText("ModuleRestartQuestion")))
        return;
    TActionsOff off(*this);
    dmMain->RestartModule();
    ForceDisconnectAfterRestart();
}

void TfrmMain::ForceDisconnectAfterRestart()
{
    // Closing the link cancels what the data slot runs: over a slow relay the restart request may
    // still be on its way, so the link is closed once it has left the slot.
    TDataSlot* slot = g_DataSlot.load();
    if (slot && !BusyWait(
                    tmDisconnecting, [slot] { return !slot->HasJob(); }, RestartWaitMs()))
        LogLine(ltWarning, "actRestartModuleExecute (frmMain)",
                QString("The restart request did not leave within %1 ms; disconnecting").arg(RestartWaitMs()));
    ForceDisconnect();
}

void TfrmMain::actFactoryResetExecute()
{
    if (!dmMain || !Messages::Confirmed(this, LangText("ModuleFactoryResetQuestion")))
        return;
    Messages::Show(this, mtInformation, LangText("ModuleFactoryResetInfo"));
    dmMain->FactoryResestModule();
}

void TfrmMain::actScanGsmOperatorsExecute()
{
    if (dmGsmOperators && Messages::Confirmed(this, LangText("ScanGsmOperatorsInfo")))
        dmGsmOperators->ScanGsmOperators();
}

void TfrmMain::actATLogExecute()
{
    if (dmMain)
        dmMain->SetATLog(1, m_Actions.actATLog->isChecked());
}

void TfrmMain::actRefreshVisibleAPListExecute()
{
    if (dmWifi)
        dmWifi->ReadVisibleAPList();
}

void TfrmMain::actScanAPsExecute()
{
    if (m_OnDataChange || HasValidationError())
        return;
    // Cleared on every path out, so one failure never blocks the search for good.
    TGuard running(m_OnDataChange);
    QAction* scan = m_Actions.actScanAPs;
    const QString sender = QStringLiteral("actScanAPs(frmMain)");
    scan->setEnabled(false);
    LogLine(ltDebug, sender, "Execute..");
    const auto done = qScopeGuard([this, scan, sender] {
        LogLine(ltDebug, sender, "Done.");
        scan->setEnabled(true);
        UpdateActions();
    });
    QComboBox* ssid = m_Pages.GeneralSettings->dblcSSID;
    if (ssid->currentText() != LangText("SearchAPs"))
        return;
    if (m_Actions.actWrite->isEnabled())
    {
        LockWindow(APSearchLockToken);
        const auto unlock = qScopeGuard([this] { UnlockWindow(APSearchLockToken); });
        ShowAPSearch();
    }
    else
        Messages::Show(this, mtInformation, LangText("ReadBeforeScanApInfo"));
    // The list goes back to the access point's row (setting it runs no handler: only a choice does).
    if (dmWifi && dmWifi->mdAPList.Active() && !dmWifi->mdAPList.IsEmpty())
    {
        ssid->setCurrentText(dmWifi->mdAPList.FieldByName("SSID").AsString());
        if (m_Binder)
            m_Binder->Commit(ssid);
    }
}

// ---- Firmware ----

void TfrmMain::actFirmwareUploadExecute()
{
    TActionsOff off(*this);
    TFileChoice choice;
    choice.Open = true;
    choice.Filters = {LangText("Firmware") + " (*.tf3)", LangText("AllFiles") + " (*)"};
    choice.DefaultSuffix = "tf3";
    const TFileChosen chosen = TFileChooser::ChooseInWorkFolder(this, choice, dmMain);
    if (!chosen.Accepted || chosen.Name.isEmpty())
        return;
    const QString path = FullPath(chosen.Folder, chosen.Name);
    if (!QFileInfo(path).isFile())
        return;
    TFirmwareFile file;
    QString error;
    TFirmwareFile::TCheck check;
    if (!file.Load(path, &error))
        check.Reason = error;
    else
        check = file.Check(g_ConnectionManager ? g_ConnectionManager->ConnectedModuleType() : QString(),
                           dmMain && dmMain->Setting("PRODUCTION").AsBoolean());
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
    Messages::Show(this, broken ? mtWarning : mtInformation, LangText(TFirmwareFile::MessageConstant(check.Verdict)));
}

// ---- Configuration files ----

void TfrmMain::actExportExecute()
{
    TActionsOff off(*this);
    if (ActivePage() == TPageId::ModuleManager || !dmMain)
        return;
    QString folder, fileName;
    if (!SelectConfigFile(false, folder, fileName))
        return;
    const QString path = FullPath(folder, fileName);
    if (QFileInfo::exists(path) && !Messages::Confirmed(this, LangText("FileOverwriteQuestion")))
        return;
    // The archive replaces an existing file only once it is complete.
    if (!dmMain->SaveCfgToFile(path))
        Messages::Show(this, mtWarning, LangText("SaveToFileError"));
}

void TfrmMain::actImportExecute()
{
    TActionsOff off(*this);
    if (ActivePage() == TPageId::ModuleManager || !dmMain)
        return;
    QString folder, fileName;
    if (!SelectConfigFile(true, folder, fileName))
        return;
    switch (dmMain->LoadCfgFromFile(FullPath(folder, fileName)))
    {
    case lrSuccessful:
        Messages::Show(this, mtInformation, LangText("LoadCfgFromFileSuccessful"));
        break;
    case lrUnsuccessful:
        // The data module has told the user.
        break;
    case lrIncorrectVersion:
        Messages::Show(this, mtError, LangText("LoadCfgFromFileIncorrectVersion"));
        break;
    case lrUnknownVersion:
        Messages::Show(this, mtWarning, LangText("LoadCfgFromFileUnknownVersion"));
        break;
    case lrDifferentVersion:
        Messages::Show(this, mtWarning, LangText("LoadCfgFromFileDifferentVersion"));
        break;
    }
}

void TfrmMain::actLoadFromFileExecute()
{
    TActionsOff off(*this);
}

void TfrmMain::actSaveToFileExecute()
{
    TActionsOff off(*this);
    const TPageId page = ActivePage();
    QTableView* grid = page == TPageId::Events     ? m_Pages.Events->Grid()
                       : page == TPageId::DebugLog ? m_Pages.DebugLog->Grid()
                                                   : nullptr;
    if (!grid || !grid->model())
        return;
    QString folder, fileName;
    if (!SelectCsvFile(false, folder, fileName))
        return;
    const QString path = FullPath(folder, fileName);
    QString error;
    LockWindow(GridExportLockToken);
    const bool saved = CsvExport::SaveGrid(*grid, path, &error);
    UnlockWindow(GridExportLockToken);
    if (saved)
        return;
    LogLine(ltError, "actSaveToFileExecute (frmMain)", "File name = " + path + "\r\n" + error);
    Messages::Show(this, mtWarning, LangText("SaveToFileError"));
}
