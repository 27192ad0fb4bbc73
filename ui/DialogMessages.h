#pragma once

#include "Common/TLogger.h"
#include "ui/TfrmMessageDlg.h"

#include <QString>
#include <QWidget>

// The message boxes a dialog raises over itself; without the program's message dialog the text is
// logged under sender instead.
namespace DialogMessages
{
inline int Show(QWidget* parent, TMessageType type, const QString& sender, const QString& text)
{
    if (!frmMessageDlg)
    {
        LogLine(type == mtError ? ltError : ltWarning, sender, text);
        return mrCancel;
    }
    switch (type)
    {
    case mtError:
        return frmMessageDlg->ShowError(parent, text);
    case mtInformation:
        return frmMessageDlg->ShowInformation(parent, text);
    case mtQuestion:
        return frmMessageDlg->ShowQuestion(parent, text);
    default:
        return frmMessageDlg->ShowWarning(parent, text);
    }
}
} // namespace DialogMessages
