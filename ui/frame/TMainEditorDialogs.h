#pragma once

class TfrmMain;

// The main window's actions that open an editor dialog: the module's clock, the voice upload, the
// traffic calculator, the cloud QR code and the two password changes. Each dialog is created once,
// on first use, and belongs to the window. The window owns it and binds its actions to these
// handlers.
class TMainEditorDialogs
{
public:
    explicit TMainEditorDialogs(TfrmMain& window) : m_Window(window) {}
    TMainEditorDialogs(const TMainEditorDialogs&) = delete;
    TMainEditorDialogs& operator=(const TMainEditorDialogs&) = delete;

    void actTimeSyncExecute();
    void actVoiceUploadExecute();
    void actDataTrafficCalculatorExecute();
    void actGenerateQrCodeExecute();
    void actChangeAdminPasswordExecute();
    void actChangeSuperAdminPasswordExecute();

    // Frees the dialogs the window's actions and pages created (before the data modules they read go).
    static void FreeCommandDialogs();

private:
    TfrmMain& m_Window;
};
