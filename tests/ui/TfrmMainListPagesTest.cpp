// The main window's list pages end to end, offscreen: the configuration read from the simulated
// module, rows added, cloned, modified and deleted through the pages' dialogs (answered by the
// test), the write, and then the module's own tables.

#include "ConnectedWindowTestSupport.h"
#include "DialogTestSupport.h"
#include "EventDlgTestSupport.h"
#include "MainWindowLookup.h"
#include "data/TdmModuleManager.h"
#include "platform/TGroupingProxyModel.h"
#include "platform/TMemDataModel.h"
#include "support/QtPrinters.h"
#include "ui/dialogs/TfrmEventDlgBase.h"
#include "ui/widgets/TFieldBinding.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

namespace
{
using TScript = std::function<void(TfrmBaseDlg&)>;

// Typed into an editor of an event dialog as a user does, then left.
void Type(TfrmBaseDlg& dialog, const QString& editor, const QString& text)
{
    DlgTest::TypeEvent(dialog, editor, text);
}

// The row of an event dialog's look-up with key, picked as the user does.
void Pick(TfrmBaseDlg& dialog, const QString& lookup, const QString& key)
{
    TLookupCombo* combo = DlgTest::Child<TLookupCombo>(dialog, lookup);
    ASSERT_NE(combo, nullptr) << lookup.toStdString();
    TMemDataModel* model = combo->Lookup();
    ASSERT_NE(model, nullptr);
    TMemData& table = *model->Table();
    for (int row = 0; row < model->rowCount(); ++row)
        for (const char* field : {"ID", "CODE"})
            if (const TMemField* f = table.FindField(field); f && table.ViewText(row, f->Index()) == key)
            {
                combo->setCurrentIndex(row);
                emit combo->activated(row);
                ASSERT_EQ(combo->KeyValue().toString(), key);
                return;
            }
    FAIL() << "no " << key.toStdString() << " in " << lookup.toStdString();
}

// OK of an editor dialog (an event dialog's button or a record dialog's).
void Ok(TfrmBaseDlg& dialog)
{
    auto* button = dialog.findChild<QPushButton*>("btnOk");
    if (!button)
        button = dialog.findChild<QPushButton*>("btnOK");
    ASSERT_NE(button, nullptr) << dialog.objectName().toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
}
void Close(TfrmBaseDlg& dialog)
{
    QTest::mouseClick(dialog.CloseButton(), Qt::LeftButton);
}

// One list page: its memory table and the module's table behind it, which row each action works on
// and what it types into the dialog before OK or Close; then what the module's table holds after the
// write.
struct TPageCase
{
    const char* title;
    const char* page;
    const char* grid;
    std::function<TMemData&()> table;
    const char* keyField; // locates a row of the memory table
    const char* simTable;
    int simKey;      // the column of the module's table holding the key
    TScript append;  // empty: the page has no New
    QString cloneOf; // empty: the page has no Clone
    TScript clone;
    QString modifyOf;
    TScript modify;
    QString deleteOf;     // empty: the page has no Delete
    QStringList expected; // the keys in the module's table after the write, sorted
    int modifiedColumn;   // the modified row's changed column in the module's table
    QString modifiedValue;
};

const TPageCase PageCases[] = {
    {"Templates",
     "tsShemas",
     "gtvShemas",
     []() -> TMemData& { return dmShemas->mdShemas; },
     "NAME",
     "EVSCH",
     0,
     [](TfrmBaseDlg& d) { DlgTest::Type(d, "dbmeName", "Morning"); },
     "Night",
     [](TfrmBaseDlg& d) { DlgTest::Type(d, "dbmeName", "Evening"); },
     "Night",
     [](TfrmBaseDlg& d) { DlgTest::PickIndex(d, "dblcChannel3", 1); },
     "Weekend",
     {"DEFAULT", "Evening", "Morning", "Night"},
     3,
     "m1,1"},
    {"Inputs",
     "tsInputs",
     "gtvInputs",
     []() -> TMemData& { return dmInputs->mdInputs; },
     "ID",
     "INCF",
     0,
     {},
     {},
     {},
     "IN2",
     [](TfrmBaseDlg& d) { DlgTest::Type(d, "dbceEntryDelay", "30"); },
     {},
     {"IN1", "IN2", "IN3", "IN4"},
     5,
     "30"},
    {"InputEvents",
     "tsInEvents",
     "gtvInEvents",
     []() -> TMemData& { return dmInEvents->mdInEvents; },
     "NAME",
     "INEV",
     2,
     [](TfrmBaseDlg& d) {
         Type(d, "dbmeName", "Garage");
         Pick(d, "dblcInid", "2");
     },
     "Door open",
     [](TfrmBaseDlg& d) {
         Type(d, "dbmeName", "Door 2");
         Pick(d, "dblcInid", "4");
     },
     "Window",
     [](TfrmBaseDlg& d) { Type(d, "dbmeZone", "009"); },
     "Door open",
     {"Door 2", "Garage", "Window"},
     7,
     "009"},
    {"ServiceEvents",
     "tsServiceEvents",
     "gtvServiceEvents",
     []() -> TMemData& { return dmServiceEvents->mdServiceEvents; },
     "NAME",
     "SRVEV",
     3,
     [](TfrmBaseDlg& d) {
         Type(d, "dbmeName", "Test");
         Pick(d, "dblcEventType", "TST");
     },
     "Supply",
     [](TfrmBaseDlg& d) {
         Type(d, "dbmeName", "Supply 2");
         Pick(d, "dblcType", "1");
     },
     "Supply",
     [](TfrmBaseDlg& d) {
         Type(d, "dbmeZone", "013");
         // A module parameter edited in the same dialog.
         Type(d, "dbceLowBatError", "12");
     },
     "Call",
     {"Supply", "Supply 2", "Test"},
     8,
     "013"},
    {"SmsCommands",
     "tsUevCfg",
     "gtvUevCfg",
     []() -> TMemData& { return dmUevCfg->mdUevCfg; },
     "NAME",
     "UEVCFG",
     0,
     [](TfrmBaseDlg& d) {
         Type(d, "dbmeName", "Panic");
         Type(d, "dbmeCommand", "PANIC");
     },
     "Disarm",
     [](TfrmBaseDlg& d) {
         Type(d, "dbmeName", "Disarm 2");
         Type(d, "dbmeCommand", "DISARM2");
     },
     "Arm by SMS",
     [](TfrmBaseDlg& d) { Type(d, "dbmeCommand", "ARMME"); },
     "Disarm",
     {"Arm by SMS", "Disarm 2", "Panic"},
     1,
     "ARMME"},
};

class TMainListPagesTest : public TConnectedWindowTest
{
protected:
    // The module holds all fifteen voice slots: a read adds none that a write would send.
    void FillVoiceSlots()
    {
        QList<QStringList> voiceSlots{{"1", QString::fromUtf8("Riasztás"), "1"}, {"2", "Alarm", "0"}};
        for (int slot = 3; slot <= 15; ++slot)
            voiceSlots.append({QString::number(slot), "Audio " + QString::number(slot), "0"});
        ASSERT_TRUE(Config().SetRows("VFLIST", voiceSlots));
    }

