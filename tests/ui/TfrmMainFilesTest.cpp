// The main window's configuration files offline: the file choices, the archive export and import
// through the actions (the archive read back by unzip), and the grid text export read back by
// Python's csv module.
#include "MainWindowLookup.h"
#include "e2e/TWholeModules.h"
#include "ui/UiTestSupport.h"

#include "Common/TApplicationManager.h"
#include "Common/TSecrets.h"
#include "data/TdmStatus.h"
#include "platform/TLanguageManager.h"
#include "platform/TSourceTable.h"
#include "platform/TZipArchive.h"
#include "ui/frame/TMainCommands.h"
#include "ui/frame/TMessageUiLink.h"
#include "ui/frame/TfrmMain.h"
#include "ui/pages/TShemasPage.h"
#include "ui/widgets/TCsvExport.h"
#include "ui/widgets/TFileChooser.h"

#include <QAction>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace
{
// The program's data modules around one main data module, the status module and the main window
// over them, with the message box and the data modules' link to it.
class TWindowOverModules
{
public:
    explicit TWindowOverModules(const QString& logFolder) : modules(false)
    {
        dmMain = modules.dm.get();
        dmShemas = modules.shemas.get();
        dmInputs = modules.inputs.get();
        dmVoiceCaptions = modules.voice.get();
        dmGsmOperators = modules.gsm.get();
        dmInEvents = modules.inEvents.get();
        dmServiceEvents = modules.serviceEvents.get();
        dmUevCfg = modules.uevCfg.get();
        dmWifi = modules.wifi.get();
        dmAdminPermissions = modules.admins.get();
        status =
            std::make_unique<TdmStatusAndDebug>(logFolder, TStatusLinkInfo{[] { return cmUSB; }, [] { return 4; }});
        status->SetMainTables(&dmMain->mdSettings, &dmMain->mdModuleProperties);
        status->Init();
        dmStatusAndDebug = status.get();
        window = std::make_unique<TfrmMain>();
        frmMain = window.get();
        messages = std::make_unique<TMessageDialogFixture>(window.get());
        SetUiLink(&link);
        window->DoAfterCreated();
        // Export and import are offered on the general page.
        window->ShowPage(TPageId::GeneralSettings);
    }
    ~TWindowOverModules()
    {
        SetUiLink(nullptr);
        messages.reset();
        window.reset();
        frmMain = nullptr;
        dmStatusAndDebug = nullptr;
        status.reset();
        dmShemas = nullptr;
        dmInputs = nullptr;
        dmVoiceCaptions = nullptr;
        dmGsmOperators = nullptr;
        dmInEvents = nullptr;
        dmServiceEvents = nullptr;
        dmUevCfg = nullptr;
        dmWifi = nullptr;
        dmAdminPermissions = nullptr;
        dmMain = nullptr;
        TFileChooser::ClearAnswers();
    }

    TWholeModules modules;
    std::unique_ptr<TdmStatusAndDebug> status;
    std::unique_ptr<TfrmMain> window;
    std::unique_ptr<TMessageDialogFixture> messages;
    TMessageUiLink link;
};

class TMainWindowFilesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Folder.isValid());
        SetApplication("6.2.0.11");
        m_Window = std::make_unique<TWindowOverModules>(m_Folder.path());
    }
    void TearDown() override
    {
        m_Window.reset();
        g_ApplicationManager = nullptr;
    }

    void SetApplication(const QString& version)
    {
        g_ApplicationManager = nullptr;
        m_Application = std::make_unique<TApplicationManager>("VORN", "Quarl4Kandros", version);
        g_ApplicationManager = m_Application.get();
    }

    TfrmMain& Window() { return *m_Window->window; }
    TdmMain& Dm() { return *m_Window->modules.dm; }
    QString Path(const QString& name) const { return m_Folder.filePath(name); }

    // Triggers the action with the file answer queued; the boxes shown are recorded and answered.
    std::vector<TShownMessage> Run(const char* action, const QString& file, int answer = mrYes)
    {
        std::vector<TShownMessage> shown;
        TFileChooser::QueueAnswer(file);
        for (int i = 0; i < 3; ++i)
            TMessageDialogFixture::QueueRecordAndAnswer(shown, answer);
        QAction* act = ActionNamed(Window(), action);
        EXPECT_TRUE(act->isEnabled()) << action;
        act->trigger();
        EXPECT_EQ(TFileChooser::QueuedAnswers(), 0) << action << ": the file was not asked for";
        TfrmBaseDlg::ClearModalScripts();
        return shown;
    }

    static QStringList ArchiveNames(const QString& file)
    {
        QProcess unzip;
        unzip.start("unzip", {"-Z1", file});
        if (!unzip.waitForFinished(30000) || unzip.exitCode() != 0)
            return {"(unzip failed)"};
        return QString::fromUtf8(unzip.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }
    // unzip -t with the archive password: every entry decrypts and checks.
    static bool ArchiveTests(const QString& file)
    {
        QProcess unzip;
        unzip.start("unzip", {"-t", "-P", QString::fromLatin1(TSecrets::ArchivePassword()), file});
        return unzip.waitForFinished(30000) && unzip.exitCode() == 0;
    }

    QTemporaryDir m_Folder;
    std::unique_ptr<TApplicationManager> m_Application;
    std::unique_ptr<TWindowOverModules> m_Window;
};

