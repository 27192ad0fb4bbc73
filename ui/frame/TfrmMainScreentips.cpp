// The window's screen tips.
#include "ui/frame/TfrmMain.h"

#include "Common/TLogger.h"
#include "platform/TLanguageManager.h"
#include "ui/dialogs/Messages.h"

#include <QAction>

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

const TScreenTip ScreenTips[] = {
    {"actConnectionModesTip", "actConnectionModesTip.Hint", "actConnectionModesTip.Description"},
};

} // namespace

QString TfrmMain::ScreentipText(const QString& action)
{
    for (const TScreenTip& tip : ScreenTips)
        if (action == QLatin1String(tip.Action))
            return LangText(tip.Header) + "\r\n\r\n" + LangText(tip.Description).split('\n').join("\r\n");
    return {};
}

void TfrmMain::ShowScreentip(QObject* action, bool warning)
{
    auto* tipAction = qobject_cast<QAction*>(action);
    if (!tipAction)
        return;
    LogLine(ltDebug, "ShowScreentip (" + objectName() + ")", "Action = " + tipAction->objectName());
    const QString text = ScreentipText(tipAction->objectName());
    if (text.isEmpty())
        return;
    if (warning)
        Messages::Show(this, mtWarning, text);
    else
        Messages::Show(this, mtInformation, text);
}

void TfrmMain::actConnectionModesTipExecute()
{
    ShowScreentip(m_Actions.actConnectionModesTip, false);
}
