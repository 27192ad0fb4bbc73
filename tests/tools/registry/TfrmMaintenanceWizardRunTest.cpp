#include "tools/registry/TfrmMaintenanceWizard.h"

#include "Common/TApplicationManager.h"
#include "Common/TSecrets.h"
#include "platform/TLanguageManager.h"
#include "platform/TSourceTable.h"
#include "registrydb/RegistryTestSupport.h"
#include "support/EnvGuard.h"
#include "support/QtOwnTexts.h"
#include "support/QtPrinters.h"
#include "support/TLogCapture.h"
#include "support/TempFolders.h"
#include "support/TestPaths.h"
#include "tools/registry/MaintenanceTexts.h"
#include "tools/registry/TWizardModulesGrid.h"
#include "tools/registry/TdmExportImport.h"
#include "tools/registry/TdmMigration.h"
#include "tools/registry/TdmRegistryAccess.h"
#include "tools/registry/TdmWizardImportLog.h"
#include "widgets/TGridColumnChooser.h"
#include "widgets/TGridFilterRow.h"
#include "widgets/TGroupedTreeView.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <tuple>

using namespace RegistryTest;
using TPage = TfrmMaintenanceWizard::TPage;

namespace
{
const QByteArray Table = "NAME\tCOMMENT\tSERVER_PASSWORD\tADDRESS\tPORT\tIDENTIFIER\tPROTOCOL\tDIRECT_IP_ADDRESS\r\n"
                         "Bolt\tfirst\tAB-12\tyux.example.org\t2101\t124\t2\t\r\n"
                         "Direct\t\t\t\t\t\t0\t192.168.1.20\r\n";

// The wizard over a registry made by sqlite3, with its data modules as the program makes them.
class TWizard : public testing::Test
{
protected:
    void SetUp() override
    {
        MaintenanceTexts::Register();
        m_Manager = std::make_unique<TApplicationManager>("VORN", "Mobrix", "2.1.0.153",
                                                          TApplicationManagerOptions::MaintenanceTool(nullptr));
        ASSERT_TRUE(WriteTextFile(m_Manager->CommonSettingsFileName(".common"), "[UI]\nLanguage=1038\n"));
        ASSERT_TRUE(QDir().mkpath(m_Manager->UserCommonDataPath()));
    }
    void TearDown() override
    {
        TfrmMaintenanceWizard::FileDialogHook = nullptr;
        m_Window.reset();
        delete std::exchange(dmExportImport, nullptr);
        delete std::exchange(dmMigration, nullptr);
        delete std::exchange(dmWizardImportLog, nullptr);
        delete std::exchange(dmRegistryAccess, nullptr);
    }

    QString Registry() const { return m_Manager->UserCommonDataPath() + "/" + Registry::FileName; }
    QString Path(const QString& name) const { return m_Folders.Root() + "/" + name; }
    bool MakeRegistry()
    {
        if (!MakeFile(Registry(), {"servers-and-modules.sql"}))
            return false;
        TdmRegistryAccess access(Registry(), QString());
        return access.Connect();
    }
    void Open()
    {
        dmRegistryAccess = new TdmRegistryAccess(Registry(), QString());
        dmWizardImportLog = new TdmWizardImportLog;
        dmMigration = new TdmMigration(*dmRegistryAccess, *dmWizardImportLog, TSecrets::ArchivePassword(),
                                       m_Manager->BrandPath());
        dmExportImport = new TdmExportImport(*dmRegistryAccess, *dmWizardImportLog, TSecrets::ArchivePassword());
        m_Window = std::make_unique<TfrmMaintenanceWizard>(*m_Manager);
        dmRegistryAccess->Init();
        m_Window->show();
    }
    int Page() const { return m_Window->Pages()->currentIndex(); }
    template <typename T> T* Find(const char* name) const { return m_Window->findChild<T*>(name); }
    void Next() { Find<QPushButton>("btnNext")->click(); }
    void Back() { Find<QPushButton>("btnBack")->click(); }
    void Choose(int item)
    {
        ShowMenu();
        Find<QButtonGroup>("rgMainMenu")->button(item)->setChecked(true);
        Next();
    }
    void ShowMenu() { ASSERT_EQ(Page(), TPage::pgMainMenu); }
    QString Message() const { return Find<QLabel>("lblMessage")->text(); }
    QStringList LogTypes() const
    {
        QStringList types;
        for (int row = 0; row < dmWizardImportLog->mdImportLog.RecordCount(); ++row)
            types.append(dmWizardImportLog->mdImportLog.ViewText(row, 2));
        return types;
    }
    QString MigrationFile(const QByteArray& table = Table)
    {
        QDir().mkpath(Path("in"));
        EXPECT_TRUE(WriteTextFile(Path("in/Quarl4.info"), "[Info]\n"));
        EXPECT_TRUE(WriteTextFile(Path("in/modules2.mds"), table));
        const QString archive = Path("old.modules2");
        const TToolResult zip = RunTool("zip", {"-j", "-q", "-P", QString::fromLatin1(TSecrets::ArchivePassword()),
                                                archive, Path("in/Quarl4.info"), Path("in/modules2.mds")});
        EXPECT_TRUE(zip.Ok()) << zip.errors.toStdString();
        return archive;
    }