    // The grid action on the case's page with the row keyed key picked in the grid; script answers the dialog
    // that opens, a box is answered with answer. Returns whether the script ran.
    bool Run(const TPageCase& c, const char* action, const QString& key, const TScript& script,
             std::optional<int> answer = std::nullopt)
    {
        Window().activateWindow();
        Window().ShowPage(PageIdOf(c.page));
        if (!key.isEmpty())
        {
            EXPECT_TRUE(PickGridRow(GridNamed(Window(), c.grid), c.keyField, key))
                << c.title << " " << key.toStdString();
        }
        bool ran = false;
        if (script)
            TfrmBaseDlg::QueueModalScript([&ran, script](TfrmBaseDlg& d) {
                ran = true;
                script(d);
            });
        if (answer)
            TMessageDialogFixture::QueueRecordAndAnswer(m_Shown, *answer);
        QAction* act = ActionNamed(Window(), action);
        EXPECT_TRUE(act->isEnabled()) << c.title << " " << action;
        act->trigger();
        EXPECT_EQ(TfrmBaseDlg::QueuedModalScripts(), 0) << c.title << " " << action;
        TfrmBaseDlg::ClearModalScripts();
        EXPECT_TRUE(GridNamed(Window(), c.grid)->updatesEnabled()) << c.title << " " << action;
        return ran;
    }

