// The main window's navigation: each of the twenty navigation actions shows its page and marks its
// item alone; a pending refused entry keeps every page but the mobile devices and the status in
// front; the pages a module's edition hides fall back to the connection page; and, against the
// simulated module after a read, every page is visited from the navigation panel.

#include "ConnectedWindowTestSupport.h"
#include "MainWindowLookup.h"
#include "MainWindowTestSupport.h"
#include "UiTestSupport.h"
#include "platform/TLanguageManager.h"
#include "support/QtPrinters.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
// The navigation actions in the panel's order; each shows the page "ts…" and its item "nbi…" of the
// same name.
const char* const NavigationNames[] = {
    "ConnectionParameters",
    "ModuleManager",
    "Servers",
    "GeneralSettings",
    "Appids",
    "Channels",
    "Shemas",
    "Inputs",
    "InEvents",
    "ServiceEvents",
    "UevCfg",
    "IpCam",
    "VoiceCaptions",
    "AdminPermissions",
    "AdvancedOptions",
    "ModuleStatus",
    "Events",
    "DebugLog",
    "Settings",
    "About",
};

// The items of the navigation panel, by name.
QList<QTreeWidgetItem*> NavigationItems(QTreeWidget* tree)
{
    QList<QTreeWidgetItem*> items;
    for (int group = 0; group < tree->topLevelItemCount(); ++group)
        for (int child = 0; child < tree->topLevelItem(group)->childCount(); ++child)
            items << tree->topLevelItem(group)->child(child);
    return items;
}

// The names of the items carrying the mark of the page in front.
QStringList MarkedItems(TfrmMain& window)
{
    QStringList marked;
    for (QTreeWidgetItem* item : NavigationItems(window.Navigation()))
        if (item->isSelected() || item->font(0).underline())
            marked << item->data(0, Qt::UserRole).toString();
    return marked;
}

// The main window of a PRO modem module of four inputs with no link, shown and active.
class TMainNavigationTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Parts = std::make_unique<TMainWindowParts>(4);
        TdmMain& dm = m_Parts->Main();
        dm.SetSetting("IS_WIFI_VERSION", false);
        dm.SetSetting("IS_PRO_VERSION", true);
        m_Parts->MakeWindow();
        Window().Modes().SetActionsVisibilities();
        Window().show();
        Activate();
    }
    void TearDown() override { m_Parts.reset(); }

    TfrmMain& Window() { return m_Parts->Window(); }

    void Activate()
    {
        if (QApplication::activeWindow() == &Window())
            return;
        QApplication::setActiveWindow(&Window());
        ASSERT_TRUE(QTest::qWaitFor([this] { return QApplication::activeWindow() == &Window(); }));
    }

    std::unique_ptr<TMainWindowParts> m_Parts;
    std::vector<TShownMessage> m_Shown;
};

// Every navigation action, and a click on its item, shows its page; exactly its item is marked.
TEST_F(TMainNavigationTest, EachActionShowsItsPageAndMarksItsItemAlone)
{
    ASSERT_EQ(NavigationItems(Window().Navigation()).size(), 20);
    ASSERT_EQ(Window().Pages()->count(), 20);
    // Started from the last page, so that each step changes the page.
    ActionNamed(Window(), "actAbout")->trigger();
    for (const char* name : NavigationNames)
    {
        const QString page = QString("ts") + name;
        const QString item = QString("nbi") + name;
        QAction* action = ActionNamed(Window(), QString("act") + name);
        ASSERT_NE(action, nullptr) << name;
        ASSERT_TRUE(action->isVisible()) << name;
        action->trigger();
        EXPECT_EQ(PageIds::Name(Window().ActivePage()), page) << name;
        EXPECT_EQ(Window().Pages()->currentWidget()->objectName(), page) << name;
        EXPECT_EQ(MarkedItems(Window()).join(','), item) << name;
    }
    // The panel's items run the same actions.
    for (QTreeWidgetItem* item : NavigationItems(Window().Navigation()))
    {
        Window().ShowPage(TPageId::About);
        emit Window().Navigation()->itemClicked(item, 0);
        const QString name = item->data(0, Qt::UserRole).toString().mid(3);
        EXPECT_EQ(PageIds::Name(Window().ActivePage()), "ts" + name);
        EXPECT_EQ(MarkedItems(Window()).join(','), "nbi" + name);
    }
    EXPECT_TRUE(m_Shown.empty());
}

