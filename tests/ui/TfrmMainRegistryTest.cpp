#include "MainWindowLookup.h"
#include "MainWindowTestSupport.h"
#include "UiTestSupport.h"
#include "connection/TConnectionManager.h"
#include "data/TdmAdminPermissions.h"
#include "data/TdmGsmOperators.h"
#include "data/TdmInEvents.h"
#include "data/TdmInputs.h"
#include "data/TdmMain.h"
#include "data/TdmModuleManager.h"
#include "data/TdmServiceEvents.h"
#include "data/TdmShemas.h"
#include "data/TdmStatus.h"
#include "data/TdmUevCfg.h"
#include "data/TdmWifi.h"
#include "platform/TGroupingProxyModel.h"
#include "platform/TMemDataModel.h"
#include "registrydb/RegistryTestSupport.h"
#include "support/FastTimings.h"
#include "ui/frame/TConfiguratorMenu.h"
#include "ui/frame/TfrmMain.h"
#include "ui/pages/TModuleListPage.h"
#include "ui/pages/TServersPage.h"
#include "ui/widgets/TGridFreeze.h"
#include "widgets/TGroupedTreeView.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QActionGroup>
#include <QHeaderView>
#include <QMenu>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace
{
// The main window over the program's forms and data modules and a connection manager without a
// module (MainWindowTestSupport.h); boxes are answered by the test.
class TMainWindowRegistryFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        BeforeForms();
        if (HasFatalFailure())
            return;
        m_Parts = std::make_unique<TMainWindowParts>();
        m_Parts->MakeWindow();
    }
    void TearDown() override
    {
        m_Parts.reset();
        delete std::exchange(dmModuleManager, nullptr); // one made before a failed set-up
    }

    // Runs before the forms are made; a registry made here is the one they use.
    virtual void BeforeForms() {}
    TfrmMain& Window() { return m_Parts->Window(); }
    TModuleListPage& Modules() { return *Window().MainPages().ModuleManager(); }
    TServersPage& Servers() { return *Window().MainPages().Servers(); }

    static QStringList Column(TMemData& table, const QString& field)
    {
        QStringList values;
        const TBookmark place = table.GetBookmark();
        for (table.First(); !table.Eof(); table.Next())
            values << table.FieldByName(field).AsString();
        (void)table.GotoBookmark(place);
        return values;
    }
    static void SetProperty(const QString& field, const QVariant& value)
    {
        TMemData& table = dmMain->mdModuleProperties;
        const bool editing = table.Editing();
        if (!editing)
            table.Edit();
        table.FieldByName(field).SetValue(value);
        if (!editing)
            table.Post();
    }
    static QString Property(const QString& field) { return dmMain->mdModuleProperties.FieldByName(field).AsString(); }
    static bool Setting(const char* name) { return dmMain->Setting(name).AsBoolean(); }

    std::unique_ptr<TMainWindowParts> m_Parts;
};

// The registry pages over a registry file of their own: older servers and modules (see the
// fixture), a spare relay server no module uses, a module with a stored password, and the built-in
// servers the registry adds when it connects.
class TMainWindowRegistryPagesFixture : public TMainWindowRegistryFixture
{
protected:
    void BeforeForms() override
    {
        ASSERT_TRUE(m_Dir.isValid());
        ASSERT_TRUE(RegistryTest::MakeFile(File(), {"servers-and-modules.sql"}));
        const TToolResult added = RegistryTest::Sqlite(
            File(),
            "INSERT INTO SERVER_CONFIG_VORNMON(UID, PROTOCOL, ADDRESS, PORT, PASSWORD) VALUES "
            "('C000000009', 0, 'spare.example.org', 2102, '');\n"
            "INSERT INTO SERVER(UID, NAME, UID_SERVER_TYPE, BUILT_IN, UID_SERVER_CONFIG, COMMENT) VALUES "
            "('A000000009', 'Spare', '45B0413608', 0, 'C000000009', '');\n"
            "UPDATE MODULE SET PASSWORD = 'stored-secret', USER_NAME = 'installer' WHERE UID = 'M000000001';\n");
        ASSERT_TRUE(added.Ok()) << added.errors.toStdString();
        dmModuleManager = new TdmModuleManager(File(), RegistryTest::ShippedRegistry());
        ASSERT_TRUE(dmModuleManager->Connected());
    }

