/*
 * Builds one list holding every dialog of the program, for tests that check them all together. The
 * message and progress dialogs are taken from their existing globals. Each other dialog is made
 * through CreateForm, passing the main window and the data modules its constructor takes,
 * dereferenced from their globals. So frmMain and each of those modules must already exist, as the
 * forms fixture provides. The returned pointers are not owned by the caller.
 */
#pragma once

#include "data/TdmInputs.h"
#include "data/TdmMain.h"
#include "data/TdmModuleManager.h"
#include "data/TdmShemas.h"
#include "data/TdmStatus.h"
#include "data/TdmVoiceCaptions.h"
#include "data/TdmWifi.h"
#include "ui/dialogs/CreateForm.h"
#include "ui/dialogs/TfrmAPSearchDlg.h"
#include "ui/dialogs/TfrmChangePasswordDlg.h"
#include "ui/dialogs/TfrmCidListDlg.h"
#include "ui/dialogs/TfrmDataTrafficCalculatorDlg.h"
#include "ui/dialogs/TfrmGenerateQrCodeDlg.h"
#include "ui/dialogs/TfrmInEventDlg.h"
#include "ui/dialogs/TfrmInputDlg.h"
#include "ui/dialogs/TfrmMessageDlg.h"
#include "ui/dialogs/TfrmModuleDlg.h"
#include "ui/dialogs/TfrmProgressbarDlg.h"
#include "ui/dialogs/TfrmRpEditorDlg.h"
#include "ui/dialogs/TfrmServerDlg.h"
#include "ui/dialogs/TfrmServiceEventDlg.h"
#include "ui/dialogs/TfrmShemaDlg.h"
#include "ui/dialogs/TfrmTimeSyncDlg.h"
#include "ui/dialogs/TfrmUevCfgDlg.h"
#include "ui/dialogs/TfrmVoiceCaptionDlg.h"
#include "ui/dialogs/TfrmVoiceParametersDlg.h"
#include "ui/frame/TfrmMain.h"

#include <QList>

// Every dialog of the program, made as the main window makes each on first use (the program's
// forms and data modules must exist). The forms' teardown frees them.
inline QList<TfrmBaseDlg*> CreateEveryDialog()
{
    // The window is read once and passed to each CreateForm. A null frmMain here would reach every
    // dialog.
    TfrmMain* window = frmMain;
    // The elements of a braced list are evaluated left to right, so the dialogs are created in the
    // order listed.
    return {
        frmMessageDlg,
        frmProgressbarDlg,
        CreateForm(frmRpEditorDlg, window),
        CreateForm(frmShemaDlg, window, *dmMain, *dmShemas, window),
        CreateForm(frmChangePasswordDlg, window, window),
        CreateForm(frmInputDlg, window, *dmMain, *dmInputs, window),
        CreateForm(frmGenerateQrCodeDlg, window, *dmMain, window),
        CreateForm(frmTimeSyncDlg, window, window),
        CreateForm(frmVoiceParametersDlg, window, *dmMain, window),
        CreateForm(frmVoiceCaptionDlg, window, *dmMain, *dmVoiceCaptions, window),
        CreateForm(frmDataTrafficCalculatorDlg, window, *dmMain, window),
        CreateForm(frmAPSearchDlg, window, *dmMain, *dmWifi, *dmStatusAndDebug, window),
        CreateForm(frmInEventDlg, window, window),
        CreateForm(frmServiceEventDlg, window, window),
        CreateForm(frmUevCfgDlg, window, window),
        CreateForm(frmCidListDlg, window),
        CreateForm(frmModuleDlg, window, *dmModuleManager, window),
        CreateForm(frmServerDlg, window, *dmModuleManager, window),
    };
}
