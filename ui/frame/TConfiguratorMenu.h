#pragma once

#include <QList>
#include <QObject>

class QAction;
class QActionGroup;
class QMenu;
class QToolBar;
class QToolButton;
class QWidget;
class TMainActions;
class TMainWindowModes;
namespace MainCaptions
{
class TCaptionBindings;
}

// The offline configurator, which prepares a model's tables without a module on the line: the model
// chosen in its menu bppmConfigurator (one of the eight checkable entries bbQuarl4_*) becomes the
// connection manager's module type and input count and the main data module's edition and variant;
// the module tables are built anew, after a question. The large button (actConfigurator) repeats
// the last choice; its arrow opens the menu.
class TConfiguratorMenu : public QObject
{
public:
    // The menu is the window's child; bar holds the configurator's button. Each entry is bound to
    // its caption in captions as it is made.
    TConfiguratorMenu(TMainWindowModes& window, const TMainActions& actions, QToolBar* bar,
                      MainCaptions::TCaptionBindings& captions, QWidget* parent);

    QToolButton* Button() const;
    // The model entries, in the menu's order.
    const QList<QAction*>& Entries() const { return m_Entries; }
    // Configures the chosen model (the first before any choice).
    void actConfiguratorExecute();

private:
    TMainWindowModes& m_Window;
    const TMainActions& m_Actions;
    QToolBar* m_Bar;
    QMenu* m_Menu;
    QActionGroup* agConfigurator;
    QList<QAction*> m_Entries;
};
