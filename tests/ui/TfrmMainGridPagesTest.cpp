// The main window's grids as an installer reads them, after a read from the simulated module: every
// shown column carries a caption (in the built-in language and in English), the internal columns
// are hidden, each grid takes the height its page leaves, and the empty-grid text shows inside an
// empty grid only.

#include "ConnectedWindowTestSupport.h"
#include "MainWindowLookup.h"
#include "MainWindowTestSupport.h"
#include "platform/TIniFile.h"
#include "platform/TLanguageManager.h"
#include "platform/TMemDataModel.h"
#include "platform/TSourceTable.h"
#include "support/TempFolders.h"
#include "support/TestPaths.h"
#include "ui/frame/TMainLanguage.h"
#include "ui/frame/TMainLayout.h"
#include "widgets/TGroupedTreeView.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableView>

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
constexpr int English = 1033;

// One grid of a page: the share of the page's height it takes at least, the fields it keeps out of
// sight, and captions it shows in each language (its other shown columns are checked alike).
struct TGridCase
{
    const char* page;
    const char* view;
    double heightShare;
    QStringList hidden;
    QStringList hungarian;
    QStringList english;
};

const TGridCase GridCases[] = {
    {"tsShemas",
     "gtvShemas",
     0.9,
     {"STATUS", "PR1", "PR6", "PR1_CHANNEL", "PR1_REQUIRED", "PR6_REQUIRED"},
     {"Név", "1.", "6."},
     {"Name", "1st", "6th"}},
    {"tsInputs",
     "gtvInputs",
     0.9,
     {"STATUS", "ISEN", "ISEN.RATE", "OSEN", "OSEN.RATE", "INDEX"},
     {"Bemenet", "Név", "Polaritás", "Érzékenység", "ME", "Visszaállás-érzékenység", "24 órás zóna"},
     {"Input", "Name", "Polarity", "Sensitivity", "Unit", "Restore sensitivity", "24-hour zone"}},
    {"tsInEvents",
     "gtvInEvents",
     0.9,
     {"STATUS", "UID", "RP1", "RP2"},
     {"Bemenet", "Név", "Kód", "Típus", "Értesítési sablon", "1. Relé működés"},
     {"Input", "Name", "Code", "Type", "Notification template", "Relay 1 operation"}},
    {"tsServiceEvents",
     "gtvServiceEvents",
     0.9,
     {"STATUS", "UID", "RP1", "RP2", "EVQ"},
     {"Név", "Hiba típus", "Partíció", "Zóna"},
     {"Name", "Error type", "Partition", "Zone"}},
    {"tsUevCfg", "gtvUevCfg", 0.9, {"STATUS", "UID", "RP1", "RP2"}, {"Név", "Parancs"}, {"Name", "Command"}},
    {"tsVoiceCaptions",
     "gtvVoiceCaptions",
     0.9,
     {"NAME", "STATUS"},
     {"Index", "Megnevezés", "Felvétel"},
     {"Index", "Name", "Recording"}},
    {"tsEvents",
     "gtvEvents",
     0.9,
     {"RECORD_INDEX", "UID", "CTAB"},
     {"Időpont", "Esemény", "Felhasználó", "Kód"},
     {"Time", "Event", "User", "Code"}},
    {"tsDebugLog", "gtvDebugLog", 0.9, {}, {"Időpont", "Esemény"}, {"Time", "Event"}},
    {"tsModuleStatus",
     "gtvModuleStatus2",
     0.35,
     {"GROUP.INDEX", "ITEM.KEY", "ITEM.VALUE"},
     {"Megnevezés", "Érték"},
     {"Name", "Value"}},
    {"tsModuleStatus",
     "gtvModuleEvents",
     0.35,
     {"TYPE"},
     {"Időpont", "Azonosító", "Esemény"},
     {"Time", "Identifier", "Event"}},
    {"tsConnectionParameters", "gtvKandrosEvents", 0.6, {}, {"Időpont", "Esemény"}, {"Time", "Event"}},
    {"tsModuleManager",
     "btvModuleManager",
     0.9,
     {"UID", "UID_SERVER", "USER_NAME", "UID_MODULE_TYPE"},
     {"Név", "Megjegyzés", "ICCID", "Telefonszám", "MAC", "Egyéb azonosító"},
     {"Name", "Comment", "ICCID", "Phone number", "MAC", "Other identifier"}},
    {"tsServers",
     "gtvServers",
     0.9,
     {"UID", "UID_SERVER_TYPE", "BUILT_IN"},
     {"Név", "Cím", "Port", "Megjegyzés"},
     {"Name", "Address", "Port", "Comment"}},
};

