#pragma once

#include "data/TdmInputs.h"
#include "data/TdmMain.h"
#include "data/TdmModuleManager.h"
#include "data/TdmShemas.h"
#include "data/TdmStatus.h"
#include "data/TdmVoiceCaptions.h"
#include "data/TdmWifi.h"
#include "ui/CreateForm.h"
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