    QString File() const { return m_Dir.path() + "/ModuleManager.mm3"; }
    TGroupedTreeView& Grid(const char* name) { return *RegistryGridNamed(Window(), name); }
    static TGroupingProxyModel& Grouping(TGroupedTreeView& grid) { return *grid.Grouping(); }

    // The group rows' texts, and the texts of a column of each group's rows.
    static QStringList Groups(TGroupedTreeView& grid)
    {
        QStringList groups;
        for (int g = 0; g < Grouping(grid).rowCount(); ++g)
            groups << Grouping(grid).index(g, 0).data().toString();
        return groups;
    }
    static QStringList Rows(TGroupedTreeView& grid, const QString& group, const QString& header)
    {
        TGroupingProxyModel& model = Grouping(grid);
        int column = -1;
        for (int c = 0; c < model.columnCount(); ++c)
            if (model.headerData(c, Qt::Horizontal).toString() == header)
                column = c;
        QStringList rows;
        for (int g = 0; g < model.rowCount(); ++g)
        {
            const QModelIndex parent = model.index(g, 0);
            if (parent.data().toString() != group)
                continue;
            for (int r = 0; r < model.rowCount(parent); ++r)
                rows << model.index(r, column, parent).data().toString();
        }
        return rows;
    }
    // The captions of the shown columns, left to right.
    static QStringList ShownHeaders(TGroupedTreeView& grid)
    {
        QStringList headers;
        QHeaderView* header = grid.header();
        for (int visual = 0; visual < header->count(); ++visual)
        {
            const int logical = header->logicalIndex(visual);
            if (!header->isSectionHidden(logical))
                headers << Grouping(grid).headerData(logical, Qt::Horizontal).toString();
        }
        return headers;
    }
    static QStringList Column(const QString& file, const QString& sql) { return RegistryTest::Column(file, sql); }

    QTemporaryDir m_Dir;
};

struct TModelCase
{
    const char* Entry;
    int Inputs;
    const char* Type;
    bool Pro;
    bool Wifi;
};
const TModelCase ModelCases[] = {
    {"bbQuarl4_K4", 4, "Quarl4_K4", false, false},     {"bbQuarl4_K4_Pro", 4, "Quarl4_K4", true, false},
    {"bbQuarl4_K6", 6, "Quarl4_K6", false, false},     {"bbQuarl4_K6_Pro", 6, "Quarl4_K6", true, false},
    {"bbQuarl4_K4_WiFi", 4, "Quarl4_K4", false, true}, {"bbQuarl4_K4_WiFi_PRO", 4, "Quarl4_K4", true, true},
    {"bbQuarl4_K6_WiFi", 6, "Quarl4_K6", false, true}, {"bbQuarl4_K6_WiFi_PRO", 6, "Quarl4_K6", true, true},
};
} // namespace

// The configurator's menu: the eight models in order, one exclusive group, "Quarl4 K4" chosen at
// start, each hint its caption; the large button carries the menu.
TEST_F(TMainWindowRegistryFixture, ConfiguratorMenuHoldsTheEightModels)
{
    QToolButton* button = Window().Configurator().Button();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->popupMode(), QToolButton::MenuButtonPopup);
    QMenu* menu = button->menu();
    ASSERT_NE(menu, nullptr);
    QStringList entries;
    for (QAction* action : menu->actions())
        if (action->isCheckable())
        {
            entries << action->objectName();
            EXPECT_EQ(action->toolTip(), action->text());
            ASSERT_NE(action->actionGroup(), nullptr);
            EXPECT_TRUE(action->actionGroup()->isExclusive());
            EXPECT_EQ(action->isChecked(), action->objectName() == "bbQuarl4_K4") << action->text().toStdString();
        }
    QStringList expected;
    for (const TModelCase& c : ModelCases)
        expected << c.Entry;
    EXPECT_EQ(entries, expected);
    EXPECT_EQ(ActionNamed(Window(), "bbQuarl4_K6_WiFi_PRO")->text(), "Quarl4 K6 WiFi Pro");
}

