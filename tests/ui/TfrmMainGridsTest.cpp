#include "DialogTestSupport.h"
#include "EventDlgTestSupport.h"
#include "MainWindowLookup.h"
#include "MainWindowTestSupport.h"
#include "UiTestSupport.h"
#include "connection/TConnectionManager.h"
#include "data/TdmAdminPermissions.h"
#include "data/TdmGsmOperators.h"
#include "data/TdmInEvents.h"
#include "data/TdmInputs.h"
#include "data/TdmMain.h"
#include "data/TdmServiceEvents.h"
#include "data/TdmShemas.h"
#include "data/TdmStatus.h"
#include "data/TdmUevCfg.h"
#include "data/TdmWifi.h"
#include "platform/TLanguageManager.h"
#include "platform/TSourceTable.h"
#include "support/FastTimings.h"
#include "ui/dialogs/TfrmEventDlgBase.h"
#include "ui/dialogs/TfrmServiceEventDlg.h"
#include "ui/frame/TfrmMain.h"
#include "ui/widgets/TFieldBinding.h"

#include <QAction>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace
{
// The main window over the data modules in start-up's order (a PRO modem module of four inputs, no
// link); dialogs and boxes are answered by the test.
class TMainWindowGridsFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Parts = std::make_unique<TMainWindowParts>(4);
        TdmMain& dm = m_Parts->Main();
        dm.SetSetting("UID_NEW", "0123456789");
        dm.SetSetting("IS_WIFI_VERSION", false);
        dm.SetSetting("IS_PRO_VERSION", true);
        dm.Localize();
        m_Parts->MakeWindow();
    }
    void TearDown() override { m_Parts.reset(); }

    TfrmMain& Window() { return m_Parts->Window(); }

    // The grid action on page, as its toolbar button runs it (whether the button is enabled is the
    // connection's business, not the page's).
    void Run(const char* page, const char* action)
    {
        Window().ShowPage(PageIdOf(page));
        QAction* act = ActionNamed(Window(), action);
        act->setEnabled(true);
        act->trigger();
    }

    // The row of grid whose field shows value is picked, as a click on it does.
    void Pick(const char* grid, const char* field, const QString& value)
    {
        ASSERT_TRUE(PickGridRow(GridNamed(Window(), grid), field, value)) << grid << " " << value.toStdString();
    }

    // Whatever dialog opens next runs script; a box is recorded in shown and answered with answer.
    void Queue(const std::function<void(TfrmBaseDlg&)>& script) { TfrmBaseDlg::QueueModalScript(script); }
    void Answer(int answer) { TMessageDialogFixture::QueueRecordAndAnswer(shown, answer); }

    // A row as the module sent it (status 0).
    static void AddRow(TMemData& table, const std::function<void()>& append,
                       const QList<std::pair<QString, QVariant>>& values)
    {
        append();
        for (const auto& [field, value] : values)
            table.FieldByName(field).SetValue(value);
        table.FieldByName("STATUS").SetValue(0);
        table.Post();
    }
    static void AddShema(const QString& name)
    {
        AddRow(dmShemas->mdShemas, [] { dmShemas->AppendShema(); }, {{"NAME", name}});
    }
    static void AddUevCfg(const QString& name, const QString& command, const QString& shema = QString())
    {
        AddRow(dmUevCfg->mdUevCfg, [] { dmUevCfg->AppendUevCfg(); },
               {{"NAME", name}, {"CMD", command}, {"SNAME", shema}});
    }

    // Every row of table (deleted ones too, as the writer sees them): "STATUS|field".
    static QStringList Rows(TMemData& table, const char* field)
    {
        QStringList rows;
        for (int row = 0; row < table.RecordCount(); ++row)
            rows << table.ViewText(row, table.FieldByName("STATUS").Index()) + "|" +
                        table.ViewText(row, table.FieldByName(field).Index());
        return rows;
    }

    // Typed into an event dialog's editor as a user does, then left.
    static void TypeEvent(TfrmBaseDlg& dialog, const QString& editor, const QString& text)
    {
        DlgTest::TypeEvent(dialog, editor, text);
    }
    static void OkEvent(TfrmBaseDlg& dialog)
    {
        QTest::mouseClick(static_cast<TfrmEventDlgBase&>(dialog).OkButton(), Qt::LeftButton);
    }
    static void Close(TfrmBaseDlg& dialog) { QTest::mouseClick(dialog.CloseButton(), Qt::LeftButton); }

    std::unique_ptr<TMainWindowParts> m_Parts;
    std::vector<TShownMessage> shown;
};

