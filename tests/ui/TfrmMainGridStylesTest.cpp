/*
 * Checks how the main window's grids colour, hint and export data that the tests append straight
 * into the data modules' tables. The fixture makes a new window for each test, and each test then
 * shows the page it needs. Each cell is read back through the grid's model by field name, not by
 * column position, so hidden or moved columns do not change which value is checked. The cases
 * cover event channel cells styled by their state character, template channel captions styled by
 * their requirement, and a semicolon-separated export of the visible columns that Python's csv
 * module reads back.
 */
#include "GridStyleCases.h"
#include "MainWindowLookup.h"
#include "MainWindowTestSupport.h"
#include "data/TdmShemas.h"
#include "data/TdmStatus.h"
#include "platform/TMemData.h"
#include "platform/TMemDataModel.h"
#include "platform/TSourceTable.h"
#include "support/ExternalTool.h"
#include "ui/frame/TfrmMain.h"
#include "ui/widgets/TCsvExport.h"
#include "ui/widgets/TGridStyles.h"

#include <QBrush>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTableView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace
{
using S = TGridStyle;

// The main window over the data modules (a modem module of four inputs on USB, no link): its
// followed-events and templates grids as the user sees them.
class TMainWindowGridStylesFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        // Built for each test, so every case gets its own window and grids.
        m_Parts = std::make_unique<TMainWindowParts>(4);
        m_Parts->MakeWindow();
    }
    // Releasing the parts here destroys the window before the next test builds its own.
    void TearDown() override { m_Parts.reset(); }

    TfrmMain& Window() { return m_Parts->Window(); }
    QTableView& Grid(const char* name)
    {
        QTableView* grid = GridNamed(Window(), name);
        // ASSERT_* can only be used in functions that return void, so a missing grid is reported
        // with EXPECT_NE.
        EXPECT_NE(grid, nullptr) << name;
        return *grid;
    }

    // The grid's cell of the first row whose field keyField shows key.
    static QModelIndex Cell(const QTableView& grid, const QString& keyField, const QString& key, const QString& field)
    {
        // The key is compared by its EditRole value, the stored value and not the shown text; the
        // first matching row wins, and an invalid index means no row matched.
        const QAbstractItemModel* model = grid.model();
        const int keyColumn = ViewColumnOfField(model, keyField);
        const int column = ViewColumnOfField(model, field);
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->index(row, keyColumn).data(Qt::EditRole).toString() == key)
                return model->index(row, column);
        return QModelIndex();
    }

    std::unique_ptr<TMainWindowParts> m_Parts;
};

// Every event channel cell of the followed events takes its state character's colour and hint.
TEST_F(TMainWindowGridStylesFixture, EventCellsShowTheirStateColourAndHint)
{
    TMemData& events = m_Parts->Status().mdEvents;
    const auto& cases = EventStateCases;
    // Every channel code listed here is written on each appended row and then read back from the
    // grid, so each one must be a field of the events table.
    const QStringList channels = {"M1", "C2", "S1", "T10", "P4", "E1"};
    for (const auto& c : cases)
    {
        // One row per state case, named after its state so that Cell can find it again after the
        // grid is shown.
        events.Append();
        events.FieldByName("NAME").SetAsString(QString("event %1").arg(c.state));
        for (const QString& channel : channels)
            events.FieldByName(channel).SetAsString(c.state);
        events.Post();
    }
    Window().ShowPage(TPageId::Events);
    QTableView& grid = Grid("gtvEvents");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string("state \"") + c.state + "\"");
        const QString name = QString("event %1").arg(c.state);
        for (const QString& channel : channels)
        {
            const QModelIndex cell = Cell(grid, "NAME", name, channel);
            ASSERT_TRUE(cell.isValid()) << channel.toStdString();
            EXPECT_EQ(cell.data().toString(), c.state);
            // The expected colour comes from the style the case names, through the same
            // TGridStyles::Background the grid uses.
            EXPECT_EQ(CellColour(cell), TGridStyles::Background(c.style)) << channel.toStdString();
            EXPECT_EQ(cell.data(Qt::ToolTipRole).toString(), QString::fromUtf8(c.hint)) << channel.toStdString();
        }
        // NAME is not a channel column, so it must show neither a colour nor a hint.
        const QModelIndex other = Cell(grid, "NAME", name, "NAME");
        EXPECT_FALSE(CellColour(other).isValid());
        EXPECT_FALSE(other.data(Qt::ToolTipRole).isValid());
    }
}

