/*
 * Opens the main window's editor dialogs and hands what each one confirms to the main data module.
 * Every handler but the two password changes returns at once when dmMain does not exist, since
 * those dialogs read it or pass their result to it. Only an mrOk result sends anything to the
 * module: the clock dialog's timestamp goes to SyncTime, and the voice dialog's slot and file go
 * to VoiceUpload. FreeCommandDialogs deletes the shared dialog pointers, including those that
 * pages and other handlers create.
 */
#include "ui/frame/TMainEditorDialogs.h"
#include "ui/frame/TfrmMain.h"
#include "ui/pages/TVoiceCaptionsPage.h"

#include "data/TdmMain.h"
#include "data/TdmStatus.h"
#include "data/TdmWifi.h"
#include "ui/dialogs/CreateForm.h"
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
#include "ui/widgets/TGridCursor.h"

#include <QAction>
#include <QTableView>

namespace
{
void ChangePassword(TfrmMain* window, TPasswordLevel level)
{
    // The same dialog serves both levels, so the level is set again before every show rather than
    // only when the dialog is created.
    TfrmChangePasswordDlg* dialog = CreateForm(frmChangePasswordDlg, window, window);
    dialog->m_RequiredPasswordLevel = level;
    dialog->ShowModal(window);
}
} // namespace

void TMainEditorDialogs::FreeCommandDialogs()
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

void TMainEditorDialogs::actTimeSyncExecute()
{
    if (!dmMain)
        return;
    TfrmTimeSyncDlg* dialog = CreateForm(frmTimeSyncDlg, &m_Window, &m_Window);
    // A cancelled dialog leaves the module's clock untouched; only its confirmed timestamp is
    // sent.
    if (dialog->ShowModal(&m_Window) == mrOk)
        dmMain->SyncTime(dialog->m_Timestamp);
}

void TMainEditorDialogs::actVoiceUploadExecute()
{
    if (!dmMain)
        return;
    // The dialog offers the slot picked on the voices page.
    TakeGridCursor(m_Window.MainPages().VoiceCaptions()->Grid());
    // The dialog is given *dmMain by reference, which the early return above guarantees is not
    // null.
    TfrmVoiceParametersDlg* dialog = CreateForm(frmVoiceParametersDlg, &m_Window, *dmMain, &m_Window);
    if (dialog->ShowModal(&m_Window) != mrOk)
        return;
    // The guard lives until the handler ends, so it spans the whole VoiceUpload call that follows
    // it.
    TActionsOff off(m_Window);
    dmMain->VoiceUpload(dialog->VoiceIndex(), dialog->FileName());
}

void TMainEditorDialogs::actDataTrafficCalculatorExecute()
{
    if (dmMain)
        CreateForm(frmDataTrafficCalculatorDlg, &m_Window, *dmMain, &m_Window)->ShowModal(&m_Window);
}

void TMainEditorDialogs::actGenerateQrCodeExecute()
{
    if (dmMain)
        CreateForm(frmGenerateQrCodeDlg, &m_Window, *dmMain, &m_Window)->ShowModal(&m_Window);
}

void TMainEditorDialogs::actChangeAdminPasswordExecute()
{
    // Admin and super-admin differ only in the level passed to the shared ChangePassword helper.
    ChangePassword(&m_Window, plAdmin);
}

void TMainEditorDialogs::actChangeSuperAdminPasswordExecute()
{
    ChangePassword(&m_Window, plSuperAdmin);
}
