// The main window keeps painting while a box, a dialog or the progress window is open over it,
// offscreen: told to paint, its page (a list page's grid among them) is drawn again at once, so
// what a window closed over it uncovers is drawn anew.

#include "ConnectedWindowTestSupport.h"
#include "EventCounter.h"
#include "MainWindowLookup.h"
#include "ui/dialogs/TfrmBase.h"
#include "ui/dialogs/TfrmMessageDlg.h"

#include <QAbstractItemView>
#include <QAction>
#include <QEvent>
#include <QList>
#include <QObject>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace
{
// What lies in the middle of the window's page, at the page's top left corner and in the middle of
// each of its grids is drawn again when it is told to.
testing::AssertionResult Repaints(TfrmMain& window)
{
    if (!window.updatesEnabled())
        return testing::AssertionFailure() << "the window does not paint";
    QList<QWidget*> targets;
    QWidget* area = window.centralWidget();
    for (const QPoint at : {area->rect().center(), QPoint(4, 4)})
        targets << window.childAt(area->mapTo(&window, at));
    for (const QAbstractItemView* grid : window.Pages()->currentWidget()->findChildren<QAbstractItemView*>())
        if (grid->isVisible())
            targets << window.childAt(grid->viewport()->mapTo(&window, grid->viewport()->rect().center()));
    for (QWidget* target : std::as_const(targets))
    {
        if (!target)
            continue;
        TEventCounter counter(QEvent::Paint);
        target->installEventFilter(&counter);
        target->update();
        const bool painted = QTest::qWaitFor([&] { return counter.Count > 0; }, 3000);
        target->removeEventFilter(&counter);
        if (!painted)
            return testing::AssertionFailure()
                   << target->metaObject()->className() << " " << target->objectName().toStdString() << " of "
                   << target->parentWidget()->objectName().toStdString() << " was not painted again";
    }
    return testing::AssertionSuccess();
}

// A box of the program's kind over the window (a box of its own: the fixture's watch closes the
// program's box while no test waits for it).
void ShowBox(TfrmMain& window)
{
    TfrmMessageDlg box(&window);
    box.ShowInformation(&window, QStringLiteral("Information"));
}

class TMainWindowPainting : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Window = std::make_unique<TConnectedMainWindow>();
        ASSERT_NO_FATAL_FAILURE(m_Window->ConnectAndRead());
    }
    void TearDown() override
    {
        if (m_Window)
        {
            EXPECT_TRUE(m_Window->UnexpectedBoxes().isEmpty()) << m_Window->UnexpectedBoxes().join(" | ").toStdString();
        }
        m_Window.reset();
    }

    TfrmMain& Window() { return m_Window->Window(); }

    std::unique_ptr<TConnectedMainWindow> m_Window;
};

// A box, and a list page's dialog with the page's grid under it: inside each, the window paints.
TEST_F(TMainWindowPainting, ItPaintsUnderABoxAndADialog)
{
    struct TCase
    {
        const char* name;
        TPageId page;
        std::function<void(TfrmMain&)> open;
    };
    const TCase cases[] = {
        {"box", TPageId::Channels, ShowBox},
        {"input event dialog", TPageId::InEvents,
         [](TfrmMain& window) { ActionNamed(window, "actAppend")->trigger(); }},
        {"service event dialog", TPageId::ServiceEvents,
         [](TfrmMain& window) {
             ASSERT_TRUE(PickGridRow(GridNamed(window, "gtvServiceEvents"), "NAME",
                                     dmServiceEvents->mdServiceEvents.FieldByName("NAME").AsString()));
             ActionNamed(window, "actModify")->trigger();
         }},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Window().ShowPage(c.page);
        testing::AssertionResult painted = testing::AssertionFailure() << "nothing opened";
        TfrmBaseDlg::QueueModalScript([&](TfrmBaseDlg& shown) {
            painted = Repaints(Window());
            shown.CloseButton()->click();
        });
        c.open(Window());
        EXPECT_EQ(TfrmBaseDlg::QueuedModalScripts(), 0);
        TfrmBaseDlg::ClearModalScripts();
        EXPECT_TRUE(painted);
        EXPECT_TRUE(Repaints(Window())) << "after the close";
    }
}

// The progress window of a read: the window paints while it is up.
TEST_F(TMainWindowPainting, ItPaintsUnderTheProgressWindow)
{
    using namespace std::chrono_literals;
    m_Window->SlowRequests("EVSCH::", 1500ms);
    Window().ShowPage(TPageId::Channels);
    ActionNamed(Window(), "actRead")->trigger();
    ASSERT_TRUE(TConnectedMainWindow::WaitFor([] { return frmProgressbarDlg->isVisible(); }));
    EXPECT_TRUE(Repaints(Window()));
    m_Window->SlowRequests(QString());
    EXPECT_TRUE(TConnectedMainWindow::WaitFor([&] { return m_Window->Idle(); }));
    EXPECT_TRUE(Repaints(Window()));
}

// A window lock held into the event loop (a box shown during a rebuild) lets the window paint again.
TEST_F(TMainWindowPainting, ALockHeldIntoTheEventLoopLetsTheWindowPaint)
{
    constexpr std::uint8_t token = 77;
    Window().LockWindow(token);
    EXPECT_FALSE(Window().updatesEnabled());
    testing::AssertionResult painted = testing::AssertionFailure() << "no box";
    TfrmBaseDlg::QueueModalScript([&](TfrmBaseDlg& box) {
        painted = Repaints(Window());
        box.done(mrOk);
    });
    ShowBox(Window());
    EXPECT_TRUE(painted);
    EXPECT_EQ(Window().Locker(), token);
    Window().UnlockWindow(token);
    EXPECT_TRUE(Window().updatesEnabled());
}
} // namespace
