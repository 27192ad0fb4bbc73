// The voices page of the main window (renaming a slot through its dialog, the recording state as an
// image), the mobile devices' delete buttons, the screen tip, the layout reset and the settings
// page's interface group, on the real window and data modules without a link; dialogs and boxes answered by the test.
#include "MainWindowLookup.h"
#include "MainWindowTestSupport.h"
#include "UiTestSupport.h"
#include "data/TdmMain.h"
#include "data/TdmVoiceCaptions.h"
#include "platform/TMemDataModel.h"
#include "ui/dialogs/TfrmVoiceCaptionDlg.h"
#include "ui/dialogs/TfrmVoiceParametersDlg.h"
#include "ui/frame/TMainScreentips.h"
#include "ui/frame/TfrmMain.h"
#include "ui/pages/TSettingsPage.h"
#include "ui/widgets/TVoiceStateDelegate.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace
{
class TMainWindowVoiceFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Parts = std::make_unique<TMainWindowParts>(4);
        TdmMain& dm = m_Parts->Main();
        dm.SetSetting("IS_WIFI_VERSION", false);
        dm.SetSetting("IS_PRO_VERSION", true);
        m_Parts->MakeWindow();
    }
    void TearDown() override { m_Parts.reset(); }

    TfrmMain& Window() { return m_Parts->Window(); }
    TMemData& Voices() { return m_Parts->Main().mdVoiceCaptions; }
    QTableView* Grid() { return GridNamed(Window(), "gtvVoiceCaptions"); }

    // The field's column in the grid.
    int Column(const char* field)
    {
        auto* model = qobject_cast<TMemDataModel*>(Grid()->model());
        return model ? model->ColumnOfField(field) : -1;
    }
    QString Caption(const QString& slot)
    {
        EXPECT_TRUE(Voices().Locate("NAME", slot));
        return Voices().FieldByName("CAPTION").AsString();
    }
    // actModify on the voices page (enabled as while connected); the dialog runs script.
    void Modify(const std::function<void(TfrmVoiceCaptionDlg&)>& script)
    {
        Window().ShowPage(TPageId::VoiceCaptions);
        TfrmBaseDlg::QueueModalScript([script](TfrmBaseDlg& d) { script(static_cast<TfrmVoiceCaptionDlg&>(d)); });
        QAction* modify = ActionNamed(Window(), "actModify");
        modify->setEnabled(true);
        modify->trigger();
        TfrmBaseDlg::ClearModalScripts();
    }
    // A click on the slot's caption in the grid makes it the grid's current row.
    void Press(int row)
    {
        QTableView* grid = Grid();
        const QModelIndex index = grid->model()->index(row, Column("CAPTION"));
        grid->scrollTo(index);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(index).center());
        ASSERT_EQ(grid->currentIndex().row(), row);
    }
    static void Type(TfrmVoiceCaptionDlg& d, const QString& text)
    {
        d.NameEdit()->selectAll();
        QTest::keyClick(d.NameEdit(), Qt::Key_Delete);
        QTest::keyClicks(d.NameEdit(), text);
    }

    std::unique_ptr<TMainWindowParts> m_Parts;
    std::vector<TShownMessage> shown;
};
} // namespace