    // The keys of the module's table, sorted.
    QStringList SimKeys(const TPageCase& c)
    {
        QStringList keys;
        for (const QStringList& row : Config().Rows(c.simTable))
            keys << row.value(c.simKey);
        std::sort(keys.begin(), keys.end());
        return keys;
    }
    QStringList SimRow(const TPageCase& c, const QString& key)
    {
        for (const QStringList& row : Config().Rows(c.simTable))
            if (row.value(c.simKey) == key)
                return row;
        return {};
    }

    std::vector<TShownMessage> m_Shown;
};

void PrintTo(const TPageCase& c, std::ostream* out)
{
    *out << c.title;
}

class TMainListPageEditTest : public TMainListPagesTest, public testing::WithParamInterface<TPageCase>
{
};

// The dialog's script: what fill types, then OK (ok) or Close.
TScript Then(const TScript& fill, bool ok)
{
    return [fill, ok](TfrmBaseDlg& d) {
        fill(d);
        if (ok)
            Ok(d);
        else
            Close(d);
    };
}

// Each list page: New, Clone, Modify and Delete through the page's dialogs, then the write; the
// module's table holds exactly the rows expected, the modified one with its new value.
TEST_P(TMainListPageEditTest, RowsEditedOnThePageReachTheModule)
{
    const TPageCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(m_Window->ConnectAndRead());
    const QString lowBattery = Config().Property("ERR:CFG.P1L");
    ASSERT_EQ(lowBattery, "11700");

    if (c.append)
    {
        EXPECT_TRUE(Run(c, "actAppend", {}, Then(c.append, true))) << c.title;
    }
    if (c.clone)
    {
        EXPECT_TRUE(Run(c, "actClone", c.cloneOf, Then(c.clone, true))) << c.title;
    }
    EXPECT_TRUE(Run(c, "actModify", c.modifyOf, Then(c.modify, true))) << c.title;
    if (!c.deleteOf.isEmpty())
    {
        Run(c, "actDelete", c.deleteOf, {}, mrYes);
        ASSERT_EQ(m_Shown.size(), 1u) << c.title;
        EXPECT_EQ(m_Shown[0].type, mtQuestion);
    }
    else
    {
        // The other grid actions are not offered on this page, and do nothing there.
        const int rows = c.table().RecordCount();
        for (const char* action : {"actAppend", "actClone", "actDelete"})
        {
            EXPECT_FALSE(ActionNamed(Window(), action)->isEnabled()) << action;
            TfrmBaseDlg::QueueModalScript([](TfrmBaseDlg& d) { Close(d); });
            ActionNamed(Window(), action)->trigger();
            EXPECT_EQ(TfrmBaseDlg::QueuedModalScripts(), 1) << action;
            TfrmBaseDlg::ClearModalScripts();
        }
        EXPECT_EQ(c.table().RecordCount(), rows);
        EXPECT_TRUE(m_Shown.empty());
    }
    EXPECT_FALSE(c.table().Editing());

    ASSERT_TRUE(m_Window->RunToIdle("actWrite")) << c.title;
    EXPECT_EQ(SimKeys(c), c.expected) << c.title;
    EXPECT_EQ(SimRow(c, c.modifyOf).value(c.modifiedColumn), c.modifiedValue)
        << c.title << ": " << SimRow(c, c.modifyOf).join('|').toStdString();
    // Only the service-event dialog edits a module parameter.
    EXPECT_EQ(Config().Property("ERR:CFG.P1L"), QString(c.page) == "tsServiceEvents" ? "12000" : lowBattery);
}

INSTANTIATE_TEST_SUITE_P(Pages, TMainListPageEditTest, testing::ValuesIn(PageCases),
                         [](const testing::TestParamInfo<TPageCase>& info) { return info.param.title; });

// On every list page a cancelled New, Clone and Modify (module parameters typed into the
// service-event dialog included) and a Delete answered No change nothing: after the write the
// module's configuration is what it was.
TEST_F(TMainListPagesTest, CancelledEditsChangeNothing)
{
    ASSERT_NO_FATAL_FAILURE(FillVoiceSlots());
    ASSERT_NO_FATAL_FAILURE(m_Window->ConnectAndRead());
    const QString before = Config().Dump();
    for (const TPageCase& c : PageCases)
    {
        const int rows = c.table().RecordCount();
        if (c.append)
        {
            EXPECT_TRUE(Run(c, "actAppend", {}, Then(c.append, false))) << c.title;
        }
        if (c.clone)
        {
            EXPECT_TRUE(Run(c, "actClone", c.cloneOf, Then(c.clone, false))) << c.title;
        }
        EXPECT_TRUE(Run(c, "actModify", c.modifyOf, Then(c.modify, false))) << c.title;
        if (!c.deleteOf.isEmpty())
        {
            m_Shown.clear();
            Run(c, "actDelete", c.deleteOf, {}, mrNo);
            EXPECT_EQ(m_Shown.size(), 1u) << c.title;
        }
        EXPECT_EQ(c.table().RecordCount(), rows) << c.title;
        EXPECT_FALSE(c.table().Editing()) << c.title;
    }
    EXPECT_FALSE(dmMain->mdModuleProperties.Editing());
    ASSERT_TRUE(m_Window->RunToIdle("actWrite"));
    EXPECT_EQ(Config().Dump(), before);
}

// Every text of the table's shown rows, a row a line.
QStringList TableText(const TMemData& table)
{
    QStringList rows;
    for (int row = 0; row < table.RecordCount(); ++row)
    {
        QStringList cells;
        for (int field = 0; field < table.FieldCount(); ++field)
            cells << table.ViewText(row, field);
        rows << cells.join('|');
    }
    return rows;
}

// An editor open in one of the grid's cells (a cell editor is a child of the grid's viewport).
bool CellEditorOpen(const QAbstractItemView* grid)
{
    for (const QWidget* child : grid->viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->isVisible())
            return true;
    return false;
}

// A double click on a cell as the user gives it: a click, then the second press.
void DoubleClick(QAbstractItemView* view, const QModelIndex& cell)
{
    const QPoint at = view->visualRect(cell).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
}

// No key the user presses on the grid edits its picked cell: F2, a digit, a word.
void PressEditingKeys(QAbstractItemView* grid, const QModelIndex& cell)
{
    for (const char* typed : {"", "5", "Supply"})
    {
        grid->setFocus();
        grid->setCurrentIndex(cell);
        if (*typed)
            QTest::keyClicks(grid, typed);
        else
            QTest::keyClick(grid, Qt::Key_F2);
        EXPECT_FALSE(CellEditorOpen(grid)) << grid->objectName().toStdString() << " " << (*typed ? typed : "F2");
    }
}

class TMainListPageRowTest : public TMainListPagesTest, public testing::WithParamInterface<TPageCase>
{
};

// A row is edited in its dialog alone: a double click or Enter on the picked row opens the row's
// dialog as Modify does, again after the dialog was closed by Escape or Mégse; F2 and typed keys
// open no editor in the grid and change no row; while Modify is off, neither opens anything.
TEST_P(TMainListPageRowTest, ARowIsEditedInItsDialogAlone)
{
    const TPageCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(m_Window->ConnectAndRead());
    Window().ShowPage(PageIdOf(c.page));
    Window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window()));
    QTableView* grid = GridNamed(Window(), c.grid);
    ASSERT_TRUE(PickGridRow(grid, c.keyField, c.modifyOf));
    const QPersistentModelIndex cell = grid->currentIndex();
    const QStringList before = TableText(c.table());

    int opened = 0;
    const auto escape = [](TfrmBaseDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); };
    const auto doubleClick = [grid, &cell] { DoubleClick(grid, cell); };
    // Enter goes where the window's focus is: the grid, and after a dialog the grid again.
    const auto enter = [this, grid, &cell](Qt::Key key) {
        return [this, grid, &cell, key] {
            grid->setCurrentIndex(cell);
            QWidget* focused = Window().focusWidget();
            QTest::keyClick(focused ? focused : grid, key);
        };
    };
    const struct
    {
        const char* way;
        std::function<void()> open;
        TScript close;
    } ways[] = {
        {"double click, closed by Escape", doubleClick, escape},
        {"double click again, closed by Mégse", doubleClick, Close},
        {"Enter", enter(Qt::Key_Return), escape},
        {"Enter of the keypad", enter(Qt::Key_Enter), Close},
    };
    for (const auto& w : ways)
    {
        SCOPED_TRACE(w.way);
        const int was = opened;
        TfrmBaseDlg::QueueModalScript([&opened, &c, close = w.close](TfrmBaseDlg& d) {
            ++opened;
            EXPECT_EQ(d.EditState(), esModify);
            EXPECT_EQ(c.table().FieldByName(c.keyField).AsString(), c.modifyOf);
            close(d);
        });
        w.open();
        EXPECT_EQ(opened, was + 1);
        EXPECT_EQ(TfrmBaseDlg::QueuedModalScripts(), 0);
        TfrmBaseDlg::ClearModalScripts();
        EXPECT_FALSE(CellEditorOpen(grid));
        EXPECT_EQ(Window().focusWidget(), grid);
    }
    PressEditingKeys(grid, cell);
    EXPECT_EQ(TableText(c.table()), before);
    EXPECT_FALSE(c.table().Editing());

    // Without the privilege Modify is off: the row's dialog does not open either.
    dmMain->SetSetting("ADMIN_PASSWORD_LEVEL", 0);
    ASSERT_TRUE(m_Window->WaitFor([this] { return !ActionNamed(Window(), "actModify")->isEnabled(); }));
    TfrmBaseDlg::QueueModalScript([&opened](TfrmBaseDlg& d) {
        ++opened;
        Close(d);
    });
    doubleClick();
    enter(Qt::Key_Return)();
    EXPECT_EQ(TfrmBaseDlg::QueuedModalScripts(), 1);
    TfrmBaseDlg::ClearModalScripts();
    EXPECT_EQ(opened, static_cast<int>(std::size(ways)));
    EXPECT_EQ(TableText(c.table()), before);
}

