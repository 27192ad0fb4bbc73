#pragma once

#include "platform/TSourceTable.h"
#include "ui/frame/TPageId.h"
#include "ui/frame/TfrmMain.h"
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

// Picks the grid's row whose field shows value, as a click on it does (the grid's current row);
// false when no row shows it.
inline bool PickGridRow(QTableView* grid, const QString& field, const QString& value)
{
    QAbstractItemModel* model = grid ? grid->model() : nullptr;
    const int column = model ? ViewColumnOfField(model, field) : -1;
    if (column < 0)
        return false;
    for (int row = 0; row < model->rowCount(); ++row)
        if (model->index(row, column).data(Qt::EditRole).toString() == value)
        {
            grid->setCurrentIndex(model->index(row, column));
            return true;
        }
    return false;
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

// The window binds a page to its tables when the page is first shown. A test that reads the editors
// or grids of any page shows each page once, as a user who visits them all, and goes back to the
// page it was on.
inline void VisitEveryPage(TfrmMain& window)
{
    const TPageId current = window.ActivePage();
    for (const TPageDef& def : PageIds::Pages())
        window.ShowPage(def.Id);
    window.ShowPage(current);
}