// A template's channel caption shows whether the channel is required ("1") or reserved ("0").
TEST_F(TMainWindowGridStylesFixture, TemplateCaptionsShowTheirRequirement)
{
    TMemData& shemas = dmShemas->mdShemas;
    // Entry n is PR(n)_REQUIRED; for example, entry 3 is empty, so PR3_CHANNEL stays unset and its
    // caption expects S::None, while "0" expects ReservedChannel and "1" expects RequiredChannel.
    const char* requirements[] = {"1", "0", "", "0", "1", "1"};
    const S expected[] = {S::RequiredChannel, S::ReservedChannel, S::None,
                          S::ReservedChannel, S::RequiredChannel, S::RequiredChannel};
    shemas.Append();
    shemas.FieldByName("NAME").SetAsString("STYLED");
    for (int n = 1; n <= 6; ++n)
    {
        // A channel without a requirement is required; no channel, no requirement.
        if (*requirements[n - 1])
            shemas.FieldByName(QString("PR%1_CHANNEL").arg(n)).SetAsString(QString("s%1").arg(n));
        shemas.FieldByName(QString("PR%1_REQUIRED").arg(n)).SetAsString(requirements[n - 1]);
    }
    shemas.Post();
    Window().ShowPage(TPageId::Shemas);
    QTableView& grid = Grid("gtvShemas");
    for (int n = 1; n <= 6; ++n)
    {
        SCOPED_TRACE("channel " + std::to_string(n));
        const QModelIndex caption = Cell(grid, "NAME", "STYLED", QString("PR%1_CAPTION").arg(n));
        ASSERT_TRUE(caption.isValid());
        EXPECT_EQ(CellColour(caption), TGridStyles::Background(expected[n - 1]));
    }
    // The template's name column is the uncoloured control.
    EXPECT_FALSE(CellColour(Cell(grid, "NAME", "STYLED", "NAME")).isValid());
    // The table behind the grid is found through its style.
    ASSERT_NE(SourceTable(grid.model()), nullptr);
    // Compared by address, so the grid's model must lead back to this very table.
    EXPECT_EQ(SourceTable(grid.model())->Table(), &shemas);
}

// The followed events still go to a text file through their styled grid: the visible columns'
// captions, then every row, as Python's csv reads it.
TEST_F(TMainWindowGridStylesFixture, TheEventExportWritesTheShownColumnsOfEveryRow)
{
    // The first IP channel is configured, the first SMS channel is not.
    TMemData& properties = m_Parts->Main().mdModuleProperties;
    // Edit and Post only when no edit was already open, so an edit already in progress is left
    // open.
    const bool editing = properties.Editing();
    if (!editing)
        properties.Edit();
    properties.FieldByName("IPC1:CFG.IP").SetAsString("10.0.0.1");
    if (!editing)
        properties.Post();
    TMemData& events = m_Parts->Status().mdEvents;
    for (const char* name : {"first", "second", "third"})
    {
        events.Append();
        events.FieldByName("NAME").SetAsString(name);
        events.FieldByName("M1").SetAsString("*");
        events.Post();
    }
    Window().ShowPage(TPageId::Events);
    QTableView& grid = Grid("gtvEvents");
    // The SMS channel is not configured, so its column must start hidden; that is what lets the
    // export be shown to leave it out.
    const int hidden = ViewColumnOfField(grid.model(), "S1");
    ASSERT_TRUE(grid.isColumnHidden(hidden));
    QStringList captions;
    // The expected header is the captions of the columns the export itself counts as visible, in
    // that order.
    for (int column : CsvExport::VisibleColumns(grid))
        captions << grid.model()->headerData(column, Qt::Horizontal).toString();
    ASSERT_TRUE(captions.contains("M1"));

    QTemporaryDir dir;
    const QString file = dir.filePath("events.csv");
    QString error;
    ASSERT_TRUE(CsvExport::SaveGrid(grid, file, &error)) << error.toStdString();
    // Python reads the file with ';' as the delimiter and prints the rows as JSON, so quoting and
    // encoding are checked by an independent reader.
    const TToolResult read = RunPython("import csv, json, sys\n"
                                       "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                                       "    print(json.dumps(list(csv.reader(f, delimiter=';'))))\n",
                                       {file});
    ASSERT_TRUE(read.Ok()) << read.errors.toStdString();
    const QJsonArray rows = QJsonDocument::fromJson(read.output).array();
    // One header row plus the three appended events.
    ASSERT_EQ(rows.size(), 4);
    QStringList header;
    for (const QJsonValue& field : rows.at(0).toArray())
        header << field.toString();
    EXPECT_EQ(header, captions);
    EXPECT_FALSE(header.contains(grid.model()->headerData(hidden, Qt::Horizontal).toString()));
    // Columns are found by their caption in the exported header, because the export follows the
    // visible order and not the model's.
    const int name =
        header.indexOf(grid.model()->headerData(ViewColumnOfField(grid.model(), "NAME"), Qt::Horizontal).toString());
    const int m1 = header.indexOf("M1");
    ASSERT_GE(name, 0);
    QStringList names;
    for (int row = 1; row < rows.size(); ++row)
    {
        names << rows.at(row).toArray().at(name).toString();
        EXPECT_EQ(rows.at(row).toArray().at(m1).toString(), "*");
    }
    // Sorted because the test does not fix the order in which the grid shows the rows.
    names.sort();
    EXPECT_EQ(names, (QStringList{"first", "second", "third"}));
}
} // namespace