    TTempFolders m_Folders;
    TEnvGuard m_ProgramDir{"KANDROS_PROGRAM_DIR", TestPaths::ResourcesDir};
    std::unique_ptr<TApplicationManager> m_Manager;
    std::unique_ptr<TfrmMaintenanceWizard> m_Window;
};
} // namespace

// Backup, export, import and restore, each clicked through to its last page, against registries
// checked by sqlite3 and unzip; the pickers add the missing extension.
TEST_F(TWizard, ArchiveOperationsRunToTheirLastPage)
{
    ASSERT_TRUE(MakeRegistry());
    Open();
    EXPECT_FALSE(Find<QPushButton>("btnBack")->isEnabled());

    // Backup
    Choose(3);
    ASSERT_EQ(Page(), TPage::pgBackupFile);
    EXPECT_TRUE(Find<QLineEdit>("teBacupFileName")->text().endsWith("_backup.mm3back"));
    Find<QLineEdit>("teBacupFileName")->setText(Path("registry.mm3back"));
    Next();
    ASSERT_EQ(Page(), TPage::pgMessage);
    EXPECT_EQ(Message(), LangText("BackupSuccessful"));
    EXPECT_FALSE(Find<QPushButton>("btnBack")->isEnabled());
    EXPECT_EQ(RunTool("unzip", {"-Z1", Path("registry.mm3back")}).output, QByteArray("ModuleManager.mm3\n"));
    Next();

    // Export, to a name chosen in the save dialog without its extension
    Choose(1);
    ASSERT_EQ(Page(), TPage::pgExportFile);
    TFileDialogRequest asked;
    TfrmMaintenanceWizard::FileDialogHook = [&](const TFileDialogRequest& request) {
        asked = request;
        return Path("portable");
    };
    Find<QPushButton>("btnSelectteExportFileName")->click();
    EXPECT_TRUE(asked.save);
    EXPECT_TRUE(asked.fileName.endsWith("_backup.mm3ex"));
    EXPECT_EQ(asked.filter, LangText("BackupFiles") + " (*.mm3ex)");
    EXPECT_EQ(Find<QLineEdit>("teExportFileName")->text(), Path("portable.mm3ex"));
    Next();
    ASSERT_EQ(Page(), TPage::pgMessage);
    EXPECT_EQ(Message(), LangText("ExportSuccessful"));
    EXPECT_EQ(RunTool("unzip", {"-Z1", Path("portable.mm3ex")}).output.count('\n'), 8);
    Next();

    // Import of the same registry: everything exists, nothing is added.
    const QByteArray before = Dump(Registry());
    Choose(2);
    ASSERT_EQ(Page(), TPage::pgImportFile);
    Find<QLineEdit>("teLoadFileName")->setText(Path("portable.mm3ex"));
    Next();
    ASSERT_EQ(Page(), TPage::pgImportLog);
    EXPECT_EQ(Find<QPushButton>("btnNext")->text(), LangText("Finish"));
    EXPECT_FALSE(Find<QPushButton>("btnBack")->isEnabled());
    EXPECT_EQ(LogTypes().last(), "3");
    EXPECT_EQ(Dump(Registry()), before);
    Next();

    // Restore: an empty name first, then the backup
    Choose(4);
    ASSERT_EQ(Page(), TPage::pgRestoreFile);
    Next();
    ASSERT_EQ(Page(), TPage::pgMessage);
    EXPECT_EQ(Message(), LangText("RestoreFailedFileNotFound"));
    Next();
    ASSERT_EQ(Sqlite(Registry(), "DELETE FROM MODULE;").Ok(), true);
    Choose(4);
    Find<QLineEdit>("teRestoreFileName")->setText(Path("registry.mm3back"));
    Next();
    ASSERT_EQ(Page(), TPage::pgMessage);
    EXPECT_EQ(Message(), LangText("RestoreSuccessful"));
    EXPECT_EQ(Column(Registry(), "SELECT count(*) FROM MODULE"), QStringList{"8"});
    EXPECT_TRUE(dmRegistryAccess->IsConnected());
    Next();
    EXPECT_EQ(Page(), TPage::pgMainMenu);
}