// New, clone, modify and delete of a template through its dialog; each cancelled one changes nothing.
TEST_F(TMainWindowGridsFixture, TemplatesAreEditedThroughTheirDialog)
{
    TMemData& t = dmShemas->mdShemas;
    const QStringList before = Rows(t, "NAME");
    QStringList opened;
    Queue([&](TfrmBaseDlg& d) {
        opened << d.objectName() + " " + QString::number(d.EditState());
        Close(d);
    });
    Run("tsShemas", "actAppend");
    EXPECT_EQ(Rows(t, "NAME"), before);
    EXPECT_FALSE(t.Editing());
    EXPECT_TRUE(GridNamed(Window(), "gtvShemas")->updatesEnabled());

    Queue([](TfrmBaseDlg& d) {
        DlgTest::Type(d, "dbmeName", "Night");
        DlgTest::ClickOk(d);
    });
    Run("tsShemas", "actAppend");
    EXPECT_EQ(Rows(t, "NAME"), before + QStringList{"1|Night"});

    Pick("gtvShemas", "NAME", "Night");
    Queue([](TfrmBaseDlg& d) {
        DlgTest::Type(d, "dbmeName", "Weekend");
        DlgTest::ClickOk(d);
    });
    Run("tsShemas", "actClone");
    EXPECT_EQ(Rows(t, "NAME").filter("|Weekend").size(), 1) << Rows(t, "NAME").join(',').toStdString();
    EXPECT_EQ(t.RecordCount(), before.size() + 2);

    Pick("gtvShemas", "NAME", "Night");
    Queue([&](TfrmBaseDlg& d) {
        opened << d.objectName() + " " + QString::number(d.EditState());
        DlgTest::ClickOk(d);
    });
    Run("tsShemas", "actModify");
    EXPECT_EQ(opened, (QStringList{QString("frmShemaDlg %1").arg(esAppend), QString("frmShemaDlg %1").arg(esModify)}));

    Pick("gtvShemas", "NAME", "Night");
    Answer(mrNo);
    Run("tsShemas", "actDelete");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Biztosan törli a sémát?\nNight");
    EXPECT_TRUE(Rows(t, "NAME").contains("1|Night"));
    Pick("gtvShemas", "NAME", "Night");
    Answer(mrYes);
    Run("tsShemas", "actDelete");
    EXPECT_FALSE(Rows(t, "NAME").contains("1|Night")) << Rows(t, "NAME").join(',').toStdString();
    EXPECT_EQ(TfrmBaseDlg::QueuedModalScripts(), 0);
}

