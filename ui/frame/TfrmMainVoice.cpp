// The voices page's actions (renaming a slot, erasing its recording) and the window's screen tips.
#include "ui/frame/TfrmMain.h"
#include "ui/pages/TGridPage.h"

#include "Common/TLogger.h"
#include "data/TdmMain.h"
#include "data/TdmVoiceCaptions.h"
#include "platform/TLanguageManager.h"
#include "ui/dialogs/CreateForm.h"
#include "ui/dialogs/Messages.h"
#include "ui/widgets/TGridCursor.h"
#include "ui/widgets/TGridFreeze.h"
#include "ui/frame/TMainCaptions.h"
#include "ui/widgets/TVoiceStateDelegate.h"
#include "ui/dialogs/TfrmVoiceCaptionDlg.h"

#include <QAction>
#include <QBoxLayout>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>

namespace
{
// A screen tip: the action it explains and the constants of its header and of its description
// (lines separated by line breaks).
struct TScreenTip
{
    const char* Action;
    const char* Header;
    const char* Description;
};

// Only one tip is listed, so only an action named actConnectionModesTip gets a text.
const TScreenTip ScreenTips[] = {
    {"actConnectionModesTip", "actConnectionModesTip.Hint", "actConnectionModesTip.Description"},
};

} // namespace

// Finds the action's object name in the table and joins the header and description with a blank
// line. The description's line breaks become CR LF pairs: header "H" and description "a\nb" give
// "H\r\n\r\na\r\nb". An unknown name gives an empty string.
QString TfrmMain::ScreentipText(const QString& action)
{
    for (const TScreenTip& tip : ScreenTips)
        if (action == QLatin1String(tip.Action))
            return LangText(tip.Header) + "\r\n\r\n" + LangText(tip.Description).split('\n').join("\r\n");
    return {};
}

// ---- Voices ----

void TfrmMain::ModifyVoiceCaption()
{
    // Both data modules are needed, because the dialog is built over dmMain and dmVoiceCaptions.
    if (!dmMain || !dmVoiceCaptions)
        return;
    {
        // The freeze object lives until the end of this block, so it covers the edit and the
        // dialog but not the enabling of the actions that follows.
        TGridFreeze freeze(m_Pages.VoiceCaptions->Grid());
        dmVoiceCaptions->ModifyVoiceCaption();
        // The dialog opens only if ModifyVoiceCaption left the voice table in edit; otherwise
        // nothing is shown.
        if (dmMain->mdVoiceCaptions.Editing())
        {
            TfrmVoiceCaptionDlg* dialog = CreateForm(frmVoiceCaptionDlg, this, *dmMain, *dmVoiceCaptions, this);
            dialog->SetEditState(esModify);
            dialog->ShowModal(this);
        }
    }
    SetActionsEnableds();
}

void TfrmMain::actDeleteVoiceExecute()
{
    // The action works only on the voices page; on any other page it does nothing.
    if (ActivePage() != TPageId::VoiceCaptions)
        return;
    // The grid cursor is taken first, before DeleteVoice reads the current voice's caption.
    TakeGridCursor(m_Pages.VoiceCaptions->Grid());
    DeleteVoice();
}

void TfrmMain::DeleteVoice()
{
    if (!dmMain || !dmVoiceCaptions)
        return;
    TMemData& voices = dmMain->mdVoiceCaptions;
    // An inactive or empty voice table has nothing to delete, so no question is asked.
    if (!voices.Active() || voices.IsEmpty())
        return;
    QString question = LangText("DeleteVoiceQuestion");
    // Every "%s" in the question is replaced by the current voice's caption.
    question.replace(QLatin1String("%s"), voices.FieldByName("CAPTION").AsString());
    if (Messages::Confirmed(this, question))
        dmVoiceCaptions->DeleteVoice();
}

// ---- Screen tips ----

void TfrmMain::ShowScreentip(QObject* action, bool warning)
{
    auto* tipAction = qobject_cast<QAction*>(action);
    if (!tipAction)
        return;
    LogLine(ltDebug, "ShowScreentip (" + objectName() + ")", "Action = " + tipAction->objectName());
    const QString text = ScreentipText(tipAction->objectName());
    // An action with no entry in the tip table shows no message.
    if (text.isEmpty())
        return;
    // The warning flag chooses only the kind of message; the text is the same either way.
    if (warning)
        Messages::Show(this, mtWarning, text);
    else
        Messages::Show(this, mtInformation, text);
}

void TfrmMain::actConnectionModesTipExecute()
{
    // This tip is shown as information, not as a warning.
    ShowScreentip(m_Actions.actConnectionModesTip, false);
}