// The migration clicked through its pages: the file, the module type read from the file, the servers,
// the modules (stars for passwords, the user column for one module type only, "'" refused), and the
// import checked by sqlite3.
TEST_F(TWizard, MigrationRunsThroughItsPages)
{
    ASSERT_TRUE(MakeRegistry());
    Open();
    const QString file = MigrationFile();
    Choose(0);
    ASSERT_EQ(Page(), TPage::pgMigrationFile);
    Next();
    ASSERT_EQ(Page(), TPage::pgMessage);
    EXPECT_EQ(Message(), LangText("FileRquired"));
    Back();
    ASSERT_EQ(Page(), TPage::pgMigrationFile);
    Find<QComboBox>("lcMigrationFileName")->setEditText(file);
    Next();
    ASSERT_EQ(Page(), TPage::pgModuleType);
    auto* moduleType = Find<QComboBox>("lcMigrationModuleType");
    EXPECT_EQ(moduleType->currentData().toString(), "C65D5A2948");
    moduleType->setCurrentIndex(moduleType->findData("7E0137426E"));
    Next();
    ASSERT_EQ(Page(), TPage::pgServers);
    Next();
    ASSERT_EQ(Page(), TPage::pgModules);

    auto* grid = Find<TGroupedTreeView>("grdModules");
    ASSERT_NE(grid, nullptr);
    QAbstractItemModel* model = grid->model();
    auto column = [&](const QString& label) {
        for (int c = 0; c < model->columnCount(); ++c)
            if (model->headerData(c, Qt::Horizontal).toString() == label)
                return c;
        return -1;
    };
    const int user = column(LangText("ColumnUserName"));
    const int password = column(LangText("ColumnPassword"));
    const int name = column(LangText("ColumnName"));
    ASSERT_GE(user, 0);
    EXPECT_FALSE(grid->isColumnHidden(user));
    // The module's row under its server's group row.
    QModelIndex bolt;
    for (int group = 0; group < model->rowCount(); ++group)
        for (int row = 0; row < model->rowCount(model->index(group, 0)); ++row)
            if (const QModelIndex cell = model->index(row, name, model->index(group, 0)); cell.data() == "Bolt")
                bolt = cell;
    ASSERT_TRUE(bolt.isValid());
    EXPECT_TRUE(model->setData(bolt.siblingAtColumn(password), "secret"));
    EXPECT_EQ(bolt.siblingAtColumn(password).data().toString(), "******");
    EXPECT_EQ(bolt.siblingAtColumn(password).data(Qt::EditRole).toString(), "secret");

    // Typing into the grid's name and user editors: the refused characters do not get in.
    for (const auto& [column, typed, kept] :
         {std::tuple{name, "Bo'lt2", "Bolt2"}, {user, "a~d<m>i=n|&$%\",^?'", "admin"}})
    {
        const QModelIndex index = bolt.siblingAtColumn(column);
        std::unique_ptr<QWidget> editor(grid->itemDelegate()->createEditor(grid->viewport(), {}, index));
        auto* line = qobject_cast<QLineEdit*>(editor.get());
        ASSERT_NE(line, nullptr);
        QTest::keyClicks(line, typed);
        EXPECT_EQ(line->text(), kept);
        grid->itemDelegate()->setModelData(line, model, index);
    }
    EXPECT_TRUE(dmMigration->mdModules.Locate("NAME", "Bolt2"));
    EXPECT_EQ(dmMigration->mdModules.FieldByName("USER_NAME").AsString(), "admin");

    // Another module type hides the user column; going back to the servers reloads the file.
    Back();
    ASSERT_EQ(Page(), TPage::pgServers);
    Back();
    ASSERT_EQ(Page(), TPage::pgModuleType);
    moduleType->setCurrentIndex(moduleType->findData("C65D5A2948"));
    Next();
    Next();
    ASSERT_EQ(Page(), TPage::pgModules);
    EXPECT_TRUE(grid->isColumnHidden(user));

    Next();
    ASSERT_EQ(Page(), TPage::pgImportLog);
    EXPECT_EQ(LogTypes().last(), "3");
    EXPECT_EQ(Column(Registry(), "SELECT M.NAME || '|' || M.IDENTIFIER || '|' || M.UID_MODULE_TYPE FROM MODULE M "
                                 "WHERE M.NAME IN ('Bolt', 'Direct') ORDER BY M.NAME"),
              (QStringList{"Bolt|05A124|C65D5A2948", "Direct|192.168.1.20|C65D5A2948"}));
    Next();
    EXPECT_EQ(Page(), TPage::pgMainMenu);
}