// A header that reads as a program's identifier: no blank and an inner capital ("GetStatus"), or
// capitals joined by "_" or "." ("ITEM.KEY", "RECORD_INDEX").
bool HeaderReadsAsIdentifier(const QString& text)
{
    static const QRegularExpression inner(R"(^\S*[a-z][A-Z]\S*$)");
    static const QRegularExpression joined(R"([A-Z0-9]{2,}[._][A-Z0-9])");
    return inner.match(text).hasMatch() || joined.match(text).hasMatch();
}

// Fields whose caption is their own name: the delivery channels' and mobile devices' codes of the
// module and the SIM's ICCID.
bool NamedByItsField(const QString& field)
{
    static const QRegularExpression codes(R"(^(?:[MCP]\d|ICCID)$)");
    return codes.match(field).hasMatch();
}

QHeaderView* HeaderOf(QAbstractItemView* view)
{
    if (auto* table = qobject_cast<QTableView*>(view))
        return table->horizontalHeader();
    if (auto* tree = qobject_cast<QTreeView*>(view))
        return tree->header();
    return nullptr;
}

// English is forgotten again when the test ends: the built-in language is the active one.
struct TEnglishForgotten
{
    ~TEnglishForgotten() { TLanguageManager::Instance().UnloadLanguage(English); }
};

void CheckGrid(TfrmMain& window, const TGridCase& c, bool english)
{
    SCOPED_TRACE(std::string(c.view) + (english ? " (English)" : ""));
    window.ShowPage(PageIdOf(c.page));
    auto* view = window.findChild<QAbstractItemView*>(c.view);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->isVisible());
    const QAbstractItemModel* model = view->model();
    ASSERT_NE(model, nullptr);
    QHeaderView* header = HeaderOf(view);
    ASSERT_NE(header, nullptr);

    QStringList shown;
    for (int column = 0; column < model->columnCount(); ++column)
    {
        if (header->isSectionHidden(column))
            continue;
        const QString caption = model->headerData(column, Qt::Horizontal).toString();
        const QString field = model->headerData(column, Qt::Horizontal, TMemDataModel::FieldNameRole).toString();
        shown << caption;
        EXPECT_FALSE(caption.trimmed().isEmpty()) << field.toStdString() << ": a column without a caption";
        EXPECT_FALSE(HeaderReadsAsIdentifier(caption)) << field.toStdString() << ": " << caption.toStdString();
        if (!NamedByItsField(field))
        {
            EXPECT_NE(caption, field) << "the field name as the caption";
        }
    }
    for (const QString& field : c.hidden)
    {
        const int column = ViewColumnOfField(model, field);
        ASSERT_GE(column, 0) << field.toStdString() << ": kept in the model";
        EXPECT_TRUE(header->isSectionHidden(column)) << field.toStdString() << " is shown";
    }
    for (const QString& caption : english ? c.english : c.hungarian)
        EXPECT_TRUE(shown.contains(caption))
            << caption.toStdString() << " not among " << shown.join(" | ").toStdString();

    // The grid takes the page's height (shared with the page's other grid or fields).
    const QWidget* page = window.Page(PageIdOf(c.page));
    EXPECT_GE(view->height(), c.heightShare * page->height()) << view->height() << " of " << page->height();

    // The empty-grid text: inside the grid while it has no rows, never as a tip over its rows.
    EXPECT_TRUE(view->toolTip().isEmpty()) << view->toolTip().toStdString();
    auto* empty = view->findChild<QLabel*>(QString(c.view) + "NoDataToDisplay");
    ASSERT_NE(empty, nullptr) << "no empty-grid text";
    EXPECT_EQ(empty->text(), LangText("NoDataToDisplayInfoText"));
    EXPECT_EQ(empty->isVisible(), model->rowCount() == 0) << model->rowCount() << " rows";
}
} // namespace

// Every grid of the window after a read, in the built-in language and in English.
TEST(TMainGridPages, EveryGridShowsCaptionsHidesInternalColumnsAndFillsItsPage)
{
    TEnglishForgotten forgotten;
    TConnectedMainWindow connected;
    ASSERT_NO_FATAL_FAILURE(connected.ConnectAndRead());
    TfrmMain& window = connected.Window();
    window.resize(1184, 761);
    for (const TGridCase& c : GridCases)
        CheckGrid(window, c, false);

    // English: the language chosen as a user does (Ctrl+0 with language switching on).
    TLanguageManager& languages = TLanguageManager::Instance();
    ASSERT_NO_FATAL_FAILURE(OfferLanguage(English));
    dmMain->SetSetting("MULTILANGUAGE", true);
    TMemData& list = dmMain->mdLanguages;
    ASSERT_TRUE(list.Locate("LOCALE_ID", English));
    if (list.RecNo() > 1)
        list.Prior();
    else
        list.Last();
    window.Language().FormShortCut();
    ASSERT_EQ(languages.ActiveLanguage(), English);
    for (const TGridCase& c : GridCases)
        CheckGrid(window, c, true);
    EXPECT_TRUE(connected.UnexpectedBoxes().isEmpty()) << connected.UnexpectedBoxes().join('\n').toStdString();
}