// Modify on the voices page opens the caption dialog on the pressed slot: OK stores the caption as a
// modification, Escape and Mégse leave the slot as it was; a double click does what Modify does.
TEST_F(TMainWindowVoiceFixture, ASlotIsRenamedThroughItsDialog)
{
    ASSERT_EQ(Voices().RecordCount(), TdmVoiceCaptions::SlotCount);
    for (Voices().First(); !Voices().Eof(); Voices().Next())
    {
        // As read from the module.
        Voices().Edit();
        Voices().FieldByName("STATUS").SetAsInteger(ssNone);
        Voices().Post();
    }
    Window().ShowPage(TPageId::VoiceCaptions);
    ASSERT_NO_FATAL_FAILURE(Press(2));
    QString shownId;
    Modify([&](TfrmVoiceCaptionDlg& d) {
        shownId = d.IdEdit()->text();
        Type(d, "Kapu");
        QTest::mouseClick(d.OkButton(), Qt::LeftButton);
    });
    EXPECT_EQ(shownId, "3");
    EXPECT_FALSE(Voices().Editing());
    EXPECT_EQ(Caption("3"), "Kapu");
    EXPECT_EQ(Voices().FieldByName("STATUS").AsInteger(), ssModified);
    EXPECT_TRUE(Grid()->updatesEnabled());

    const std::pair<const char*, std::function<void(TfrmVoiceCaptionDlg&)>> leaves[] = {
        {"Escape", [](TfrmVoiceCaptionDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
        {"Mégse", [](TfrmVoiceCaptionDlg& d) { QTest::mouseClick(d.CloseButton(), Qt::LeftButton); }},
    };
    for (const auto& [name, leave] : leaves)
    {
        SCOPED_TRACE(name);
        ASSERT_NO_FATAL_FAILURE(Press(4));
        Modify([&leave = leave](TfrmVoiceCaptionDlg& d) {
            Type(d, "Elvetett");
            leave(d);
        });
        EXPECT_FALSE(Voices().Editing());
        EXPECT_EQ(Caption("5"), "Audio 5");
        EXPECT_EQ(Voices().FieldByName("STATUS").AsInteger(), ssNone);
        EXPECT_TRUE(Grid()->updatesEnabled());
    }

    // Double click on slot 7 while Modify is enabled; nothing while it is not.
    ActionNamed(Window(), "actModify")->setEnabled(true);
    int opened = 0;
    TfrmBaseDlg::QueueModalScript([&](TfrmBaseDlg& d) {
        ++opened;
        auto& dialog = static_cast<TfrmVoiceCaptionDlg&>(d);
        EXPECT_EQ(dialog.IdEdit()->text(), "7");
        Type(dialog, "Hatso");
        QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    });
    ASSERT_NO_FATAL_FAILURE(Press(6));
    const QPoint seventh = Grid()->visualRect(Grid()->currentIndex()).center();
    QTest::mouseDClick(Grid()->viewport(), Qt::LeftButton, {}, seventh);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(Caption("7"), "Hatso");
    ActionNamed(Window(), "actModify")->setEnabled(false);
    QTest::mouseDClick(Grid()->viewport(), Qt::LeftButton, {}, seventh);
    TfrmBaseDlg::ClearModalScripts();
    EXPECT_EQ(opened, 1);
}

// Modify, Delete voice and Upload work on the slot clicked in the grid, and keep to it when the
// table's cursor moves elsewhere afterwards (as the data module's reads and refreshes move it).
TEST_F(TMainWindowVoiceFixture, VoiceActionsWorkOnTheClickedSlot)
{
    const auto trigger = [this](const char* name) {
        QAction* action = ActionNamed(Window(), name);
        action->setEnabled(true);
        action->trigger();
        EXPECT_EQ(TfrmBaseDlg::QueuedModalScripts(), 0);
        TfrmBaseDlg::ClearModalScripts();
    };
    const struct
    {
        const char* action;
        const char* shows; // what the action shows for slot %1
        std::function<QString()> run;
    } cases[] = {
        {"actModify", "%1",
         [&] {
             QString id;
             TfrmBaseDlg::QueueModalScript([&id](TfrmBaseDlg& d) {
                 id = static_cast<TfrmVoiceCaptionDlg&>(d).IdEdit()->text();
                 QTest::keyClick(&d, Qt::Key_Escape);
             });
             trigger("actModify");
             return id;
         }},
        {"actDeleteVoice", "Biztosan törli a modulból a Audio %1 hangot?",
         [&] {
             shown.clear();
             TMessageDialogFixture::QueueRecordAndAnswer(shown, mrNo);
             trigger("actDeleteVoice");
             return shown.size() == 1 ? shown[0].text : QString();
         }},
        {"actVoiceUpload", "%1",
         [&] {
             int slot = 0;
             TfrmBaseDlg::QueueModalScript([&slot](TfrmBaseDlg& d) {
                 slot = static_cast<TfrmVoiceParametersDlg&>(d).VoiceIndex();
                 QTest::keyClick(&d, Qt::Key_Escape);
             });
             trigger("actVoiceUpload");
             return QString::number(slot);
         }},
    };
    Window().ShowPage(TPageId::VoiceCaptions);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.action);
        const QString expected = QString::fromUtf8(c.shows).arg("6");
        ASSERT_TRUE(Voices().Locate("NAME", "1"));
        ASSERT_NO_FATAL_FAILURE(Press(5));
        EXPECT_EQ(c.run(), expected);
        ASSERT_TRUE(Voices().Locate("NAME", "3"));
        EXPECT_EQ(c.run(), expected);
        EXPECT_FALSE(Voices().Editing());
        EXPECT_EQ(Caption("6"), "Audio 6");
    }
}