// The button offers its menu to assistive tools, not to the mouse alone: the menu is the button's
// own, so its accessible actions hold "show menu" beside "press".
TEST_F(TMainWindowRegistryFixture, ConfiguratorMenuOpensThroughTheButtonsAccessibleAction)
{
    QToolButton* button = Window().Configurator().Button();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->defaultAction(), ActionNamed(Window(), "actConfigurator"));
    EXPECT_EQ(button->menu(), Window().findChild<QMenu*>("bppmConfigurator"));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(accessible, nullptr);
    QAccessibleActionInterface* actions = accessible->actionInterface();
    ASSERT_NE(actions, nullptr);
    EXPECT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::showMenuAction()))
        << actions->actionNames().join(", ").toStdString();
}

// Each model chosen from the menu: the connection manager's type and input count, the edition and
// variant, and the tables built anew for it (inputs, status tree, module properties).
TEST_F(TMainWindowRegistryFixture, EachModelPreparesItsTables)
{
    for (const TModelCase& c : ModelCases)
    {
        SCOPED_TRACE(c.Entry);
        SetProperty("IPC1:CFG.IP", "10.0.0.1");
        std::vector<TShownMessage> shown;
        TMessageDialogFixture::QueueRecordAndAnswer(shown, mrYes);
        ActionNamed(Window(), c.Entry)->trigger();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].type, mtQuestion);
        EXPECT_EQ(shown[0].text, "Az újrakonfigurálással törli a korábbi beállításokat. Biztosan folytatja?");
        EXPECT_TRUE(ActionNamed(Window(), c.Entry)->isChecked());
        EXPECT_EQ(g_ConnectionManager->ConnectedModuleInputs(), c.Inputs);
        EXPECT_EQ(g_ConnectionManager->ConnectedModuleType(), c.Type);
        EXPECT_EQ(Setting("IS_PRO_VERSION"), c.Pro);
        EXPECT_EQ(Setting("IS_WIFI_VERSION"), c.Wifi);
        QStringList inputs;
        for (int n = 1; n <= c.Inputs; ++n)
            inputs << "IN" + QString::number(n);
        EXPECT_EQ(Column(dmInputs->mdInputs, "ID"), inputs);
        const QStringList keys = Column(dmStatusAndDebug->mdModuleStatus2, "ITEM.KEY");
        EXPECT_EQ(keys.contains("IN6"), c.Inputs == 6);
        EXPECT_EQ(keys.contains("REL1"), c.Inputs == 4);
        EXPECT_TRUE(Property("IPC1:CFG.IP").isEmpty()) << "the properties are built anew";
    }
}

// No to the question changes nothing, but the chosen entry stays chosen: the large button then
// configures that model.
TEST_F(TMainWindowRegistryFixture, NoKeepsEverythingButTheChoice)
{
    SetProperty("IPC1:CFG.IP", "10.0.0.1");
    std::vector<TShownMessage> shown;
    TMessageDialogFixture::QueueRecordAndAnswer(shown, mrNo);
    ActionNamed(Window(), "bbQuarl4_K6_WiFi_PRO")->trigger();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(ActionNamed(Window(), "bbQuarl4_K6_WiFi_PRO")->isChecked());
    EXPECT_FALSE(ActionNamed(Window(), "bbQuarl4_K4")->isChecked());
    EXPECT_EQ(g_ConnectionManager->ConnectedModuleInputs(), 4);
    EXPECT_FALSE(Setting("IS_PRO_VERSION"));
    EXPECT_FALSE(Setting("IS_WIFI_VERSION"));
    EXPECT_EQ(Property("IPC1:CFG.IP"), "10.0.0.1");

    TMessageDialogFixture::QueueRecordAndAnswer(shown, mrYes);
    Window().Configurator().Button()->click();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(g_ConnectionManager->ConnectedModuleInputs(), 6);
    EXPECT_EQ(g_ConnectionManager->ConnectedModuleType(), "Quarl4_K6");
    EXPECT_TRUE(Setting("IS_PRO_VERSION"));
    EXPECT_TRUE(Setting("IS_WIFI_VERSION"));
    EXPECT_EQ(dmInputs->mdInputs.RecordCount(), 6);
}