// After a read, the templates, the inputs and the program's events hold their values whole: each
// shown column is at least as wide as its caption and its widest value shown, no text wraps, and a
// row is one line high, a date and time on it. The templates' columns share the grid's width in
// proportion to their content (the last one does not take it all); the events' line takes what the
// time leaves, the time being as wide as its widest text (an event of the 28th of December at
// 23:58:58 is among the events).
TEST(TMainGridPages, GridsHoldTheirValuesWhole)
{
    TConnectedMainWindow connected;
    ASSERT_NO_FATAL_FAILURE(connected.ConnectAndRead());
    TfrmMain& window = connected.Window();
    AddProgramEvent("Connected", QDateTime(QDate(2028, 12, 28), QTime(23, 58, 58)));
    window.resize(1184, 761);
    struct TPageGrid
    {
        const char* page;
        const char* view;
    };
    for (const TPageGrid& c : {TPageGrid{"tsShemas", "gtvShemas"}, TPageGrid{"tsInputs", "gtvInputs"},
                               TPageGrid{"tsConnectionParameters", "gtvKandrosEvents"}})
    {
        SCOPED_TRACE(c.view);
        window.ShowPage(PageIdOf(c.page));
        QCoreApplication::processEvents();
        QTableView* grid = GridNamed(window, c.view);
        ASSERT_NE(grid, nullptr);
        ASSERT_TRUE(grid->isVisible());
        ASSERT_GT(grid->model()->rowCount(), 0);
        EXPECT_FALSE(grid->wordWrap());
        const QHeaderView* header = grid->horizontalHeader();
        int shown = 0;
        for (int column = 0; column < header->count(); ++column)
        {
            if (header->isSectionHidden(column))
                continue;
            shown += header->sectionSize(column);
            EXPECT_GE(header->sectionSize(column), static_cast<QAbstractItemView*>(grid)->sizeHintForColumn(column))
                << grid->model()->headerData(column, Qt::Horizontal).toString().toStdString();
            EXPECT_GE(header->sectionSize(column), header->sectionSizeHint(column));
        }
        EXPECT_GE(shown, grid->viewport()->width()) << "the columns fill the grid";
        const QFontMetrics metrics = grid->fontMetrics();
        EXPECT_LT(grid->rowHeight(0), metrics.height() + metrics.lineSpacing()) << "one line, not two";
    }

    QTableView* templates = GridNamed(window, "gtvShemas");
    window.ShowPage(TPageId::Shemas);
    const QHeaderView* header = templates->horizontalHeader();
    const int first = ViewColumnOfField(templates->model(), "PR1_CAPTION");
    int last = -1;
    for (int visual = 0; visual < header->count(); ++visual)
        if (!header->isSectionHidden(header->logicalIndex(visual)))
            last = header->logicalIndex(visual);
    ASSERT_GE(first, 0);
    ASSERT_NE(first, last);
    const auto share = [&](int column) {
        return double(header->sectionSize(column)) /
               static_cast<QAbstractItemView*>(templates)->sizeHintForColumn(column);
    };
    EXPECT_NEAR(share(last), share(first), 0.1) << "the last column takes its share, not the rest";

    QTableView* events = GridNamed(window, "gtvKandrosEvents");
    window.ShowPage(TPageId::ConnectionParameters);
    const int time = ViewColumnOfField(events->model(), "TIMESTAMP");
    const int line = ViewColumnOfField(events->model(), "EVENT");
    EXPECT_EQ(events->columnWidth(time), std::max(static_cast<QAbstractItemView*>(events)->sizeHintForColumn(time),
                                                  events->horizontalHeader()->sectionSizeHint(time)))
        << "the time as wide as it needs";
    EXPECT_GT(events->columnWidth(line), events->columnWidth(time));
}