// The state column shows an image and no text; the value stays in the model.
TEST_F(TMainWindowVoiceFixture, RecordingStateShowsAsAnImage)
{
    TMemData& t = Voices();
    ASSERT_TRUE(t.Locate("NAME", "2"));
    t.Edit();
    t.FieldByName("ST").SetAsString("1");
    t.Post();
    ASSERT_TRUE(t.Locate("NAME", "3"));
    t.Edit();
    t.FieldByName("ST").SetAsString("0");
    t.Post();
    const int st = Column("ST");
    const int caption = Column("CAPTION");
    ASSERT_GE(st, 0);
    ASSERT_GE(caption, 0);
    auto* delegate = qobject_cast<TVoiceStateDelegate*>(Grid()->itemDelegate());
    ASSERT_NE(delegate, nullptr);
    const QIcon recorded = delegate->StateIcon("1");
    const QIcon empty = delegate->StateIcon("0");
    EXPECT_NE(recorded.cacheKey(), empty.cacheKey());
    const struct
    {
        int row;
        const char* value;
        bool recorded;
    } cases[] = {{1, "1", true}, {2, "0", false}, {3, "", false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.row);
        const QModelIndex index = Grid()->model()->index(c.row, st);
        EXPECT_EQ(index.data(Qt::DisplayRole).toString(), c.value);
        const QStyleOptionViewItem option = delegate->CellOption(index);
        EXPECT_TRUE(option.text.isEmpty());
        ASSERT_FALSE(option.icon.isNull());
        EXPECT_EQ(option.icon.cacheKey(), (c.recorded ? recorded : empty).cacheKey());
    }
    const QStyleOptionViewItem text = delegate->CellOption(Grid()->model()->index(1, caption));
    EXPECT_EQ(text.text, "Audio 2");
    EXPECT_TRUE(text.icon.isNull());
}

// A mobile-device slot with a device name asks before it is cleared; an empty slot ignores its button.
TEST_F(TMainWindowVoiceFixture, MobileDeviceDeleteButtons)
{
    TMemData& p = m_Parts->Main().mdModuleProperties;
    ASSERT_TRUE(p.Active());
    ASSERT_FALSE(p.IsEmpty());
    const auto set = [&p](int slot, const QString& name) {
        if (!p.Editing())
            p.Edit();
        p.FieldByName(QString("APPID%1:CFG.HWNAME").arg(slot)).SetAsString(name);
        p.FieldByName(QString("APPID%1:CFG.NAME").arg(slot)).SetAsString(name.isEmpty() ? "" : "Telefon");
        p.Post();
    };
    const auto hwname = [&p](int slot) { return p.FieldByName(QString("APPID%1:CFG.HWNAME").arg(slot)).AsString(); };
    const struct
    {
        int slot;
        const char* name;
        int answer;
        size_t questions;
        const char* after;
    } cases[] = {
        {1, "Pixel", mrYes, 1, ""},
        {2, "iPhone", mrNo, 1, "iPhone"},
        {3, "", mrYes, 0, ""},
        {4, "Galaxy", mrYes, 1, ""},
    };
    Window().ShowPage(TPageId::Appids);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.slot);
        set(c.slot, c.name);
        shown.clear();
        TMessageDialogFixture::QueueRecordAndAnswer(shown, c.answer);
        auto* button = Window().findChild<QPushButton*>(QString("btnDeleteAppid%1").arg(c.slot));
        ASSERT_NE(button, nullptr);
        button->click();
        TfrmBaseDlg::ClearModalScripts();
        ASSERT_EQ(shown.size(), c.questions);
        if (c.questions)
        {
            EXPECT_EQ(shown[0].type, mtQuestion);
            EXPECT_EQ(shown[0].text, "Biztosan törli az APPID-et?");
        }
        if (p.Editing())
            p.Post();
        EXPECT_EQ(hwname(c.slot), c.after);
    }
}