// New and clone are refused with the warning once ten or more templates are held (a module or an
// archive can bring eleven); below ten the dialog opens.
TEST_F(TMainWindowGridsFixture, TemplateLimitRefusesAtTenOrMore)
{
    for (int count : {9, 10, 11})
    {
        while (dmMain->GetMemdataRecordCount(dmShemas->mdShemas) < count)
            AddShema("T" + QString::number(dmShemas->mdShemas.RecordCount()));
        for (const char* action : {"actAppend", "actClone"})
        {
            shown.clear();
            bool opened = false;
            if (count < 10)
                Queue([&](TfrmBaseDlg& d) {
                    opened = true;
                    Close(d);
                });
            else
                Answer(mrOk);
            // The template cloned: the first one.
            QTableView* grid = GridNamed(Window(), "gtvShemas");
            grid->setCurrentIndex(grid->model()->index(0, 0));
            Run("tsShemas", action);
            if (count < 10)
            {
                EXPECT_TRUE(opened) << count << " " << action;
                TfrmBaseDlg::ClearModalScripts();
            }
            else
            {
                EXPECT_FALSE(opened) << count << " " << action;
                ASSERT_EQ(shown.size(), 1u) << count << " " << action;
                EXPECT_EQ(shown[0].type, mtWarning);
                EXPECT_EQ(shown[0].text, LangText("ShemaMaxCount"));
                TfrmBaseDlg::ClearModalScripts();
            }
            EXPECT_EQ(dmMain->GetMemdataRecordCount(dmShemas->mdShemas), count);
        }
    }
}

// "DEFAULT" and a template an SMS command uses are refused with an error before any question.
TEST_F(TMainWindowGridsFixture, DefaultAndUsedTemplatesAreRefusedBeforeTheQuestion)
{
    TMemData& t = dmShemas->mdShemas;
    if (!t.Locate("NAME", "DEFAULT"))
        AddShema("DEFAULT");
    AddShema("Night");
    AddUevCfg("Arm", "ARMX", "Night");
    struct TCase
    {
        const char* name;
        const char* error;
    };
    for (const TCase& c :
         {TCase{"DEFAULT", "A DEFAULT séma nem törölhető!"}, TCase{"Night", "Használatban lévő séma nem törölhető!"}})
    {
        shown.clear();
        Pick("gtvShemas", "NAME", c.name);
        Answer(mrOk);
        Answer(mrYes);
        Run("tsShemas", "actDelete");
        ASSERT_EQ(shown.size(), 1u) << c.name;
        EXPECT_EQ(shown[0].type, mtError);
        EXPECT_EQ(shown[0].text, c.error);
        EXPECT_EQ(TfrmBaseDlg::QueuedModalScripts(), 1);
        TfrmBaseDlg::ClearModalScripts();
        EXPECT_TRUE(t.Locate("NAME", c.name));
        EXPECT_NE(t.FieldByName("STATUS").AsInteger(), 3);
    }
}

// New, clone, modify and delete of an SMS command through its dialog; a cancel changes nothing.
TEST_F(TMainWindowGridsFixture, SmsCommandsAreEditedThroughTheirDialog)
{
    TMemData& t = dmUevCfg->mdUevCfg;
    AddUevCfg("Arm", "ARMX");
    const QStringList before = Rows(t, "CMD");
    Queue([](TfrmBaseDlg& d) {
        TypeEvent(d, "dbmeName", "Cancelled");
        Close(d);
    });
    Run("tsUevCfg", "actAppend");
    EXPECT_EQ(Rows(t, "CMD"), before);
    EXPECT_FALSE(t.Editing());

    Queue([](TfrmBaseDlg& d) {
        TypeEvent(d, "dbmeName", "ArmXY");
        TypeEvent(d, "dbmeCommand", "ARMXY");
        OkEvent(d);
    });
    Run("tsUevCfg", "actAppend");
    EXPECT_EQ(Rows(t, "CMD"), before + QStringList{"1|ARMXY"});

    Pick("gtvUevCfg", "CMD", "ARMX");
    Queue([](TfrmBaseDlg& d) {
        TypeEvent(d, "dbmeName", "Disarm");
        TypeEvent(d, "dbmeCommand", "DISARM");
        OkEvent(d);
    });
    Run("tsUevCfg", "actClone");
    EXPECT_TRUE(Rows(t, "CMD").contains("1|DISARM")) << Rows(t, "CMD").join(',').toStdString();

    Queue([](TfrmBaseDlg& d) {
        TypeEvent(d, "dbmeCommand", "ARMZ");
        OkEvent(d);
    });
    Window().ShowPage(TPageId::UevCfg);
    // A double click (its first click picks the row) does what Modify does.
    QTableView* grid = GridNamed(Window(), "gtvUevCfg");
    Pick("gtvUevCfg", "CMD", "ARMX");
    ActionNamed(Window(), "actModify")->setEnabled(true);
    emit grid->doubleClicked(grid->currentIndex());
    EXPECT_TRUE(Rows(t, "CMD").contains("2|ARMZ")) << Rows(t, "CMD").join(',').toStdString();

    Pick("gtvUevCfg", "CMD", "ARMZ");
    Answer(mrYes);
    Run("tsUevCfg", "actDelete");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Biztosan törli az SMS parancsot?\nArm");
    EXPECT_FALSE(Rows(t, "CMD").contains("2|ARMZ"));
    EXPECT_EQ(TfrmBaseDlg::QueuedModalScripts(), 0);
}