INSTANTIATE_TEST_SUITE_P(Pages, TMainListPageRowTest, testing::ValuesIn(PageCases),
                         [](const testing::TestParamInfo<TPageCase>& info) { return info.param.title; });

// The registry's grids open their row's dialog on a double click or Enter too (a group row opens
// nothing); the lists the user only reads take no edit either.
TEST_F(TMainListPagesTest, RegistryRowsOpenTheirDialogAndLogsTakeNoEdit)
{
    ASSERT_NO_FATAL_FAILURE(m_Window->ConnectAndRead());
    Window().ShowPage(TPageId::Servers);
    Window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window()));
    TGroupedTreeView* servers = RegistryGridNamed(Window(), "gtvServers");
    ASSERT_NE(servers, nullptr);
    TGroupingProxyModel* grouping = servers->Grouping();
    ASSERT_NE(grouping, nullptr);
    const QModelIndex group = grouping->index(0, 0);
    ASSERT_TRUE(grouping->IsGroupRow(group));
    ASSERT_GT(grouping->rowCount(group), 0);
    const QPersistentModelIndex row = grouping->index(0, servers->FirstShownColumn(), group);
    const QStringList before = TableText(dmModuleManager->cdsServer);
    QStringList opened;
    const auto record = [&opened](TfrmBaseDlg& d) {
        opened << d.objectName();
        QTest::keyClick(&d, Qt::Key_Escape);
    };
    TfrmBaseDlg::QueueModalScript(record);
    DoubleClick(servers, row);
    TfrmBaseDlg::QueueModalScript(record);
    servers->setFocus();
    servers->setCurrentIndex(row);
    QTest::keyClick(servers, Qt::Key_Return);
    EXPECT_EQ(opened, QStringList({"frmServerDlg", "frmServerDlg"}));
    servers->setCurrentIndex(group);
    QTest::keyClick(servers, Qt::Key_Return);
    EXPECT_EQ(opened.size(), 2) << "a group row opens nothing";
    PressEditingKeys(servers, row);
    EXPECT_EQ(TableText(dmModuleManager->cdsServer), before);
    TfrmBaseDlg::ClearModalScripts();

    // The program's own events: a log is read, never edited.
    Window().ShowPage(TPageId::ConnectionParameters);
    QTableView* events = GridNamed(Window(), "gtvKandrosEvents");
    ASSERT_NE(events, nullptr);
    ASSERT_GT(events->model()->rowCount(), 0);
    const QModelIndex first = events->model()->index(0, 0);
    DoubleClick(events, first);
    EXPECT_FALSE(CellEditorOpen(events));
    PressEditingKeys(events, first);
    for (int column = 0; column < events->model()->columnCount(); ++column)
        EXPECT_FALSE(events->model()->flags(events->model()->index(0, column)) &
                     (Qt::ItemIsEditable | Qt::ItemIsUserCheckable))
            << column;
}