// The box shows the constant's text (the label wraps long lines; a reason may follow).
bool Shows(const TShownMessage& shown, const char* constant)
{
    return shown.text.simplified().startsWith(LangText(constant).simplified());
}

QString Text(const std::vector<TShownMessage>& shown)
{
    QStringList texts;
    for (const TShownMessage& m : shown)
        texts << m.text;
    return texts.join(" | ");
}
} // namespace

// The managed actions are switched off while the guard lives and on again when it goes, also when
// a handler ends with an exception.
TEST_F(TMainWindowFilesTest, ActionsComeBackOnEveryPathOut)
{
    QAction* exportAction = ActionNamed(Window(), "actExport");
    ASSERT_TRUE(exportAction->isEnabled());
    try
    {
        TActionsOff off(Window());
        EXPECT_FALSE(exportAction->isEnabled());
        Window().SetDisabled(false);
        EXPECT_TRUE(Window().Disabled()) << "an EnableActions is owed";
        throw std::runtime_error("stop");
    }
    catch (const std::runtime_error&)
    {
    }
    EXPECT_TRUE(exportAction->isEnabled());
    EXPECT_FALSE(Window().Disabled());

    // A cancelled choice leaves every file action with its actions on.
    for (const char* action : {"actExport", "actImport"})
    {
        TFileChooser::QueueAnswer(QString());
        ActionNamed(Window(), action)->trigger();
        EXPECT_EQ(TFileChooser::QueuedAnswers(), 0) << action;
        EXPECT_TRUE(ActionNamed(Window(), action)->isEnabled()) << action;
        EXPECT_FALSE(Window().Disabled()) << action;
    }
    // Loading from a file is never offered, and asks for nothing.
    TFileChooser::QueueAnswer(QString());
    Window().Commands().actLoadFromFileExecute();
    EXPECT_EQ(TFileChooser::QueuedAnswers(), 1);
    TFileChooser::ClearAnswers();
    EXPECT_FALSE(Window().Disabled());
}