// Delete on an empty event grid asks nothing and changes nothing.
TEST_F(TMainWindowGridsFixture, DeleteOnAnEmptyGridAsksNothing)
{
    for (const char* page : {"tsInEvents", "tsServiceEvents", "tsUevCfg", "tsShemas"})
    {
        dmInEvents->mdInEvents.Close();
        dmInEvents->mdInEvents.Open();
        dmServiceEvents->mdServiceEvents.Close();
        dmServiceEvents->mdServiceEvents.Open();
        dmUevCfg->mdUevCfg.Close();
        dmUevCfg->mdUevCfg.Open();
        dmShemas->mdShemas.Close();
        dmShemas->mdShemas.Open();
        Answer(mrYes);
        Run(page, "actDelete");
        EXPECT_TRUE(shown.empty()) << page;
        EXPECT_EQ(TfrmBaseDlg::QueuedModalScripts(), 1) << page;
        TfrmBaseDlg::ClearModalScripts();
    }
}

// The service-event dialog's parameters: OK leaves them posted, a cancel puts them back; what was
// pending in the parameters before is kept either way.
TEST_F(TMainWindowGridsFixture, ServiceEventParametersArePostedAfterOk)
{
    TMemData& p = dmMain->mdModuleProperties;
    ASSERT_FALSE(p.IsEmpty());
    p.Edit();
    p.FieldByName("ERR:CFG.P1L.DISPLAY").SetValue(11.5);
    p.Post();
    AddRow(dmServiceEvents->mdServiceEvents, [] { dmServiceEvents->AppendServiceEvents(); },
           {{"ETYPE", "PWR"}, {"NAME", "Power"}, {"CTYPE", "3"}});
    const auto low = [&] { return p.FieldByName("ERR:CFG.P1L.DISPLAY").AsFloat(); };

    Pick("gtvServiceEvents", "NAME", "Power");
    Queue([](TfrmBaseDlg& d) {
        TypeEvent(d, "dbceLowBatError", "20");
        Close(d);
    });
    Run("tsServiceEvents", "actModify");
    EXPECT_DOUBLE_EQ(low(), 11.5);
    EXPECT_FALSE(p.Editing());

    Queue([](TfrmBaseDlg& d) {
        TypeEvent(d, "dbceLowBatError", "12");
        OkEvent(d);
    });
    Run("tsServiceEvents", "actModify");
    EXPECT_DOUBLE_EQ(low(), 12);
    EXPECT_FALSE(p.Editing());
    EXPECT_EQ(Rows(dmServiceEvents->mdServiceEvents, "NAME"), QStringList{"2|Power"});
    EXPECT_TRUE(GridNamed(Window(), "gtvServiceEvents")->updatesEnabled());
}
// New, clone, modify and delete of an input event through its dialog; a cancel changes nothing.
TEST_F(TMainWindowGridsFixture, InputEventsAreEditedThroughTheirDialog)
{
    TMemData& ins = dmInEvents->mdIns;
    ins.Close();
    ins.Open();
    for (int i = 1; i <= 4; ++i)
    {
        ins.Append();
        ins.FieldByName("ID").SetValue(QString::number(i));
        ins.FieldByName("CAPTION").SetValue("IN" + QString::number(i));
        ins.Post();
    }
    TMemData& t = dmInEvents->mdInEvents;
    const auto pickInput = [](TfrmBaseDlg& dialog, int row) {
        TLookupCombo* combo = DlgTest::Child<TLookupCombo>(dialog, "dblcInid");
        ASSERT_NE(combo, nullptr);
        combo->setCurrentIndex(row);
        emit combo->activated(row);
    };
    Queue([](TfrmBaseDlg& d) {
        TypeEvent(d, "dbmeName", "Cancelled");
        Close(d);
    });
    Run("tsInEvents", "actAppend");
    EXPECT_TRUE(Rows(t, "NAME").isEmpty());
    EXPECT_FALSE(t.Editing());

    Queue([&](TfrmBaseDlg& d) {
        TypeEvent(d, "dbmeName", "Garage");
        pickInput(d, 2);
        OkEvent(d);
    });
    Run("tsInEvents", "actAppend");
    EXPECT_EQ(Rows(t, "NAME"), QStringList{"1|Garage"});

    Queue([&](TfrmBaseDlg& d) {
        TypeEvent(d, "dbmeName", "Door");
        pickInput(d, 0);
        OkEvent(d);
    });
    Pick("gtvInEvents", "NAME", "Garage");
    Run("tsInEvents", "actClone");
    EXPECT_EQ(Rows(t, "NAME"), (QStringList{"1|Garage", "1|Door"}));

    Pick("gtvInEvents", "NAME", "Garage");
    Queue([](TfrmBaseDlg& d) {
        TypeEvent(d, "dbmeName", "Gate");
        OkEvent(d);
    });
    Run("tsInEvents", "actModify");
    EXPECT_TRUE(Rows(t, "NAME").contains("1|Gate")) << Rows(t, "NAME").join(',').toStdString();

    Pick("gtvInEvents", "NAME", "Door");
    Answer(mrYes);
    Run("tsInEvents", "actDelete");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Biztosan törli a bemeneti eseményt?\nDoor");
    EXPECT_FALSE(Rows(t, "NAME").contains("1|Door")) << Rows(t, "NAME").join(',').toStdString();
    EXPECT_TRUE(GridNamed(Window(), "gtvInEvents")->updatesEnabled());
    EXPECT_EQ(TfrmBaseDlg::QueuedModalScripts(), 0);
}

