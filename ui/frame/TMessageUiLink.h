#pragma once

#include "data/TUiLink.h"
#include "ui/dialogs/Messages.h"
#include "ui/frame/TModuleConnector.h"
#include "ui/frame/TfrmMain.h"
#include "ui/pages/TModuleStatusPage.h"

// The data modules' message calls, shown by the message box over the main window. Installed by
// start-up once the message box exists; a call before that (or after it is gone) is answered by
// the data layer's stand-in.
class TMessageUiLink final : public TUiLink
{
public:
    int ShowQuestion(const QString& question) override { return Messages::Show(frmMain, mtQuestion, question); }
    int ShowError(const QString& error) override { return Messages::Show(frmMain, mtError, error); }
    int ShowWarning(const QString& warning) override { return Messages::Show(frmMain, mtWarning, warning); }
    int ShowInformation(const QString& information) override
    {
        return Messages::Show(frmMain, mtInformation, information);
    }
    void SetActionsVisibilities() override
    {
        if (frmMain)
            frmMain->Modes().SetActionsVisibilities();
    }
    void SetCustomProperties() override
    {
        if (frmMain)
            frmMain->Modes().SetCustomProperties();
    }
    void SetArmAndOutputCaptions() override
    {
        if (frmMain)
            frmMain->Modes().UpdateActions();
    }
    void RedrawIdentifierQrCode() override
    {
        if (frmMain)
            if (auto* status = frmMain->MainPages().Made<TModuleStatusPage>(TPageId::ModuleStatus))
                status->RedrawIdentifierQrCode();
    }
    void ForceDisconnect() override
    {
        if (frmMain)
            frmMain->Connector().ForceDisconnect();
    }
    void DisconnectAfterUpload(bool moduleRestarts) override
    {
        if (frmMain)
            frmMain->Connector().DisconnectAfterUpload(moduleRestarts);
    }
};