// The configuration choice: the folder and name of the file, the proposed name, the extension of
// the module's inputs added to a name without one, and the work folder written back; the log-file
// choice keeps its own folder.
TEST_F(TMainWindowFilesTest, FileChoicesFillFolderAndName)
{
    Dm().SetSetting("WORK_DIRECTORY", m_Folder.path());
    QString folder, name;
    TFileChooser::QueueAnswer(Path("plain"));
    ASSERT_TRUE(Window().Commands().SelectConfigFile(false, folder, name));
    EXPECT_EQ(QDir(folder), QDir(m_Folder.path()));
    EXPECT_TRUE(folder.endsWith(QDir::separator()));
    EXPECT_EQ(name, "plain.cfgk4");
    const TFileChoice asked = TFileChooser::LastChoice();
    EXPECT_FALSE(asked.Open);
    EXPECT_EQ(asked.Folder, m_Folder.path());
    EXPECT_TRUE(asked.ProposedName.endsWith("_backup.cfgk4")) << asked.ProposedName.toStdString();
    EXPECT_EQ(asked.ProposedName.size(), QString("yyyymmdd_hhnnss_backup.cfgk4").size());
    // The dialog lists the archives of both module sizes, by their suffix.
    ASSERT_EQ(asked.Filters.size(), 1);
    EXPECT_TRUE(asked.Filters.first().endsWith("(*.cfgk4 *.cfgk6)")) << asked.Filters.first().toStdString();

    TFileChooser::QueueAnswer(Path("given.cfgk6"));
    ASSERT_TRUE(Window().Commands().SelectConfigFile(true, folder, name));
    EXPECT_EQ(name, "given.cfgk6");
    EXPECT_TRUE(TFileChooser::LastChoice().Open);

    TFileChooser::QueueAnswer(QString());
    EXPECT_FALSE(Window().Commands().SelectConfigFile(true, folder, name));
    EXPECT_TRUE(folder.isEmpty());
    EXPECT_TRUE(name.isEmpty());

    TFileChooser::QueueAnswer(Path("grid"));
    ASSERT_TRUE(Window().Commands().SelectCsvFile(false, folder, name));
    EXPECT_EQ(name, "grid") << "the dialog adds the extension, not the code";
    EXPECT_EQ(TFileChooser::LastChoice().DefaultSuffix, "csv");
    EXPECT_TRUE(TFileChooser::LastChoice().ProposedName.endsWith("_backup.csv"));

    QTemporaryDir logs;
    TFileChooser::QueueAnswer(logs.filePath("today.txt"));
    ASSERT_TRUE(Window().Commands().GetLogFileName(false, folder, name));
    EXPECT_EQ(name, "today.txt");
    EXPECT_TRUE(TFileChooser::LastChoice().ProposedName.endsWith("_log.txt"));
    EXPECT_EQ(QDir(Dm().Setting("DEBUG_WORK_DIRECTORY").AsString()), QDir(logs.path()));
    EXPECT_EQ(QDir(Dm().Setting("WORK_DIRECTORY").AsString()), QDir(m_Folder.path()));
}

// Export writes an archive that unzip opens with the archive password, listing the identification
// file and every table, readable by its owner only; an existing file answered No is left as it was;
// answered Yes it is replaced.
TEST_F(TMainWindowFilesTest, ExportWritesTheArchiveAndAsksBeforeReplacing)
{
    const QString file = Path("module.cfgk4");
    auto shown = Run("actExport", file);
    EXPECT_TRUE(shown.empty()) << Text(shown).toStdString();
    ASSERT_TRUE(QFile::exists(file));
    const QStringList names = ArchiveNames(file);
    for (const char* entry : {"properties.mds", "shemas.mds", "inevents.mds", "uevcfg.mds", "serviceevents.mds",
                              "inputs.mds", "voicecaptions.mds", "admin_permissions.mds"})
        EXPECT_TRUE(names.contains(entry)) << entry << " in " << names.join(',').toStdString();
    EXPECT_TRUE(names.value(0).endsWith(".info")) << names.join(',').toStdString();
    EXPECT_TRUE(ArchiveTests(file));
    EXPECT_EQ(QFile::permissions(file), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);

    const QString other = Path("other.cfgk4");
    {
        QFile keep(other);
        ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
        keep.write("kept as it is");
    }
    shown = Run("actExport", other, mrNo);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].type, mtQuestion);
    EXPECT_TRUE(Shows(shown[0], "FileOverwriteQuestion"));
    {
        QFile kept(other);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), "kept as it is");
    }
    EXPECT_TRUE(ActionNamed(Window(), "actExport")->isEnabled());
    EXPECT_FALSE(Window().Disabled());

    shown = Run("actExport", other, mrYes);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(ArchiveTests(other));
}

