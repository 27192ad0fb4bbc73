#pragma once

#include <QString>

class QObject;
class QWidget;

// The main window's screen tips: an action's header and description, shown in a message box.
namespace MainScreentips
{
// The tip of the action (header, an empty line, its lines; CR LF between lines); empty when the
// action has none.
QString Text(const QString& action);
// The tip of the action in a warning or an information box over window; nothing when action is not
// an action or has no tip.
void Show(QWidget* window, QObject* action, bool warning);
} // namespace MainScreentips