// An input is only modified (the other actions do nothing on its page); a cancel keeps it.
TEST_F(TMainWindowGridsFixture, InputsAreModifiedThroughTheirDialog)
{
    dmInputs->ConfigureInputs(4);
    TMemData& t = dmInputs->mdInputs;
    const int rows = t.RecordCount();
    Window().ShowPage(TPageId::Inputs);
    Pick("gtvInputs", "ID", "IN2");
    Queue([](TfrmBaseDlg& d) {
        DlgTest::Type(d, "dbceEntryDelay", "30");
        Close(d);
    });
    Run("tsInputs", "actModify");
    ASSERT_TRUE(t.Locate("ID", "IN2"));
    EXPECT_NE(t.FieldByName("ED").AsString(), "30");
    Queue([](TfrmBaseDlg& d) {
        DlgTest::Type(d, "dbceEntryDelay", "30");
        DlgTest::ClickOk(d);
    });
    Run("tsInputs", "actModify");
    ASSERT_TRUE(t.Locate("ID", "IN2"));
    EXPECT_EQ(t.FieldByName("ED").AsString(), "30");
    EXPECT_EQ(t.FieldByName("STATUS").AsString(), "2");
    for (const char* action : {"actAppend", "actClone", "actDelete"})
        Run("tsInputs", action);
    EXPECT_EQ(t.RecordCount(), rows);
    EXPECT_TRUE(shown.empty());
}
} // namespace