// An export that cannot be written warns; a folder in the way stays as it was.
TEST_F(TMainWindowFilesTest, AFailedExportWarns)
{
    ASSERT_TRUE(QDir(m_Folder.path()).mkpath("taken.cfgk4/inside"));
    struct TCase
    {
        QString File;
        size_t Boxes; // the overwrite question first, when something is there
    };
    for (const TCase& c : {TCase{Path("missing/module.cfgk4"), 1}, TCase{Path("taken.cfgk4"), 2}})
    {
        SCOPED_TRACE(c.File.toStdString());
        const auto shown = Run("actExport", c.File, mrYes);
        ASSERT_EQ(shown.size(), c.Boxes) << Text(shown).toStdString();
        EXPECT_EQ(shown.back().type, mtWarning);
        EXPECT_TRUE(Shows(shown.back(), "SaveToFileError")) << shown.back().text.toStdString();
        EXPECT_TRUE(ActionNamed(Window(), "actExport")->isEnabled());
    }
    EXPECT_TRUE(QFileInfo(Path("taken.cfgk4/inside")).isDir());
}

// An archive imported into fresh modules gives the tables that were exported.
TEST_F(TMainWindowFilesTest, ImportIntoFreshModulesGivesEqualTables)
{
    TMemData& props = Dm().mdModuleProperties;
    props.Edit();
    props.FieldByName("SMSC1:CFG.PHNR").SetAsString("+36301234567");
    props.Post();
    TMemData& inputs = m_Window->modules.inputs->mdInputs;
    inputs.First();
    inputs.Edit();
    inputs.FieldByName("POL").SetAsString("1");
    inputs.Post();
    const QString file = Path("whole.cfgk4");
    ASSERT_TRUE(Run("actExport", file).empty());
    const auto exported = m_Window->modules.TableTexts(true);

    m_Window.reset();
    m_Window = std::make_unique<TWindowOverModules>(m_Folder.path());
    ASSERT_NE(m_Window->modules.TableTexts(true), exported);
    const auto shown = Run("actImport", file);
    ASSERT_EQ(shown.size(), 1u) << Text(shown).toStdString();
    EXPECT_EQ(shown[0].type, mtInformation);
    EXPECT_TRUE(Shows(shown[0], "LoadCfgFromFileSuccessful"));
    EXPECT_EQ(m_Window->modules.TableTexts(true), exported);
    EXPECT_EQ(Dm().mdModuleProperties.FieldByName("SMSC1:CFG.PHNR").AsString(), "+36301234567");
    EXPECT_TRUE(Dm().Setting("IMPORT").AsBoolean());
}

// Each result of an import shows its own box (a damaged archive only the data module's).
TEST_F(TMainWindowFilesTest, EachImportResultShowsItsBox)
{
    // An archive without identification is taken when it holds the module's four inputs.
    m_Window->modules.inputs->ConfigureInputs(4);
    const QString same = Path("same.cfgk4");
    ASSERT_TRUE(Run("actExport", same).empty());
    Dm().SetProVersion();
    const QString pro = Path("pro.cfgk4");
    ASSERT_TRUE(Run("actExport", pro).empty());
    Dm().SetStandardVersion();
    SetApplication("5.0.0.1");
    const QString older = Path("older.cfgk4");
    ASSERT_TRUE(Run("actExport", older).empty());
    SetApplication("6.2.0.11");
    // Without the identification file.
    const QString bare = Path("bare.cfgk4");
    {
        QList<TZipEntry> entries, kept;
        TZipArchive source(same, TSecrets::ArchivePassword());
        ASSERT_TRUE(source.Load({"*"}, entries));
        for (const TZipEntry& entry : entries)
            if (!entry.Name.endsWith(".info"))
                kept.append(entry);
        TZipArchive target(bare, TSecrets::ArchivePassword());
        ASSERT_TRUE(target.Save(kept));
    }
    const QString damaged = Path("damaged.cfgk4");
    {
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("PK\x03\x04 not really an archive");
    }
    struct TCase
    {
        QString File;
        TMessageType Type;
        const char* Constant;
    };
    const TCase cases[] = {
        {same, mtInformation, "LoadCfgFromFileSuccessful"}, {pro, mtError, "LoadCfgFromFileIncorrectVersion"},
        {bare, mtWarning, "LoadCfgFromFileUnknownVersion"}, {older, mtWarning, "LoadCfgFromFileDifferentVersion"},
        {damaged, mtWarning, "LoadCfgFileError"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.Constant);
        const auto shown = Run("actImport", c.File);
        ASSERT_EQ(shown.size(), 1u) << Text(shown).toStdString();
        EXPECT_EQ(shown[0].type, c.Type);
        EXPECT_TRUE(Shows(shown[0], c.Constant)) << shown[0].text.toStdString();
        EXPECT_TRUE(ActionNamed(Window(), "actImport")->isEnabled());
    }
}

