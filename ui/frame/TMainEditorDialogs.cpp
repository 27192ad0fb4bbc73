// The main window's actions that open an editor dialog: the module's clock, the voice upload, the
// traffic calculator, the cloud QR code and the two password changes. Each dialog is created once,
// on first use, and belongs to the window.
#include "ui/frame/TfrmMain.h"
#include "ui/pages/TGridPage.h"
#include "ui/pages/TVoiceCaptionsPage.h"

#include "data/TdmMain.h"
#include "data/TdmStatus.h"
#include "data/TdmWifi.h"
#include "ui/dialogs/CreateForm.h"
#include "ui/widgets/TGridCursor.h"
#include "ui/dialogs/TfrmAPSearchDlg.h"
#include "ui/dialogs/TfrmChangePasswordDlg.h"
#include "ui/dialogs/TfrmCidListDlg.h"
#include "ui/dialogs/TfrmDataTrafficCalculatorDlg.h"
#include "ui/dialogs/TfrmGenerateQrCodeDlg.h"
#include "ui/dialogs/TfrmInEventDlg.h"
#include "ui/dialogs/TfrmInputDlg.h"
#include "ui/dialogs/TfrmModuleDlg.h"
#include "ui/dialogs/TfrmRpEditorDlg.h"
#include "ui/dialogs/TfrmServerDlg.h"
#include "ui/dialogs/TfrmServiceEventDlg.h"
#include "ui/dialogs/TfrmShemaDlg.h"
#include "ui/dialogs/TfrmTimeSyncDlg.h"
#include "ui/dialogs/TfrmUevCfgDlg.h"
#include "ui/dialogs/TfrmVoiceCaptionDlg.h"
#include "ui/dialogs/TfrmVoiceParametersDlg.h"

#include <QAction>
#include <QTableView>

namespace
{
void ChangePassword(TfrmMain* window, TPasswordLevel level)
{
    TfrmChangePasswordDlg* dialog = CreateForm(frmChangePasswordDlg, window, window);
    dialog->m_RequiredPasswordLevel = level;
    dialog->ShowModal(window);
}
} // namespace

void TfrmMain::FreeCommandDialogs()
{
    // The page editors hold the data modules they edit: they go before those modules do. Each
    // dialog's pointer empties itself.
    delete frmInEventDlg;
    delete frmServiceEventDlg;
    delete frmUevCfgDlg;
    delete frmRpEditorDlg;
    delete frmCidListDlg;
    delete frmShemaDlg;
    delete frmInputDlg;
    delete frmModuleDlg;
    delete frmServerDlg;
    delete frmAPSearchDlg;
    delete frmChangePasswordDlg;
    delete frmGenerateQrCodeDlg;
    delete frmDataTrafficCalculatorDlg;
    delete frmVoiceParametersDlg;
    delete frmVoiceCaptionDlg;
    delete frmTimeSyncDlg;
}

void TfrmMain::actTimeSyncExecute()
{
    if (!dmMain)
        return;
    TfrmTimeSyncDlg* dialog = CreateForm(frmTimeSyncDlg, this, this);
    if (dialog->ShowModal(this) == mrOk)
        dmMain->SyncTime(dialog->m_Timestamp);
}

void TfrmMain::actVoiceUploadExecute()
{
    if (!dmMain)
        return;
    // The dialog offers the slot picked on the voices page.
    TakeGridCursor(m_Pages.VoiceCaptions->Grid());
    TfrmVoiceParametersDlg* dialog = CreateForm(frmVoiceParametersDlg, this, *dmMain, this);
    if (dialog->ShowModal(this) != mrOk)
        return;
    TActionsOff off(*this);
    dmMain->VoiceUpload(dialog->VoiceIndex(), dialog->FileName());
}

void TfrmMain::actDataTrafficCalculatorExecute()
{
    if (dmMain)
        CreateForm(frmDataTrafficCalculatorDlg, this, *dmMain, this)->ShowModal(this);
}

void TfrmMain::actGenerateQrCodeExecute()
{
    if (dmMain)
        CreateForm(frmGenerateQrCodeDlg, this, *dmMain, this)->ShowModal(this);
}

void TfrmMain::actChangeAdminPasswordExecute()
{
    ChangePassword(this, plAdmin);
}

void TfrmMain::actChangeSuperAdminPasswordExecute()
{
    ChangePassword(this, plSuperAdmin);
}

void TfrmMain::ShowAPSearch()
{
    if (dmMain && dmWifi && dmStatusAndDebug)
        CreateForm(frmAPSearchDlg, this, *dmMain, *dmWifi, *dmStatusAndDebug, this)->ShowModal(this);
}