// Before any choice the large button configures the first model.
TEST_F(TMainWindowRegistryFixture, TheButtonAloneConfiguresTheFirstModel)
{
    dmMain->SetSetting("IS_PRO_VERSION", true);
    std::vector<TShownMessage> shown;
    TMessageDialogFixture::QueueRecordAndAnswer(shown, mrYes);
    Window().Configurator().Button()->click();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(g_ConnectionManager->ConnectedModuleType(), "Quarl4_K4");
    EXPECT_FALSE(Setting("IS_PRO_VERSION"));
    EXPECT_EQ(dmInputs->mdInputs.RecordCount(), 4);
}

// The module grid: one group per server, its row showing the server's name alone; the shown
// columns in order; the password is in no column, the user name and keys are hidden.
TEST_F(TMainWindowRegistryPagesFixture, ModuleGridGroupsByServerName)
{
    TGroupedTreeView& grid = Grid("btvModuleManager");
    EXPECT_EQ(Groups(grid), (QStringList{"Direct", "VORNMon", "YUX broken password", "YUX no password", "YUX one"}));
    EXPECT_EQ(Rows(grid, "YUX one", "Név"), (QStringList{"bare YUX", "YUX with code"}));
    EXPECT_EQ(Rows(grid, "VORNMon", "MAC"), (QStringList{"00:11:22:33:44:55", ""}));
    for (int g = 0; g < Grouping(grid).rowCount(); ++g)
        EXPECT_TRUE(grid.isFirstColumnSpanned(g, QModelIndex()));
    EXPECT_EQ(ShownHeaders(grid), (QStringList{"Név", "Megjegyzés", "ICCID", "Telefonszám", "MAC", "Egyéb azonosító"}));
    // Nothing the grid's model holds is the password, in any column or row.
    TGroupingProxyModel& model = Grouping(grid);
    for (int g = 0; g < model.rowCount(); ++g)
        for (int r = 0; r < model.rowCount(model.index(g, 0)); ++r)
            for (int c = 0; c < model.columnCount(); ++c)
            {
                const QString value = model.index(r, c, model.index(g, 0)).data(Qt::EditRole).toString();
                EXPECT_NE(value, "stored-secret");
                if (value == "installer")
                {
                    EXPECT_TRUE(grid.isColumnHidden(c)) << "the user name column is hidden";
                }
            }
    for (int c = 0; c < model.columnCount(); ++c)
        EXPECT_NE(model.headerData(c, Qt::Horizontal).toString(), "PASSWORD");
}