namespace
{
// The rows Python's csv module reads from a file (delimiter ";").
QList<QStringList> PythonCsvRows(const QString& file)
{
    QProcess python;
    python.start("/usr/bin/python3", {"-c",
                                      "import csv, json, sys\n"
                                      "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                                      "    print(json.dumps(list(csv.reader(f, delimiter=';'))))\n",
                                      file});
    if (!python.waitForFinished(30000) || python.exitCode() != 0)
        return {{"(python failed: " + QString::fromUtf8(python.readAllStandardError()) + ")"}};
    QList<QStringList> rows;
    for (const QJsonValue& row : QJsonDocument::fromJson(python.readAllStandardOutput()).array())
    {
        QStringList fields;
        for (const QJsonValue& field : row.toArray())
            fields << field.toString();
        rows << fields;
    }
    return rows;
}
} // namespace

// The events and debug-log grids go to a text file that Python's csv reads back: a header, then
// every row, values holding ";", quotes and line breaks intact. Elsewhere nothing is asked.
TEST_F(TMainWindowFilesTest, GridTextExportReadsBackWithPythonCsv)
{
    const QStringList values = {"a;b", "say \"hi\"", "two\r\nlines"};
    TMemData& log = m_Window->status->mdDebugLog;
    for (const QString& value : values)
    {
        log.Append();
        log.FieldByName("TIMESTAMP").SetAsString("2026-01-01 10:00:00");
        log.FieldByName("TEXT").SetAsString(value);
        log.Post();
    }
    TMemData& events = m_Window->status->mdEvents;
    for (const QString& value : values)
    {
        events.Append();
        events.FieldByName("NAME").SetAsString(value);
        events.Post();
    }
    for (const auto& [page, count] : {std::pair<const char*, int>{"tsDebugLog", 3}, {"tsEvents", 3}})
    {
        SCOPED_TRACE(page);
        Window().ShowPage(PageIdOf(page));
        const QString file = Path(QString(page) + ".csv");
        const auto shown = Run("actSaveToFile", file);
        EXPECT_TRUE(shown.empty()) << Text(shown).toStdString();
        const QList<QStringList> rows = PythonCsvRows(file);
        ASSERT_EQ(rows.size(), count + 1) << rows.value(0).join('|').toStdString();
        QStringList found;
        for (const QStringList& row : rows.mid(1))
            for (const QString& value : values)
                if (row.contains(value))
                    found << value;
        found.sort();
        QStringList expected = values;
        expected.sort();
        EXPECT_EQ(found, expected);
        EXPECT_EQ(rows[0].size(), rows[1].size());
    }
    // On another page nothing is asked.
    Window().ShowPage(TPageId::GeneralSettings);
    TFileChooser::QueueAnswer(Path("never.csv"));
    Window().Commands().actSaveToFileExecute();
    EXPECT_EQ(TFileChooser::QueuedAnswers(), 1);
    TFileChooser::ClearAnswers();
    EXPECT_FALSE(QFile::exists(Path("never.csv")));
}