// A file that is not an archive: the migration's message page and the import's log give the reason
// in Hungarian alone; the library's own words are in the program's log.
TEST_F(TWizard, AFileThatIsNotAnArchiveIsRefusedInTheUsersLanguage)
{
    TLogCapture log;
    ASSERT_TRUE(MakeRegistry());
    Open();
    const QString text = Path("text.modules2");
    ASSERT_TRUE(WriteTextFile(text, "Ez nem archívum.\n"));
    Choose(0);
    Find<QComboBox>("lcMigrationFileName")->setEditText(text);
    Next();
    ASSERT_EQ(Page(), TPage::pgMessage);
    EXPECT_EQ(Message(), "A fájl megnyitása sikertelen!\nA fájl nem zip archívum, vagy sérült.");
    EXPECT_EQ(log.Count("LoadCfgFromFile (dmMigration)", "Unrecognized archive format"), 1);
    Back();
    Back();

    const QString portable = Path("text.mm3ex");
    ASSERT_TRUE(WriteTextFile(portable, "Ez sem archívum.\n"));
    Choose(2);
    ASSERT_EQ(Page(), TPage::pgImportFile);
    Find<QLineEdit>("teLoadFileName")->setText(portable);
    Next();
    ASSERT_EQ(Page(), TPage::pgImportLog);
    ASSERT_EQ(dmWizardImportLog->mdImportLog.RecordCount(), 1);
    EXPECT_EQ(dmWizardImportLog->mdImportLog.ViewText(0, 1), "A fájl nem zip archívum, vagy sérült.");
    EXPECT_EQ(log.Count("ImportFromFile", "Unrecognized archive format"), 1);
}

// The import log shows when, of what kind, then the message, which takes the room the others leave:
// every column holds its text whole on one line, and the message column is the widest.
TEST_F(TWizard, TheImportLogGivesItsMessageTheRoom)
{
    ASSERT_TRUE(MakeRegistry());
    Open();
    m_Window->resize(884, 563);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_Window.get()));
    Choose(0);
    Find<QComboBox>("lcMigrationFileName")->setEditText(MigrationFile());
    Next();
    Next();
    Next();
    Next();
    ASSERT_EQ(Page(), TPage::pgImportLog);
    QCoreApplication::processEvents();

    auto* log = Find<QTableView>("grdImportLog");
    ASSERT_NE(log, nullptr);
    ASSERT_GT(log->model()->rowCount(), 0);
    const QHeaderView* header = log->horizontalHeader();
    const TMemData& table = dmWizardImportLog->mdImportLog;
    const int time = table.FieldByName("TIMESTAMP").Index();
    const int type = table.FieldByName("TYPE").Index();
    const int message = table.FieldByName("INFORMATION").Index();
    EXPECT_EQ(header->visualIndex(time), 0);
    EXPECT_EQ(header->visualIndex(type), 1);
    EXPECT_EQ(header->visualIndex(message), 2);
    for (const int column : {time, type, message})
        EXPECT_GE(log->columnWidth(column), static_cast<QAbstractItemView*>(log)->sizeHintForColumn(column)) << column;
    EXPECT_GT(log->columnWidth(message), log->columnWidth(type));
    EXPECT_GT(log->columnWidth(message), log->columnWidth(time));
    EXPECT_GE(log->columnWidth(time) + log->columnWidth(type) + log->columnWidth(message), log->viewport()->width())
        << "the message takes the room left";
    EXPECT_FALSE(log->wordWrap());
    EXPECT_LT(log->rowHeight(0), log->fontMetrics().height() + log->fontMetrics().lineSpacing()) << "one line";
}

