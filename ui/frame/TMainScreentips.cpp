/*
 * Finds an action's screen tip in a fixed table by its object name and builds the text from
 * language constants; Show casts the sender to QAction, logs it, and shows that text in a warning
 * or information box, doing nothing when no tip matches.
 */
#include "ui/frame/TMainScreentips.h"

#include "Common/TLogger.h"
#include "platform/TLanguageManager.h"
#include "ui/dialogs/Messages.h"

#include <QAction>
#include <QWidget>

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

QString MainScreentips::Text(const QString& action)
{
    // Linear search; with duplicate action names the first row wins.
    for (const TScreenTip& tip : ScreenTips)
        if (action == QLatin1String(tip.Action))
            return LangText(tip.Header) + "\r\n\r\n" + LangText(tip.Description).split('\n').join("\r\n");
    return {};
}

void MainScreentips::Show(QWidget* window, QObject* action, bool warning)
{
    auto* tipAction = qobject_cast<QAction*>(action);
    if (!tipAction)
        return;
    LogLine(ltDebug, "ShowScreentip (" + window->objectName() + ")", "Action = " + tipAction->objectName());
    const QString text = Text(tipAction->objectName());
    // An empty text means the action has no row in ScreenTips.
    if (text.isEmpty())
        return;
    if (warning)
        Messages::Show(window, mtWarning, text);
    else
        Messages::Show(window, mtInformation, text);
}