// With a refused entry pending in a page's editor, only the mobile devices and the status switch the
// page; every other navigation action leaves the page in front and its mark as they were.
TEST_F(TMainNavigationTest, PendingRefusedEntryKeepsThePageButForMobileDevicesAndStatus)
{
    TMemData& p = dmMain->mdModuleProperties;
    ASSERT_FALSE(p.IsEmpty());
    p.Edit();
    p.FieldByName("GPRS:APN1.PIN.DISPLAY").SetValue("1111");
    p.Post();
    // Every box (the refusal's, each time the entry is checked) is recorded and closed.
    QStringList told;
    QTimer boxes;
    boxes.setInterval(10);
    QObject::connect(&boxes, &QTimer::timeout, [&told] {
        if (frmMessageDlg->isVisible())
        {
            told << frmMessageDlg->MessageText();
            frmMessageDlg->done(mrOk);
        }
    });
    boxes.start();
    for (const char* name : NavigationNames)
    {
        if (QString(name) == "GeneralSettings")
            continue;
        Window().ShowPage(TPageId::GeneralSettings);
        ASSERT_NO_FATAL_FAILURE(Activate());
        auto* pin = Window().findChild<QLineEdit*>("dbmeSimPin");
        ASSERT_NE(pin, nullptr);
        pin->setFocus();
        pin->selectAll();
        QTest::keyClick(pin, Qt::Key_Delete);
        QTest::keyClicks(pin, "123");
        ASSERT_EQ(Window().focusWidget(), pin);
        told.clear();
        ActionNamed(Window(), QString("act") + name)->trigger();
        const bool switches = QString(name) == "Appids" || QString(name) == "ModuleStatus";
        const QString expected = switches ? QString("ts") + name : QString("tsGeneralSettings");
        EXPECT_EQ(PageIds::Name(Window().ActivePage()), expected) << name;
        EXPECT_EQ(MarkedItems(Window()).join(','), "nbi" + expected.mid(2)) << name;
        if (!switches)
        {
            ASSERT_EQ(told.size(), 1) << name << ": " << told.join(" | ").toStdString();
            EXPECT_EQ(told[0], LangText("InvalidPin")) << name;
        }
        EXPECT_EQ(p.FieldByName("GPRS:APN1.PIN.DISPLAY").AsString(), "1111") << name;
    }
}

// A page the module's edition hides falls back to the connection page, which then carries the mark:
// the voice and SMS-command pages for a Wi-Fi module, the cameras and mobile devices for a non-PRO one.
TEST_F(TMainNavigationTest, HiddenPagesFallBackToTheConnectionPage)
{
    struct TCase
    {
        const char* page;
        bool wifi;
        bool pro;
        const char* shown;
    };
    for (const TCase& c :
         {TCase{"UevCfg", true, true, "ConnectionParameters"},
          TCase{"VoiceCaptions", true, true, "ConnectionParameters"},
          TCase{"IpCam", false, false, "ConnectionParameters"}, TCase{"Appids", true, false, "ConnectionParameters"},
          TCase{"IpCam", true, true, "IpCam"}, TCase{"UevCfg", false, false, "UevCfg"}})
    {
        dmMain->SetSetting("IS_WIFI_VERSION", false);
        dmMain->SetSetting("IS_PRO_VERSION", true);
        Window().Modes().SetActionsVisibilities();
        ActionNamed(Window(), QString("act") + c.page)->trigger();
        ASSERT_EQ(PageIds::Name(Window().ActivePage()), QString("ts") + c.page);
        dmMain->SetSetting("IS_WIFI_VERSION", c.wifi);
        dmMain->SetSetting("IS_PRO_VERSION", c.pro);
        Window().Modes().SetActionsVisibilities();
        EXPECT_EQ(PageIds::Name(Window().ActivePage()), QString("ts") + c.shown) << c.page << c.wifi << c.pro;
        EXPECT_EQ(MarkedItems(Window()).join(','), QString("nbi") + c.shown) << c.page << c.wifi << c.pro;
        EXPECT_EQ(ActionNamed(Window(), QString("act") + c.page)->isVisible(), QString(c.shown) == c.page) << c.page;
    }
}

// Connected to the simulated module after a read, every page the module shows is visited from the
// navigation panel as a user clicks it: the page comes to the front, its item is marked alone, and
// no box opens.
TEST(TMainNavigationConnected, EveryPageIsVisitedAfterARead)
{
    TConnectedMainWindow connected;
    ASSERT_NO_FATAL_FAILURE(connected.ConnectAndRead());
    TfrmMain& w = connected.Window();
    QTreeWidget* tree = w.Navigation();
    int visited = 0;
    for (QTreeWidgetItem* item : NavigationItems(tree))
    {
        const QString name = item->data(0, Qt::UserRole).toString().mid(3);
        if (item->isHidden())
            continue;
        tree->scrollToItem(item);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
        EXPECT_TRUE(QTest::qWaitFor([&] { return PageIds::Name(w.ActivePage()) == "ts" + name; }))
            << name.toStdString();
        EXPECT_EQ(MarkedItems(w).join(','), "nbi" + name);
        EXPECT_TRUE(w.Pages()->currentWidget()->isVisible()) << name.toStdString();
        ++visited;
    }
    // A PRO modem module shows all twenty.
    EXPECT_EQ(visited, 20);
    EXPECT_TRUE(connected.UnexpectedBoxes().isEmpty()) << connected.UnexpectedBoxes().join(" | ").toStdString();
    EXPECT_TRUE(w.isEnabled());
    EXPECT_TRUE(connected.Manager().Connected());
}
} // namespace
