/*
 * Routes every message box through the program's message dialog and counts each one handed to it.
 * Without that dialog, the text is logged under the owning window's name, as an error for mtError
 * and as a warning otherwise, and Cancel is returned.
 */
#include "ui/dialogs/Messages.h"

#include "Common/TLogger.h"
#include "ui/dialogs/TfrmMessageDlg.h"

#include <QWidget>

namespace Messages
{
namespace
{
int s_Shown = 0;
}

int Show(QWidget* parent, TMessageType type, const QString& text, TBoxLife life)
{
    if (!frmMessageDlg)
    {
        const QString owner = parent ? parent->window()->objectName() : QStringLiteral("Application");
        LogLine(type == mtError ? ltError : ltWarning, "ShowMessage (" + owner + ")", text);
        return mrCancel;
    }
    // Counted before the dialog is called, whatever it answers, so a caller comparing ShownCount
    // before and after sees the box.
    ++s_Shown;
    if (life == TBoxLife::UntilAnswered)
        return frmMessageDlg->ShowUntilAnswered(parent, type, text);
    switch (type)
    {
    case mtQuestion:
        return frmMessageDlg->ShowQuestion(parent, text);
    case mtError:
        return frmMessageDlg->ShowError(parent, text);
    case mtWarning:
        return frmMessageDlg->ShowWarning(parent, text);
    default:
        return frmMessageDlg->ShowInformation(parent, text);
    }
}

bool Confirmed(QWidget* parent, const QString& question)
{
    return Show(parent, mtQuestion, question) == mrYes;
}

bool BoxShown()
{
    return frmMessageDlg && frmMessageDlg->isVisible();
}

int ShownCount()
{
    return s_Shown;
}

void CancelShownBox()
{
    if (BoxShown() && !frmMessageDlg->ShownBoxStays())
        frmMessageDlg->done(mrCancel);
}
} // namespace Messages