// The server grid: grouped by the server kind's name, rows by name; choosing a server row makes it
// the registry's current server, a group row leaves the current server alone.
TEST_F(TMainWindowRegistryPagesFixture, ServerGridGroupsByKindSortedByName)
{
    TGroupedTreeView& grid = Grid("gtvServers");
    const QStringList groups = Groups(grid);
    EXPECT_TRUE(groups.contains("VORNMON vevő")) << groups.join("|").toStdString();
    EXPECT_TRUE(groups.contains("Közvetlen kapcsolat")) << groups.join("|").toStdString();
    EXPECT_EQ(Rows(grid, "VORNMON vevő", "Név"),
              (QStringList{"Spare", "VORNMon", "YUX broken password", "YUX no password", "YUX one"}));
    EXPECT_EQ(Rows(grid, "Közvetlen kapcsolat", "Név"), (QStringList{"Alapértelmezett", "Direct"}));
    EXPECT_EQ(ShownHeaders(grid), (QStringList{"Név", "Cím", "Port", "Megjegyzés"}));

    TGroupingProxyModel& model = Grouping(grid);
    const int relay = static_cast<int>(groups.indexOf("VORNMON vevő"));
    const QModelIndex spare = model.index(0, 0, model.index(relay, 0));
    grid.setCurrentIndex(spare);
    EXPECT_EQ(dmModuleManager->cdsServer.FieldByName("NAME").AsString(), "Spare");
    grid.setCurrentIndex(model.index(relay == 0 ? 1 : 0, 0));
    EXPECT_EQ(dmModuleManager->cdsServer.FieldByName("NAME").AsString(), "Spare");
}

// Refresh reads the registry again: a module another program added shows up in its group.
TEST_F(TMainWindowRegistryPagesFixture, RefreshReadsTheRegistryAgain)
{
    Window().ShowPage(TPageId::ModuleManager);
    const TToolResult added =
        RegistryTest::Sqlite(File(), "INSERT INTO MODULE(UID, NAME, UID_MODULE_TYPE, UID_SERVER, IDENTIFIER) VALUES "
                                     "('M000000020', 'added elsewhere', 'C65D5A2948', 'A000000009', '');\n");
    ASSERT_TRUE(added.Ok()) << added.errors.toStdString();
    EXPECT_FALSE(Groups(Grid("btvModuleManager")).contains("Spare"));
    ActionNamed(Window(), "actRefresh")->trigger();
    EXPECT_EQ(Rows(Grid("btvModuleManager"), "Spare", "Név"), QStringList{"added elsewhere"});
}

namespace
{
// The registry file's values as the sqlite3 program reads them.
QStringList ModuleNames(const QString& file)
{
    return RegistryTest::Column(file, "SELECT NAME FROM MODULE WHERE UID_MODULE_TYPE = 'C65D5A2948' ORDER BY NAME");
}
QStringList ServerNames(const QString& file)
{
    return RegistryTest::Column(file, "SELECT NAME FROM SERVER ORDER BY NAME");
}
} // namespace

// Deleting a module asks; No keeps it, Yes deletes it from the file and the grid. With no module
// there is nothing to ask.
TEST_F(TMainWindowRegistryPagesFixture, DeleteModuleAsksAndDeletes)
{
    ASSERT_TRUE(dmModuleManager->cdsModule.Locate("UID", "M000000003"));
    std::vector<TShownMessage> shown;
    TMessageDialogFixture::QueueRecordAndAnswer(shown, mrNo);
    Modules().DeleteModule();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].type, mtQuestion);
    EXPECT_EQ(shown[0].text, "Biztosan törli a modult?");
    EXPECT_TRUE(ModuleNames(File()).contains("YUX no password"));

    TMessageDialogFixture::QueueRecordAndAnswer(shown, mrYes);
    Modules().DeleteModule();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_FALSE(ModuleNames(File()).contains("YUX no password"));
    EXPECT_EQ(ModuleNames(File()).size(), 6);
    EXPECT_FALSE(Groups(Grid("btvModuleManager")).contains("YUX no password"));

    ASSERT_TRUE(RegistryTest::Sqlite(File(), "DELETE FROM MODULE;\n").Ok());
    dmModuleManager->Refresh();
    ASSERT_TRUE(dmModuleManager->cdsModule.IsEmpty());
    TMessageDialogFixture::QueueRecordAndAnswer(shown, mrYes);
    Modules().DeleteModule();
    EXPECT_EQ(shown.size(), 2u) << "no question on an empty list";
}