// The connection page's button shows the connection modes' tip in an information box, every line
// as written; a warning box when asked; nothing for an object that is no action or has no tip.
TEST_F(TMainWindowVoiceFixture, ScreenTipShowsTheTipOfTheAction)
{
    const QString expected =
        "Kapcsolódási mód\r\n\r\n"
        "Válassza az \"USB\" gombot ha a modul a számítógéphez van csatlakoztatva USB kábelen keresztül.\r\n"
        "Válassza a \"YUX\" gombot, ha a modul az alábbi szerverek/vevőegységek közül bármelyikre YUX "
        "protokollon keresztül csatlakozik:\r\n"
        "- QOR.Next (centrál) szerver;\r\n"
        "- VORNMon vevőegység;\r\n"
        "- YUX-QOR szerver;\r\n"
        "- YUX BASE vagy YUX PRO szerver.\r\n"
        "Válassza a \"Vornmon\" gombot, ha a modul az alábbi szerverek/vevőegységek közül bármelyikre "
        "VORNMon protokollon keresztül csatlakozik:\r\n"
        "- QOR.Next (centrál) szerver;\r\n"
        "- VORNMon vevőegység.\r\n"
        "Válassza a \"V.O.R.N. API\" gombot, ha a modul a felhőre csatlakozik.\r\n"
        "Válassza a \"Direkt IP\" gombot, ha a modult közvetlenül, az IP-címén éri el.\r\n"
        "Amennyiben a modul több csatornán is csatlakoztatva van, úgy a fentiek közül választhatja bármelyik "
        "lehetőséget, amelyiken a modul elérhető.";
    EXPECT_EQ(MainScreentips::Text("actConnectionModesTip"), expected);

    Window().ShowPage(TPageId::ConnectionParameters);
    TMessageDialogFixture::QueueRecordAndAnswer(shown, mrOk);
    auto* button = Window().findChild<QPushButton*>("cxButton1");
    ASSERT_NE(button, nullptr);
    button->click();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].type, mtInformation);

    TMessageDialogFixture::QueueRecordAndAnswer(shown, mrOk);
    MainScreentips::Show(&Window(), ActionNamed(Window(), "actConnectionModesTip"), true);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].type, mtWarning);

    // Neither an action without a tip nor another object shows anything (the queued answer stays).
    TMessageDialogFixture::QueueRecordAndAnswer(shown, mrOk);
    MainScreentips::Show(&Window(), ActionNamed(Window(), "actRead"), false);
    MainScreentips::Show(&Window(), button, false);
    MainScreentips::Show(&Window(), nullptr, true);
    TfrmBaseDlg::ClearModalScripts();
    EXPECT_EQ(shown.size(), 2u);
}

// Reset layout asks first: No keeps the settings; Yes keeps no layout at the close, puts the default
// skin back and says to start the program again.
TEST_F(TMainWindowVoiceFixture, ResetLayoutAsksThenDropsTheLayout)
{
    TdmMain& dm = m_Parts->Main();
    dm.SetSetting("SAVE_LAYOUT", true);
    dm.SetSetting("SKIN_NAME", QStringLiteral("Fusion"));
    Window().ShowPage(TPageId::Settings);
    QAction* reset = ActionNamed(Window(), "actResetLayout");
    ASSERT_TRUE(reset->isEnabled());
    TMessageDialogFixture::QueueRecordAndAnswer(shown, mrNo);
    reset->trigger();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].type, mtQuestion);
    EXPECT_EQ(shown[0].text, "Biztosan visszaállítja az alapértelmezett nézetet?");
    EXPECT_TRUE(dm.Setting("SAVE_LAYOUT").AsBoolean());
    EXPECT_EQ(dm.Setting("SKIN_NAME").AsString(), "Fusion");

    TMessageDialogFixture::QueueRecordAndAnswer(shown, mrYes);
    TMessageDialogFixture::QueueRecordAndAnswer(shown, mrOk);
    reset->trigger();
    TfrmBaseDlg::ClearModalScripts();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[2].type, mtInformation);
    EXPECT_EQ(shown[2].text, "Kérem indítsa újra a programot!");
    EXPECT_FALSE(dm.Setting("SAVE_LAYOUT").AsBoolean());
    EXPECT_EQ(dm.Setting("SKIN_NAME").AsString(), "DevExpressStyle");
}

// The settings page's interface group: its caption folds and unfolds it while its expand button
// shows, and does nothing without one.
TEST_F(TMainWindowVoiceFixture, InterfaceGroupCaptionTogglesTheGroup)
{
    auto* group = Window().findChild<QWidget*>("lgUiSettings");
    ASSERT_NE(group, nullptr);
    auto* content = group->findChild<QWidget*>("lgUiSettingsContent");
    auto* caption = group->findChild<QToolButton*>("lgUiSettingsCaption");
    auto* expand = group->findChild<QToolButton*>("lgUiSettingsExpandButton");
    ASSERT_TRUE(content && caption && expand);
    EXPECT_EQ(caption->text(), "Felület");
    EXPECT_NE(content->findChild<QWidget*>("lidbcbbSkinName"), nullptr);
    EXPECT_FALSE(content->isHidden());
    caption->click();
    EXPECT_TRUE(content->isHidden());
    caption->click();
    EXPECT_FALSE(content->isHidden());
    expand->click();
    EXPECT_TRUE(content->isHidden());
    expand->click();
    expand->hide();
    caption->click();
    EXPECT_FALSE(content->isHidden());
    Window().MainPages().Settings()->lgUiSettingsCaptionClick();
    EXPECT_FALSE(content->isHidden()) << "the caption folds nothing while the button is hidden";
}