// While an import runs the window repaints, but Next does nothing and closing waits for the end.
TEST_F(TWizard, NextAndClosingWaitForTheImport)
{
    ASSERT_TRUE(MakeRegistry());
    Open();
    ASSERT_TRUE(m_Window->isVisible());
    const QString file = MigrationFile();
    Choose(0);
    Find<QComboBox>("lcMigrationFileName")->setEditText(file);
    Next();
    Next();
    Next();
    ASSERT_EQ(Page(), TPage::pgModules);

    bool sawBusy = false;
    int pageDuring = -1;
    bool visibleDuring = false;
    QTimer::singleShot(0, m_Window.get(), [&] {
        sawBusy = m_Window->Busy();
        Next();
        m_Window->close();
        pageDuring = Page();
        visibleDuring = m_Window->isVisible();
    });
    Next();
    EXPECT_TRUE(sawBusy);
    EXPECT_EQ(pageDuring, TPage::pgImportLog);
    EXPECT_TRUE(visibleDuring);
    EXPECT_FALSE(m_Window->Busy());
    EXPECT_EQ(LogTypes().last(), "3");
    // The close asked for during the import follows once it has ended.
    const QDeadlineTimer deadline(10000);
    while (m_Window->isVisible() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_FALSE(m_Window->isVisible());
}

// Without a registry file the error page shows DatabaseNotFound; Back leads to a menu where only
// Restore can be chosen, and the restored registry is opened afterwards.
TEST_F(TWizard, RestoreStaysReachableWithoutDatabase)
{
    ASSERT_TRUE(MakeRegistry());
    const QString backupSource = Path("src/ModuleManager.mm3");
    QDir().mkpath(Path("src"));
    ASSERT_TRUE(QFile::rename(Registry(), backupSource));
    const TToolResult zip = RunTool(
        "zip", {"-j", "-q", "-P", QString::fromLatin1(TSecrets::ArchivePassword()), Path("b.mm3back"), backupSource});
    ASSERT_TRUE(zip.Ok());

    Open();
    ASSERT_EQ(Page(), TPage::pgMessage);
    EXPECT_EQ(Message(), LangText("DatabaseNotFound"));
    EXPECT_FALSE(Find<QPushButton>("btnNext")->isEnabled());
    Back();
    ASSERT_EQ(Page(), TPage::pgMainMenu);
    auto* menu = Find<QButtonGroup>("rgMainMenu");
    for (int item = 0; item < 4; ++item)
        EXPECT_FALSE(menu->button(item)->isEnabled()) << item;
    EXPECT_TRUE(menu->button(4)->isChecked());
    Next();
    ASSERT_EQ(Page(), TPage::pgRestoreFile);
    TfrmMaintenanceWizard::FileDialogHook = [&](const TFileDialogRequest& request) {
        EXPECT_FALSE(request.save);
        EXPECT_TRUE(request.fileName.isEmpty());
        return Path("b");
    };
    Find<QPushButton>("btnSelectteRestoreFileName")->click();
    EXPECT_EQ(Find<QLineEdit>("teRestoreFileName")->text(), Path("b.mm3back"));
    Next();
    EXPECT_EQ(Message(), LangText("RestoreSuccessful"));
    EXPECT_TRUE(dmRegistryAccess->IsConnected());
    Next();
    for (int item = 0; item < 4; ++item)
        EXPECT_TRUE(menu->button(item)->isEnabled()) << item;
}

// Ctrl+0 switches between Hungarian and English, and back; every caption follows.
TEST_F(TWizard, CtrlZeroSwitchesTheLanguageTwice)
{
    ASSERT_TRUE(MakeRegistry());
    Open();
    auto* first = Find<QButtonGroup>("rgMainMenu")->button(0);
    const QString hungarian = first->text();
    EXPECT_EQ(hungarian, "Adatok migrálása korábbi modulnyilvántartó verzióból");
    auto* shortcut = m_Window->findChild<QShortcut*>();
    ASSERT_NE(shortcut, nullptr);
    EXPECT_EQ(shortcut->key(), QKeySequence(Qt::CTRL | Qt::Key_0));
    emit shortcut->activated();
    EXPECT_EQ(TLanguageManager::Instance().ActiveLanguage(), 1033);
    EXPECT_EQ(first->text(), "Migrate data from an earlier module registry");
    EXPECT_EQ(Find<QPushButton>("btnNext")->text(), "Next");
    emit shortcut->activated();
    EXPECT_EQ(TLanguageManager::Instance().ActiveLanguage(), 1038);
    EXPECT_EQ(first->text(), hungarian);
    EXPECT_EQ(Find<QPushButton>("btnNext")->text(), "Tovább");
}

// Qt's own texts (the file dialog the file pages open, a text field's right-click menu) are in the
// language the wizard starts in and follow Ctrl+0 to English and back.
TEST_F(TWizard, QtOwnTextsFollowTheLanguage)
{
    ASSERT_TRUE(MakeRegistry());
    Open();
    Choose(2);
    ASSERT_EQ(Page(), TPage::pgImportFile);
    auto* edit = Find<QLineEdit>("teLoadFileName");
    ASSERT_NE(edit, nullptr);
    auto* shortcut = m_Window->findChild<QShortcut*>();
    ASSERT_NE(shortcut, nullptr);
    for (const auto& [language, hungarian] : {std::pair{1038, true}, std::pair{1033, false}, std::pair{1038, true}})
    {
        SCOPED_TRACE(language);
        if (TLanguageManager::Instance().ActiveLanguage() != language)
            emit shortcut->activated();
        ASSERT_EQ(TLanguageManager::Instance().ActiveLanguage(), language);
        const QStringList shown = QtOwnTexts::Shown(*m_Window, *edit);
        EXPECT_EQ(QtOwnTexts::Missing(shown, hungarian), QStringList()) << shown.join(" | ").toStdString();
    }
}

namespace
{
// Modules of two relay servers (two of them on the first) and one of the direct server, named out
// of order.
const QByteArray ThreeServers =
    "NAME\tCOMMENT\tSERVER_PASSWORD\tADDRESS\tPORT\tIDENTIFIER\tPROTOCOL\tDIRECT_IP_ADDRESS\r\n"
    "Bolt\tfirst\tAB-12\tyux.example.org\t2101\t124\t2\t\r\n"
    "Cog\t\tCD-34\trelay.example.org\t2102\t126\t2\t\r\n"
    "Anvil\t\tAB-12\tyux.example.org\t2101\t125\t2\t\r\n"
    "Direct\t\t\t\t\t\t0\t192.168.1.20\r\n";

// The modules page of a migration of file, module type "C65D5A2948".
class TWizardModules : public TWizard
{
protected:
    void OpenModulesPage(const QByteArray& table = ThreeServers)
    {
        ASSERT_TRUE(MakeRegistry());
        Open();
        const QString file = MigrationFile(table);
        Choose(0);
        Find<QComboBox>("lcMigrationFileName")->setEditText(file);
        Next();
        ASSERT_EQ(Page(), TPage::pgModuleType);
        Next();
        if (Page() == TPage::pgServers)
            Next();
        ASSERT_EQ(Page(), TPage::pgModules);
    }
    TWizardModulesGrid& Modules() { return *m_Window->ModulesGrid(); }
    TGroupedTreeView& Grid() { return *Modules().Grid(); }
    int Column(const QString& field) { return ViewColumnOfField(Grid().model(), field); }
    // "group: name, name" for each group row, top to bottom.
    QStringList Groups()
    {
        QAbstractItemModel* model = Grid().model();
        QStringList groups;
        for (int group = 0; group < model->rowCount(); ++group)
        {
            const QModelIndex parent = model->index(group, 0);
            QStringList names;
            for (int row = 0; row < model->rowCount(parent); ++row)
                names << model->index(row, Column("NAME"), parent).data().toString();
            groups << parent.data().toString() + ": " + names.join(", ");
        }
        return groups;
    }
};
} // namespace

// The modules sit under one bold, spanned, expanded row per server, which shows the server's name
// (as the servers page named it); within a server they are sorted by name.
TEST_F(TWizardModules, ModulesAreShownUnderTheirServersGroupRow)
{
    OpenModulesPage();
    const QStringList groups = Groups();
    ASSERT_EQ(groups.size(), 3) << groups.join(" | ").toStdString();
    QAbstractItemModel* model = Grid().model();
    for (int group = 0; group < model->rowCount(); ++group)
    {
        const QModelIndex parent = model->index(group, 0);
        EXPECT_TRUE(Grid().isFirstColumnSpanned(group, QModelIndex()));
        EXPECT_TRUE(Grid().isExpanded(parent));
        EXPECT_TRUE(parent.data(Qt::FontRole).value<QFont>().bold());
        for (int row = 0; row < model->rowCount(parent); ++row)
        {
            const QString uid = model->index(row, Column("UID_SERVER"), parent).data(Qt::EditRole).toString();
            EXPECT_EQ(parent.data().toString(), dmMigration->ServerName(uid).value_or("(none)"));
        }
    }
    const QString yux = dmMigration
                            ->ServerName(dmMigration->mdModules.Locate("NAME", "Bolt")
                                             ? dmMigration->mdModules.FieldByName("UID_SERVER").AsString()
                                             : QString())
                            .value_or("(none)");
    EXPECT_TRUE(groups.contains(yux + ": Anvil, Bolt")) << groups.join(" | ").toStdString();
    EXPECT_TRUE(Grid().isColumnHidden(Column("UID_SERVER")));

    // A server renamed on the servers page names its group.
    Back();
    ASSERT_EQ(Page(), TPage::pgServers);
    ASSERT_TRUE(dmMigration->mdServers.Locate("NAME", yux));
    dmMigration->mdServers.Edit();
    dmMigration->mdServers.FieldByName("NAME").SetAsString("Main relay");
    dmMigration->mdServers.Post();
    Next();
    ASSERT_EQ(Page(), TPage::pgModules);
    EXPECT_TRUE(Groups().contains("Main relay: Anvil, Bolt")) << Groups().join(" | ").toStdString();
}

// Typing into the filter row filters the grid once, half a second after the last key: a burst of
// keys changes nothing until then; the rows left are those whose name contains the text, in any
// case, under their servers. Emptying the cell shows every module again, once more after the delay.
TEST_F(TWizardModules, TheFilterRowFiltersOnceHalfASecondAfterTheLastKey)
{
    OpenModulesPage();
    const QStringList all = Groups();
    auto* name = m_Window->findChild<QLineEdit*>("edtFilterNAME");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->placeholderText(), LangText("FilterRowText"));
    QTimer* delay = Modules().FilterRow()->DelayTimer();
    EXPECT_EQ(delay->interval(), 500);
    EXPECT_TRUE(delay->isSingleShot());
    QSignalSpy refiltered(Modules().Filter(), &TGridFilterProxy::Refiltered);

    QTest::keyClicks(name, "nV");
    EXPECT_TRUE(delay->isActive());
    EXPECT_EQ(refiltered.count(), 0);
    EXPECT_EQ(Groups(), all) << "nothing filtered before the delay";
    ASSERT_TRUE(refiltered.wait(5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(refiltered.count(), 1);
    EXPECT_FALSE(delay->isActive());
    ASSERT_EQ(Groups().size(), 1) << Groups().join(" | ").toStdString();
    EXPECT_TRUE(Groups().first().endsWith(": Anvil"));

    name->clear();
    EXPECT_EQ(Groups().size(), 1);
    ASSERT_TRUE(refiltered.wait(5000));
    EXPECT_EQ(refiltered.count(), 2);
    EXPECT_EQ(Groups(), all);
}

// Each filter cell stands above its column and is hidden with it; the check box and the password
// have none.
TEST_F(TWizardModules, FilterCellsStandAboveTheirColumns)
{
    OpenModulesPage();
    m_Window->resize(900, 600);
    QCoreApplication::processEvents();
    QHeaderView* header = Grid().header();
    for (const char* field : {"NAME", "MAC_IDENTIFIER", "IDENTIFIER", "COMMENT"})
    {
        auto* cell = m_Window->findChild<QLineEdit*>(QString("edtFilter") + field);
        ASSERT_NE(cell, nullptr) << field;
        EXPECT_TRUE(cell->isVisible()) << field;
        EXPECT_EQ(cell->width(), header->sectionSize(Column(field))) << field;
        EXPECT_EQ(cell->mapTo(m_Window.get(), QPoint(0, 0)).x(),
                  header->mapTo(m_Window.get(), QPoint(header->sectionViewportPosition(Column(field)), 0)).x())
            << field;
    }
    EXPECT_FALSE(m_Window->findChild<QLineEdit*>("edtFilterUSER_NAME")->isVisible()) << "its column is hidden";
    EXPECT_EQ(m_Window->findChild<QLineEdit*>("edtFilterPASSWORD"), nullptr);
    EXPECT_EQ(m_Window->findChild<QLineEdit*>("edtFilterIMPORT"), nullptr);
}

// The column chooser, from the grid menu, offers the module columns a user may show or hide: the
// user column only for the module type that has users.
TEST_F(TWizardModules, TheColumnChooserOffersTheUserColumnForItsModuleTypeOnly)
{
    OpenModulesPage();
    const auto listed = [this] {
        emit Grid().customContextMenuRequested(QPoint(5, 5));
        auto* menu = m_Window->findChild<QMenu*>("ppmGridActions");
        menu->hide();
        QAction* chooser = m_Window->findChild<QAction*>("actColumnChooser");
        EXPECT_TRUE(menu->actions().contains(chooser));
        EXPECT_EQ(chooser->text(), QString::fromUtf8("Oszlopválasztó"));
        chooser->trigger();
        EXPECT_TRUE(TGridColumnChooser::Of(&Grid())->isVisible());
        QStringList fields = TGridColumnChooser::Of(&Grid())->ListedFields();
        TGridColumnChooser::Of(&Grid())->close();
        return fields;
    };
    EXPECT_EQ(listed(), (QStringList{"IMPORT", "NAME", "MAC_IDENTIFIER", "IDENTIFIER", "PASSWORD", "COMMENT"}));

    Back();
    if (Page() == TPage::pgServers)
        Back();
    ASSERT_EQ(Page(), TPage::pgModuleType);
    auto* moduleType = Find<QComboBox>("lcMigrationModuleType");
    moduleType->setCurrentIndex(moduleType->findData("7E0137426E"));
    Next();
    Next();
    ASSERT_EQ(Page(), TPage::pgModules);
    EXPECT_EQ(listed(),
              (QStringList{"IMPORT", "NAME", "MAC_IDENTIFIER", "IDENTIFIER", "USER_NAME", "PASSWORD", "COMMENT"}));
}

// An empty grid shows "Nincs megjelenítendő adat" inside it, in the language chosen; a grid with rows
// does not.
TEST_F(TWizard, AnEmptyGridShowsItsEmptyText)
{
    ASSERT_TRUE(MakeRegistry());
    Open();
    for (const char* grid : {"grdServers", "grdModules", "grdImportLog"})
    {
        auto* text = m_Window->findChild<QLabel*>(QString(grid) + "NoDataToDisplay");
        ASSERT_NE(text, nullptr) << grid;
        EXPECT_EQ(text->text(), QString::fromUtf8("Nincs megjelenítendő adat")) << grid;
        EXPECT_FALSE(text->isHidden()) << grid;
    }
    emit m_Window->findChild<QShortcut*>()->activated();
    EXPECT_EQ(m_Window->findChild<QLabel*>("grdModulesNoDataToDisplay")->text(), "No data to display");
    emit m_Window->findChild<QShortcut*>()->activated();

    const QString file = MigrationFile();
    Choose(0);
    Find<QComboBox>("lcMigrationFileName")->setEditText(file);
    Next();
    Next();
    EXPECT_TRUE(m_Window->findChild<QLabel*>("grdServersNoDataToDisplay")->isHidden());
    Next();
    EXPECT_TRUE(m_Window->findChild<QLabel*>("grdModulesNoDataToDisplay")->isHidden());
    Next();
    EXPECT_TRUE(m_Window->findChild<QLabel*>("grdImportLogNoDataToDisplay")->isHidden());
}