// A built-in server is refused for clone and delete, and a server a module uses is refused for
// delete, each with an information and without a question or a dialog; the file keeps them. An
// unused server is deleted after Yes, with its configuration row.
TEST_F(TMainWindowRegistryPagesFixture, ServerDeleteAndCloneRules)
{
    int dialogs = 0;
    Servers().SetEditDialog([&dialogs](TEditState) { return ++dialogs, mrCancel; });
    const QStringList before = ServerNames(File());
    struct TCase
    {
        const char* Uid;
        bool Clone;
        const char* Info;
    };
    const TCase refused[] = {
        {"8AB04CAEE1", true, "Cloud szolgáltatás nem törölhető/klónozható."},
        {"8AB04CAEE1", false, "Cloud szolgáltatás nem törölhető/klónozható."},
        {"A000000001", false, "Használatban lévő szerver/szolgáltatás nem törölhető!"},
        {"A000000006", false, "Használatban lévő szerver/szolgáltatás nem törölhető!"},
    };
    for (const TCase& c : refused)
    {
        SCOPED_TRACE(std::string(c.Uid) + (c.Clone ? " clone" : " delete"));
        const QString uid = c.Uid == QLatin1String("8AB04CAEE1")
                                ? RegistryTest::Column(File(), "SELECT UID FROM SERVER WHERE BUILT_IN = 1 AND "
                                                               "UID_SERVER_TYPE = 'FCBEFB21ED'")
                                      .value(0)
                                : QString(c.Uid);
        ASSERT_TRUE(dmModuleManager->cdsServer.Locate("UID", uid));
        std::vector<TShownMessage> shown;
        TMessageDialogFixture::QueueRecordAndAnswer(shown, mrOk);
        if (c.Clone)
            Servers().CloneServer();
        else
            Servers().DeleteServer();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].type, mtInformation);
        EXPECT_EQ(shown[0].text, c.Info);
        EXPECT_EQ(dialogs, 0);
        EXPECT_EQ(ServerNames(File()), before);
    }

    ASSERT_TRUE(dmModuleManager->cdsServer.Locate("UID", "A000000009"));
    std::vector<TShownMessage> shown;
    TMessageDialogFixture::QueueRecordAndAnswer(shown, mrNo);
    Servers().DeleteServer();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].type, mtQuestion);
    EXPECT_EQ(shown[0].text, "Biztosan törli a szervert/szolgáltatást?");
    EXPECT_EQ(ServerNames(File()), before);
    TMessageDialogFixture::QueueRecordAndAnswer(shown, mrYes);
    Servers().DeleteServer();
    EXPECT_FALSE(ServerNames(File()).contains("Spare"));
    EXPECT_TRUE(
        RegistryTest::Column(File(), "SELECT UID FROM SERVER_CONFIG_VORNMON WHERE UID = 'C000000009'").isEmpty());
    EXPECT_FALSE(Rows(Grid("gtvServers"), "VORNMON vevő", "Név").contains("Spare"));
}

