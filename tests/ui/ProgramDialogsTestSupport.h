#pragma once

#include "data/TdmInputs.h"
#include "data/TdmMain.h"
#include "data/TdmModuleManager.h"
#include "data/TdmShemas.h"
#include "data/TdmStatus.h"
#include "data/TdmVoiceCaptions.h"
#include "data/TdmWifi.h"
#include "ui/OnceDialog.h"
#include "ui/TfrmAPSearchDlg.h"
#include "ui/TfrmChangePasswordDlg.h"
#include "ui/TfrmCidListDlg.h"
#include "ui/TfrmDataTrafficCalculatorDlg.h"
#include "ui/TfrmGenerateQrCodeDlg.h"
#include "ui/TfrmInEventDlg.h"
#include "ui/TfrmInputDlg.h"
#include "ui/TfrmMain.h"
#include "ui/TfrmMessageDlg.h"
#include "ui/TfrmModuleDlg.h"
#include "ui/TfrmProgressbarDlg.h"
#include "ui/TfrmRpEditorDlg.h"
#include "ui/TfrmServerDlg.h"
#include "ui/TfrmServiceEventDlg.h"
#include "ui/TfrmShemaDlg.h"
#include "ui/TfrmTimeSyncDlg.h"
#include "ui/TfrmUevCfgDlg.h"
#include "ui/TfrmVoiceCaptionDlg.h"
#include "ui/TfrmVoiceParametersDlg.h"

#include <QList>

// Every dialog of the program, made as the main window makes each on first use (the program's
// forms and data modules must exist). The forms' teardown frees them.
inline QList<TfrmBaseDlg*> CreateEveryDialog()
{
    TfrmMain* window = frmMain;
    return {
        frmMessageDlg,
        frmProgressbarDlg,
        OnceDialog(frmRpEditorDlg, window),
        OnceDialog(frmShemaDlg, window, *dmMain, *dmShemas, window),
        OnceDialog(frmChangePasswordDlg, window, window),
        OnceDialog(frmInputDlg, window, *dmMain, *dmInputs, window),
        OnceDialog(frmGenerateQrCodeDlg, window, *dmMain, window),
        OnceDialog(frmTimeSyncDlg, window, window),
        OnceDialog(frmVoiceParametersDlg, window, *dmMain, window),
        OnceDialog(frmVoiceCaptionDlg, window, *dmMain, *dmVoiceCaptions, window),
        OnceDialog(frmDataTrafficCalculatorDlg, window, *dmMain, window),
        OnceDialog(frmAPSearchDlg, window, *dmMain, *dmWifi, *dmStatusAndDebug, window),
        OnceDialog(frmInEventDlg, window, window),
        OnceDialog(frmServiceEventDlg, window, window),
        OnceDialog(frmUevCfgDlg, window, window),
        OnceDialog(frmCidListDlg, window),
        OnceDialog(frmModuleDlg, window, *dmModuleManager, window),
        OnceDialog(frmServerDlg, window, *dmModuleManager, window),
    };
}