// The empty-grid text comes and goes with the grid's rows.
TEST(TMainGridPages, TheEmptyGridTextFollowsTheRows)
{
    TMainWindowParts parts;
    parts.MakeWindow();
    TfrmMain& window = parts.Window();
    window.show();
    window.ShowPage(TPageId::ConnectionParameters);
    QTableView* grid = GridNamed(window, "gtvKandrosEvents");
    auto* empty = grid->findChild<QLabel*>("gtvKandrosEventsNoDataToDisplay");
    ASSERT_NE(empty, nullptr);
    TMemData& events = dmMain->mdKandrosEvents;
    events.Close();
    events.Open();
    EXPECT_TRUE(empty->isVisible());
    dmMain->AddKandrosEvent("Kapcsolódva");
    EXPECT_FALSE(empty->isVisible());
    events.Close();
    events.Open();
    EXPECT_TRUE(empty->isVisible());
}

// The program's event list shows its newest row as it comes while the list is at its end; a user
// who has scrolled up to read keeps the rows read, and once back at the end it follows again.
TEST(TMainGridPages, TheProgramsEventListFollowsItsNewestRowUnlessScrolledUp)
{
    TMainWindowParts parts;
    parts.MakeWindow();
    TfrmMain& window = parts.Window();
    window.resize(1000, 700);
    window.show();
    window.ShowPage(TPageId::ConnectionParameters);
    QTableView* grid = GridNamed(window, "gtvKandrosEvents");
    ASSERT_TRUE(grid->isVisible());
    TMemData& events = dmMain->mdKandrosEvents;
    events.Close();
    events.Open();
    const auto lastRowShown = [grid] {
        QCoreApplication::processEvents();
        const QModelIndex last = grid->model()->index(grid->model()->rowCount() - 1, 0);
        const QRect row = grid->visualRect(last);
        return row.isValid() && row.bottom() <= grid->viewport()->height() && row.top() >= 0;
    };
    for (int n = 1; n <= 60; ++n)
        dmMain->AddKandrosEvent(QString("Esemény %1").arg(n));
    EXPECT_TRUE(lastRowShown());
    ASSERT_GT(grid->verticalScrollBar()->maximum(), 0) << "the list is longer than its view";
    dmMain->AddKandrosEvent("Kapcsolat bezárva");
    EXPECT_TRUE(lastRowShown());

    // Scrolled up to read: the rows read stay.
    grid->verticalScrollBar()->setValue(5);
    const QModelIndex read = grid->indexAt(QPoint(1, 1));
    dmMain->AddKandrosEvent("Kapcsolódva");
    QCoreApplication::processEvents();
    EXPECT_EQ(grid->verticalScrollBar()->value(), 5);
    EXPECT_EQ(grid->indexAt(QPoint(1, 1)), read);
    EXPECT_FALSE(lastRowShown());

    // Back at the end: it follows again.
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
    dmMain->AddKandrosEvent("Kapcsolat bezárva");
    EXPECT_TRUE(lastRowShown());
}

// A grid layout kept by an earlier version (its header alone, every column shown) still gives the
// widths back, and the internal columns stay hidden.
TEST(TMainGridPages, AnEarlierLayoutLeavesTheInternalColumnsHidden)
{
    QString file;
    {
        TMainWindowParts parts;
        file = MainLayout::Folder() + "/gtvInputs.local";
        QDir(MainLayout::Folder()).removeRecursively();
        parts.Main().SetSetting("SAVE_LAYOUT", true);
        parts.MakeWindow();
        QTableView* grid = GridNamed(parts.Window(), "gtvInputs");
        QHeaderView* header = grid->horizontalHeader();
        for (int column = 0; column < header->count(); ++column)
            header->showSection(column);
        header->resizeSection(ViewColumnOfField(grid->model(), "NAME"), 211);
        parts.Window().close();
    }
    ASSERT_TRUE(QFile::exists(file));
    const QString state = TIniFile(file, false).ReadString("gtvInputs", "HeaderState");
    ASSERT_FALSE(state.isEmpty());
    ASSERT_TRUE(WriteTextFile(file, "[gtvInputs]\nHeaderState=" + state.toLatin1() + "\n"));

    TMainWindowParts parts;
    parts.Main().SetSetting("SAVE_LAYOUT", true);
    parts.MakeWindow();
    QTableView* grid = GridNamed(parts.Window(), "gtvInputs");
    EXPECT_EQ(grid->columnWidth(ViewColumnOfField(grid->model(), "NAME")), 211);
    for (const char* field : {"STATUS", "ISEN", "ISEN.RATE", "INDEX"})
        EXPECT_TRUE(grid->isColumnHidden(ViewColumnOfField(grid->model(), field))) << field;
    EXPECT_FALSE(grid->isColumnHidden(ViewColumnOfField(grid->model(), "ISEN.DISPLAY")));
    QDir(MainLayout::Folder()).removeRecursively();
}