// What a grid shows in a cell: its delegate's text of the cell's value (a look-up column's also for
// an empty cell, which shows the list's row with an empty key).
QString CellText(const QAbstractItemView* grid, const QModelIndex& index)
{
    const QVariant value = index.data();
    QAbstractItemDelegate* delegate = grid->itemDelegateForIndex(index);
    if (auto* lookup = qobject_cast<TLookupColumnDelegate*>(delegate))
        return lookup->displayText(value, grid->locale());
    if (value.isNull())
        return {};
    if (auto* styled = qobject_cast<QStyledItemDelegate*>(delegate))
        return styled->displayText(value, grid->locale());
    return value.toString();
}

// On a Wi-Fi module's lists every coded cell reads as the row's dialog shows its field: a key the
// dialog's list offers by its caption, one it does not offer (the incoming call's type of "Call")
// by the same caption in both, in italics in both.
TEST_F(TMainListPagesTest, EveryCodedCellReadsAsTheRowsDialogShowsIt)
{
    ASSERT_NO_FATAL_FAILURE(m_Window->ConnectAndRead(true));
    int compared = 0;
    QStringList unlisted;
    for (const TPageCase& c : PageCases)
    {
        SCOPED_TRACE(c.title);
        Window().ShowPage(PageIdOf(c.page));
        QTableView* grid = GridNamed(Window(), c.grid);
        QAbstractItemModel* model = grid->model();
        for (int row = 0; row < model->rowCount(); ++row)
        {
            grid->setCurrentIndex(model->index(row, ViewColumnOfField(model, c.keyField)));
            TfrmBaseDlg::QueueModalScript([&, row](TfrmBaseDlg& d) {
                const auto* binder = d.findChild<TFieldBinder*>();
                ASSERT_NE(binder, nullptr);
                for (TLookupCombo* box : d.findChildren<TLookupCombo*>())
                {
                    const QString field = binder->BoundField(box);
                    const int column = field.isEmpty() ? -1 : ViewColumnOfField(model, field);
                    if (column < 0 || grid->isColumnHidden(column))
                        continue;
                    const QModelIndex cell = model->index(row, column);
                    EXPECT_EQ(CellText(grid, cell), box->currentText()) << field.toStdString() << " of row " << row;
                    if (auto* lookup = qobject_cast<TLookupColumnDelegate*>(grid->itemDelegateForIndex(cell)))
                    {
                        bool listed = true;
                        lookup->Caption(cell.data().toString(), &listed);
                        EXPECT_EQ(!listed && !cell.data().toString().isEmpty(), box->ShowsUnlistedKey())
                            << field.toStdString() << " of row " << row;
                    }
                    if (box->ShowsUnlistedKey())
                        unlisted << box->currentText();
                    ++compared;
                }
                Close(d);
            });
            ActionNamed(Window(), "actModify")->trigger();
            EXPECT_EQ(TfrmBaseDlg::QueuedModalScripts(), 0) << "row " << row;
            TfrmBaseDlg::ClearModalScripts();
        }
    }
    EXPECT_GT(compared, 20);
    EXPECT_TRUE(unlisted.contains(LangText("IncomingCall"))) << unlisted.join(", ").toStdString();
}