// The grid actions work on the row the user picked in the grid, wherever the data module's cursor
// was left; a grid where nothing is picked leaves the cursor as it was.
TEST_F(TMainWindowGridsFixture, ActionsWorkOnTheRowPickedInTheGrid)
{
    TMemData& t = dmUevCfg->mdUevCfg;
    AddUevCfg("One", "C1");
    AddUevCfg("Two", "C2");
    AddUevCfg("Three", "C3");
    Window().ShowPage(TPageId::UevCfg);
    QTableView* grid = GridNamed(Window(), "gtvUevCfg");
    const int cmd = ViewColumnOfField(grid->model(), "CMD");
    ASSERT_GE(cmd, 0);
    const auto rowOf = [grid, cmd](const QString& command) {
        for (int row = 0; row < grid->model()->rowCount(); ++row)
            if (grid->model()->index(row, cmd).data().toString() == command)
                return grid->model()->index(row, cmd);
        return QModelIndex();
    };

    // Nothing picked (as after a read): the row actions are off, New is not, and a Delete run anyway
    // asks nothing and deletes nothing, wherever the data module's cursor is.
    ASSERT_FALSE(grid->currentIndex().isValid());
    ASSERT_TRUE(t.Locate("CMD", "C2"));
    Window().SetActionsEnableds();
    const auto enabled = [this](const char* action) { return ActionNamed(Window(), action)->isEnabled(); };
    EXPECT_TRUE(enabled("actAppend"));
    for (const char* action : {"actModify", "actClone", "actDelete"})
        EXPECT_FALSE(enabled(action)) << action;
    Answer(mrYes);
    Run("tsUevCfg", "actDelete");
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(Rows(t, "CMD").contains("0|C2")) << Rows(t, "CMD").join(',').toStdString();
    TfrmBaseDlg::ClearModalScripts();
    // A row picked turns them on; the question names the row it deletes.
    grid->setCurrentIndex(rowOf("C2"));
    for (const char* action : {"actModify", "actClone", "actDelete"})
        EXPECT_TRUE(enabled(action)) << action;
    Answer(mrYes);
    Run("tsUevCfg", "actDelete");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Biztosan törli az SMS parancsot?\nTwo");
    EXPECT_FALSE(Rows(t, "CMD").contains("0|C2")) << Rows(t, "CMD").join(',').toStdString();

    // The cursor left on C1, the user picks C3 (a click makes it the grid's current row).
    ASSERT_TRUE(t.Locate("CMD", "C1"));
    grid->setCurrentIndex(rowOf("C3"));
    Answer(mrYes);
    Run("tsUevCfg", "actDelete");
    const QStringList rows = Rows(t, "CMD");
    EXPECT_TRUE(rows.contains("0|C1")) << rows.join(',').toStdString();
    EXPECT_FALSE(rows.contains("0|C3")) << rows.join(',').toStdString();

    // Modify opens the dialog over the picked row.
    ASSERT_TRUE(t.Locate("CMD", "C1"));
    AddUevCfg("Four", "C4");
    grid->setCurrentIndex(rowOf("C4"));
    ASSERT_TRUE(t.Locate("CMD", "C1"));
    Queue([](TfrmBaseDlg& d) {
        TypeEvent(d, "dbmeCommand", "C4X");
        OkEvent(d);
    });
    Run("tsUevCfg", "actModify");
    EXPECT_TRUE(Rows(t, "CMD").contains("0|C1"));
    EXPECT_TRUE(Rows(t, "CMD").contains("2|C4X")) << Rows(t, "CMD").join(',').toStdString();
    EXPECT_EQ(TfrmBaseDlg::QueuedModalScripts(), 0);
}
