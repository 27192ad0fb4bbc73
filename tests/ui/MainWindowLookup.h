#pragma once

#include "ui/TPageId.h"
#include "widgets/TGroupedTreeView.h"

#include <QAction>
#include <QObject>
#include <QString>
#include <QTableView>

#include <gtest/gtest.h>

// The tests find the main window's actions and pages by the object names the window gives them (the
// names saved layouts and assistive tools know); the window itself reaches them by member.
inline QAction* ActionNamed(const QObject& window, const QString& name)
{
    return window.findChild<QAction*>(name);
}

inline QTableView* GridNamed(const QObject& window, const QString& name)
{
    return window.findChild<QTableView*>(name);
}

inline TGroupedTreeView* RegistryGridNamed(const QObject& window, const QString& name)
{
    return window.findChild<TGroupedTreeView*>(name);
}

// The page of an object name ("tsChannels"); the connection page for a name no page has.
inline TPageId PageIdOf(const QString& name)
{
    for (const TPageDef& def : PageIds::Pages())
        if (name == QLatin1String(def.Page))
            return def.Id;
    ADD_FAILURE() << "no page " << name.toStdString();
    return TPageId::ConnectionParameters;
}