// On a Wi-Fi module the template "Night" names the modem channel c1 second, which the template
// dialog's channel list does not offer: the dialog shows it by the name the grid's caption gives it
// (its phone number, in italics) beside its state, and Rendben by the keyboard keeps it, up to the
// module after the write; a channel the user picks by the keyboard replaces it.
TEST_F(TMainListPagesTest, ATemplateDialogShowsAndKeepsAChannelItsListDoesNotOffer)
{
    ASSERT_NO_FATAL_FAILURE(m_Window->ConnectAndRead(true));
    const QString phone = "+36301234567";
    Window().ShowPage(TPageId::Shemas);
    Window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window()));
    QTableView* grid = GridNamed(Window(), "gtvShemas");
    const auto openNight = [grid](const TScript& script) {
        ASSERT_TRUE(PickGridRow(grid, "NAME", "Night"));
        const QModelIndex caption =
            grid->model()->index(grid->currentIndex().row(), ViewColumnOfField(grid->model(), "PR2_CAPTION"));
        EXPECT_EQ(caption.data().toString(), "+36301234567 (Tartalék)");
        TfrmBaseDlg::QueueModalScript(script);
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Return);
        EXPECT_EQ(TfrmBaseDlg::QueuedModalScripts(), 0);
        TfrmBaseDlg::ClearModalScripts();
    };
    const auto stored = [] {
        TMemData& t = dmShemas->mdShemas;
        return t.Locate("NAME", "Night") ? t.FieldByName("PR2").AsString() : QString();
    };
    QStringList shown;
    openNight([&shown](TfrmBaseDlg& d) {
        auto* channel = DlgTest::Child<TLookupCombo>(d, "dblcChannel2");
        shown << channel->currentText() << (channel->ShowsUnlistedKey() ? "italic" : "plain")
              << DlgTest::Child<QComboBox>(d, "dblcRequired2")->currentText();
        // Enter in the field that has the focus is Rendben.
        QTest::keyClick(d.focusWidget(), Qt::Key_Return);
    });
    EXPECT_EQ(shown, (QStringList{phone, "italic", "Tartalék"}));
    EXPECT_EQ(stored(), "c1,0");
    ASSERT_TRUE(m_Window->RunToIdle("actWrite"));
    QStringList night;
    for (const QStringList& row : Config().Rows("EVSCH"))
        if (row.value(0) == "Night")
            night = row;
    EXPECT_EQ(night.value(2), "c1,0") << night.join('|').toStdString();

    // Up picks the last channel the list offers in its place.
    Window().ShowPage(TPageId::Shemas);
    openNight([&shown](TfrmBaseDlg& d) {
        auto* channel = DlgTest::Child<TLookupCombo>(d, "dblcChannel2");
        channel->setFocus();
        QTest::keyClick(channel, Qt::Key_Up);
        shown = {channel->EditValue()};
        QTest::keyClick(channel, Qt::Key_Return);
    });
    EXPECT_EQ(shown, QStringList{"m4"});
    EXPECT_EQ(stored(), "m4,0");
}
} // namespace
