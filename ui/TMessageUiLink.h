#pragma once

#include "data/TUiLink.h"
#include "ui/TfrmMain.h"
#include "ui/TfrmMessageDlg.h"

// The data modules' message calls, shown by the message box over the main window. Installed by
// start-up once the message box exists; a call before that (or after it is gone) is answered by
// the data layer's stand-in.
class TMessageUiLink final : public TUiLink
{
public:
    int ShowQuestion(const QString& question) override { return frmMessageDlg->ShowQuestion(frmMain, question); }
    int ShowError(const QString& error) override { return frmMessageDlg->ShowError(frmMain, error); }
    int ShowWarning(const QString& warning) override { return frmMessageDlg->ShowWarning(frmMain, warning); }
    int ShowInformation(const QString& information) override
    {
        return frmMessageDlg->ShowInformation(frmMain, information);
    }
    void SetActionsVisibilities() override
    {
        if (frmMain)
            frmMain->SetActionsVisibilities();
    }
    void SetCustomProperties() override
    {
        if (frmMain)
            frmMain->SetCustomProperties();
    }
    void SetArmAndOutputCaptions() override
    {
        if (frmMain)
            frmMain->SetCutomCaptions();
    }
    void RedrawIdentifierQrCode() override
    {
        if (frmMain)
            frmMain->RedrawIdentifierQrCode();
    }
    void ForceDisconnect() override
    {
        if (frmMain)
            frmMain->ForceDisconnect();
    }
};