// Append, clone and modify open the dialog over the registry's row with their edit state, the
// grid frozen meanwhile; what the dialog posts is in the file, the grids show it.
TEST_F(TMainWindowRegistryPagesFixture, DialogsEditModulesAndServers)
{
    std::vector<TEditState> states;
    std::vector<bool> frozen;
    QString name;
    Modules().SetEditDialog([&](TEditState state) {
        states.push_back(state);
        frozen.push_back(TGridFreeze::Frozen(&Grid("btvModuleManager")));
        dmModuleManager->cdsModule.FieldByName("NAME").SetAsString(name);
        dmModuleManager->cdsModule.FieldByName("UID_SERVER").SetAsString("A000000009");
        dmModuleManager->PostModule();
        return mrOk;
    });
    Servers().SetEditDialog([&](TEditState state) {
        states.push_back(state);
        frozen.push_back(TGridFreeze::Frozen(&Grid("gtvServers")));
        dmModuleManager->cdsServer.FieldByName("NAME").SetAsString(name);
        dmModuleManager->PostServer();
        return mrOk;
    });
    name = "appended";
    Modules().AppendModule();
    ASSERT_TRUE(dmModuleManager->cdsModule.Locate("NAME", "appended"));
    name = "cloned";
    Modules().CloneModule();
    name = "modified";
    Modules().ModifyModule();
    EXPECT_EQ(Rows(Grid("btvModuleManager"), "Spare", "Név"), (QStringList{"appended", "modified"}));
    EXPECT_TRUE(ModuleNames(File()).contains("appended"));
    EXPECT_TRUE(ModuleNames(File()).contains("modified"));
    EXPECT_FALSE(ModuleNames(File()).contains("cloned"));

    ASSERT_TRUE(dmModuleManager->cdsServer.Locate("UID", "A000000009"));
    name = "Spare copy";
    Servers().CloneServer();
    name = "New relay";
    Servers().AppendServer();
    ASSERT_TRUE(dmModuleManager->cdsServer.Locate("UID", "A000000009"));
    name = "Reserve";
    Servers().ModifyServer();
    EXPECT_EQ(states, (std::vector<TEditState>{esAppend, esClone, esModify, esClone, esAppend, esModify}));
    EXPECT_EQ(frozen, std::vector<bool>(6, true));
    EXPECT_TRUE(Grid("btvModuleManager").updatesEnabled());
    EXPECT_TRUE(Grid("gtvServers").updatesEnabled());
    const QStringList servers = ServerNames(File());
    for (const char* server : {"Spare copy", "New relay", "Reserve"})
        EXPECT_TRUE(servers.contains(server)) << server;
    EXPECT_FALSE(servers.contains("Spare"));
    // The modules' group follows the server's new name.
    EXPECT_EQ(Rows(Grid("btvModuleManager"), "Reserve", "Név"), (QStringList{"appended", "modified"}));
}

// The pages' list actions open the registry's own module and server dialogs with their edit
// state; cancelling them writes nothing, leaves nothing in edit and frees the grid. A dialog that
// throws frees the grid too.
TEST_F(TMainWindowRegistryPagesFixture, PageActionsOpenTheDialogsAndCancelChangesNothing)
{
    const QStringList modules = ModuleNames(File());
    QStringList opened;
    const auto cancel = [&](TfrmBaseDlg& dialog) {
        opened << dialog.objectName() + " " + QString::number(dialog.EditState());
        dialog.actCloseExecute();
    };
    Window().ShowPage(TPageId::ModuleManager);
    for (const char* action : {"actAppend", "actModify"})
    {
        TfrmBaseDlg::QueueModalScript(cancel);
        ActionNamed(Window(), action)->trigger();
    }
    EXPECT_EQ(opened,
              (QStringList{QString("frmModuleDlg %1").arg(esAppend), QString("frmModuleDlg %1").arg(esModify)}));
    EXPECT_TRUE(Grid("btvModuleManager").updatesEnabled());
    EXPECT_FALSE(dmModuleManager->cdsModule.Editing());
    EXPECT_EQ(dmModuleManager->Operation(), opNone);
    EXPECT_EQ(ModuleNames(File()), modules);
    ASSERT_TRUE(dmModuleManager->cdsServer.Locate("UID", "A000000009"));
    Window().ShowPage(TPageId::Servers);
    TfrmBaseDlg::QueueModalScript(cancel);
    ActionNamed(Window(), "actClone")->trigger();
    EXPECT_EQ(opened.size(), 3);
    EXPECT_EQ(opened.value(2), QString("frmServerDlg %1").arg(esClone));
    EXPECT_FALSE(dmModuleManager->cdsServer.Editing());
    EXPECT_EQ(ServerNames(File()).count("Spare"), 1);

    Modules().SetEditDialog([](TEditState) -> int { throw std::runtime_error("dialog failed"); });
    EXPECT_THROW(Modules().AppendModule(), std::runtime_error);
    EXPECT_TRUE(Grid("btvModuleManager").updatesEnabled());
    dmModuleManager->CancelModule();
}
