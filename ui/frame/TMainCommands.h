#pragma once

#include <QString>

class TfrmMain;

// The main window's module commands (arm, outputs, alarm stop, test report, restart, factory reset,
// scans, the modem's AT log), the firmware upload, and the moves of the configuration between the
// memory tables and files: archive export and import, the grid text export, and their file choices.
// The window owns it and binds its actions to these handlers.
class TMainCommands
{
public:
    explicit TMainCommands(TfrmMain& window);
    TMainCommands(const TMainCommands&) = delete;
    TMainCommands& operator=(const TMainCommands&) = delete;

    // File choices: open (true) or save; folder gets the chosen folder with its trailing separator,
    // fileName the name without folder. False (both empty) when cancelled.
    bool SelectConfigFile(bool open, QString& folder, QString& fileName);
    bool SelectCsvFile(bool open, QString& folder, QString& fileName);
    bool GetLogFileName(bool open, QString& folder, QString& fileName);

    void actArmExecute();
    void actOutputManualControl1Execute();
    void actOutputManualControl2Execute();
    void actManualCancelAlarmsExecute();
    void actTestMessageExecute();
    void actRestartModuleExecute();
    void actFactoryResetExecute();
    void actScanGsmOperatorsExecute();
    void actATLogExecute();
    void actRefreshVisibleAPListExecute();
    void actScanAPsExecute();
    void actFirmwareUploadExecute();
    void actExportExecute();
    void actImportExecute();
    void actLoadFromFileExecute();
    void actSaveToFileExecute();

    // The bound of the wait for a restart request to leave the data slot before the link is closed
    // (milliseconds): the key RestartWaitMs of section UI of the user's settings file.
    static int RestartWaitMs() { return s_RestartWaitMs; }
    static void SetRestartWaitMs(int value) { s_RestartWaitMs = value; }
    static constexpr int DefaultRestartWaitMs = 30000;
    static void ReadRestartWaitSetting(const QString& settingsFile);

private:
    static void RegisterTexts();
    // Waits (running synchronised calls) until the restart request has left the data slot, then
    // closes the link.
    void ForceDisconnectAfterRestart();
    void OutputManualControl(int output);
    // The access-point search wizard, modal.
    void ShowAPSearch();

    TfrmMain& m_Window;
    // Set while the Wi-Fi search runs; a second start returns at once.
    bool m_OnDataChange = false;
    static int s_RestartWaitMs;
};