// Saving follows the rows as they come to the page in front and go, and the file gives the times as
// the grid shows them.
TEST_F(TMainWindowFilesTest, SavingFollowsTheRowsAndWritesTimesAsTheGridShowsThem)
{
    Window().ShowPage(TPageId::Events);
    QAction* save = ActionNamed(Window(), "actSaveToFile");
    EXPECT_FALSE(save->isEnabled());
    TMemData& events = m_Window->status->mdEvents;
    const QDateTime at(QDate(2026, 12, 16), QTime(7, 0));
    events.Append();
    events.FieldByName("NAME").SetAsString("Riasztás");
    events.FieldByName("TIMESTAMP").SetAsDateTime(at);
    events.Post();
    EXPECT_TRUE(save->isEnabled());

    const QString file = Path("events.csv");
    const auto shown = Run("actSaveToFile", file);
    EXPECT_TRUE(shown.empty()) << Text(shown).toStdString();
    QTableView* grid = GridNamed(Window(), "gtvEvents");
    const int column = ViewColumnOfField(grid->model(), "TIMESTAMP");
    ASSERT_GE(column, 0);
    const qsizetype field = CsvExport::VisibleColumns(*grid).indexOf(column);
    ASSERT_GE(field, 0) << "the time column is shown";
    // What the grid paints in the cell.
    const QModelIndex cell = grid->model()->index(0, column);
    const auto* delegate = qobject_cast<const QStyledItemDelegate*>(grid->itemDelegateForIndex(cell));
    ASSERT_NE(delegate, nullptr);
    const QString gridText = delegate->displayText(cell.data(), grid->locale());
    const QList<QStringList> rows = PythonCsvRows(file);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[1].value(field), gridText);
    EXPECT_FALSE(rows[1].value(field).contains("2026-12-16T07:00")) << rows[1].value(field).toStdString();

    events.Close();
    events.Open();
    EXPECT_FALSE(save->isEnabled());
}

// New and cloned templates are refused once ten are there, also when an archive brought eleven;
// rows deleted but not yet written do not count.
TEST_F(TMainWindowFilesTest, TemplatesAreRefusedAtTenOrMore)
{
    TMemData& shemas = m_Window->modules.shemas->mdShemas;
    const auto fillTo = [&](int rows) {
        while (Dm().GetMemdataRecordCount(shemas) < rows)
        {
            shemas.Append();
            shemas.FieldByName("NAME").SetAsString(QString("T%1").arg(shemas.RecordCount()));
            shemas.Post();
        }
    };
    struct TCase
    {
        int Rows;
        bool Refused;
    };
    for (const TCase& c : {TCase{9, false}, TCase{10, true}, TCase{11, true}})
    {
        SCOPED_TRACE(c.Rows);
        fillTo(c.Rows);
        ASSERT_EQ(Dm().GetMemdataRecordCount(shemas), c.Rows);
        std::vector<TShownMessage> shown;
        TMessageDialogFixture::QueueRecordAndAnswer(shown, mrOk);
        EXPECT_EQ(Window().MainPages().Shemas()->ShemaLimitReached(), c.Refused);
        TfrmBaseDlg::ClearModalScripts();
        ASSERT_EQ(shown.size(), c.Refused ? 1u : 0u);
        if (c.Refused)
        {
            EXPECT_EQ(shown[0].type, mtWarning);
            EXPECT_TRUE(Shows(shown[0], "ShemaMaxCount"));
        }
    }
    // A row marked deleted no longer counts.
    shemas.Last();
    shemas.Edit();
    shemas.FieldByName("STATUS").SetAsInteger(3);
    shemas.Post();
    shemas.Last();
    shemas.Edit();
    shemas.FieldByName("STATUS").SetAsInteger(3);
    shemas.Post();
    EXPECT_FALSE(Window().MainPages().Shemas()->ShemaLimitReached());
}
