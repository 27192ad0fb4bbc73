#pragma once

// A main data module with three module tables registered as stages, over a data slot that the
// simulated module answers, driven as the main window's read/write timer drives it.

#include "data/RowState.h"
#include "data/TdmMain.h"

#include "connection/handlers/HandlerTestSupport.h"
#include "platform/TDBHelper.h"
#include "sim/TSimInProcessConnector.h"
#include "support/TRecordingUiLink.h"

#include <QMap>

#include <memory>

namespace StagesTest
{
using namespace HandlerTest;

inline QString ImageFile(const QString& name)
{
    return QString::fromUtf8(TestPaths::DataDir) + "/stages/" + name;
}

inline const QStringList SchemeFields = {"NAME", "PR1", "PR2", "PR3", "PR4", "PR5", "PR6"};
inline const QStringList EventFields = {"UID", "INPUT", "SCHEME", "ACTIVE"};
inline const QStringList AdminFields = {"UID", "NAME", "PASSWORD"};

// The data module that holds the tables: a scheme-like table (key NAME, tag 2), an event-like table
// (key UID) and an admin-permission-like table; Init empties them.
class TTablesModule : public TdmBase
{
public:
    TTablesModule() : TdmBase("dmTables")
    {
        schemes.AddField("STATUS", TFieldType::Integer);
        schemes.AddField("NAME", TFieldType::String, 20, 2);
        for (int i = 1; i <= 6; ++i)
            schemes.AddField("PR" + QString::number(i), TFieldType::String, 8, 1);
        schemes.AddField("PR1_CAPTION", TFieldType::String, 50, 0);
        events.AddField("STATUS", TFieldType::Integer);
        events.AddField("UID", TFieldType::String, 10, 2);
        events.AddField("INPUT", TFieldType::Integer, 0, 1);
        events.AddField("SCHEME", TFieldType::String, 20, 1);
        events.AddField("ACTIVE", TFieldType::Boolean, 0, 1);
        admins.AddField("STATUS", TFieldType::Integer);
        admins.AddField("UID", TFieldType::String, 10, 2);
        admins.AddField("NAME", TFieldType::String, 20, 1);
        admins.AddField("PASSWORD", TFieldType::String, 20, 1);
        for (TMemData* table : Tables())
            table->OnNewRecord = [](TMemData& t) { TDBHelper::InitFieldsOnNewRecord(t); };
        Init();
    }
    void Localize() override {}
    void Init() override
    {
        for (TMemData* table : Tables())
        {
            table->Close();
            table->Open();
            RowState::UseViewRule(*table);
        }
        ++inits;
    }
    std::vector<TMemData*> Tables() { return {&schemes, &events, &admins}; }

    TMemData schemes{"mdShemas"};
    TMemData events{"mdInEvents"};
    TMemData admins{"mdAdminPermissions"};
    int inits = 0;
};

// Table edits as the editing interface makes them.
inline void AddRow(TMemData& table, const QMap<QString, QVariant>& values)
{
    table.CheckBrowseMode();
    table.Append();
    for (auto it = values.begin(); it != values.end(); ++it)
        table.FieldByName(it.key()).SetValue(it.value());
    RowState::PostRow(table, ssNew);
}

inline void ModifyRow(TMemData& table, const QString& keyField, const QString& key,
                      const QMap<QString, QVariant>& values)
{
    table.CheckBrowseMode();
    ASSERT_TRUE(table.Locate(keyField, key)) << key.toStdString();
    table.Edit();
    for (auto it = values.begin(); it != values.end(); ++it)
        table.FieldByName(it.key()).SetValue(it.value());
    RowState::PostRow(table, ssModified);
}

inline void DeleteRow(TMemData& table, const QString& keyField, const QString& key)
{
    table.CheckBrowseMode();
    ASSERT_TRUE(table.Locate(keyField, key)) << key.toStdString();
    RowState::DeleteRow(table);
}

// Every row, deleted ones included, as "key:STATUS".
inline QStringList RowStates(TMemData& table, const QString& keyField)
{
    const bool filtered = table.Filtered();
    table.SetFiltered(false);
    QStringList rows;
    for (table.First(); !table.Eof(); table.Next())
        rows << table.FieldByName(keyField).AsString() + ":" + table.FieldByName("STATUS").AsString();
    table.SetFiltered(filtered);
    return rows;
}

// The main data module with the tables registered, on the data slot that g_DataSlot names.
struct TStagesModule
{
    TStagesModule()
    {
        TDataModules modules;
        modules.InEvents = &tables; // reinitialised with the others before a read
        dm = std::make_unique<TdmMain>(modules);
        dm->DoAfterCreated();
        dm->SetSetting("POWER_USER", true);
        dm->SetSetting("LOG_DEBUG", true);
        dm->RegisterTableStage(
            TConfigTable::Schemes,
            {[this] { dm->ReadMemdata("EVSCH", tables.schemes, SchemeFields, "Schemes"); }, &tables.schemes});
        dm->RegisterTableStage(
            TConfigTable::InEvents,
            {[this] { dm->ReadMemdata("INEV", tables.events, EventFields, "Events"); }, &tables.events});
        dm->RegisterTableStage(
            TConfigTable::AdminPermissions,
            {[this] { dm->ReadMemdata("CFGACR", tables.admins, AdminFields, "Admins"); }, &tables.admins});
    }

    int Status() const { return dm->Setting("READ_WRITE_OPERATION_STATUS").AsInteger(); }
    int Type() const { return dm->Setting("READ_WRITE_OPERATION_TYPE").AsInteger(); }

    // Starts a sequence as the read or write action does and ticks as the timer does until it ends.
    // Every status the ticks found is recorded.
    [[nodiscard]] bool Run(int type)
    {
        dm->SetSetting("READ_WRITE_OPERATION_TYPE", type);
        dm->SetSetting("READ_WRITE_OPERATION_STATUS", 1);
        statuses.clear();
        return PumpUntil(
            [&] {
                if (statuses.isEmpty() || statuses.last() != Status())
                    statuses.append(Status());
                return !dm->RunReadWriteStage();
            },
            std::chrono::milliseconds(15000));
    }

    TMemField& Property(const QString& name) { return dm->mdModuleProperties.FieldByName(name); }
    void EditProperty(const QString& name, const QVariant& value)
    {
        if (!dm->mdModuleProperties.Editing())
            dm->mdModuleProperties.Edit();
        Property(name).SetValue(value);
    }

    TTablesModule tables;
    std::unique_ptr<TdmMain> dm;
    QList<int> statuses;
};

// A test fixture with the stages module over a data slot on the in-process link to the simulated
// module, which answers from the stages image; TTestBase is the test's base (plain or with a
// parameter).
template <class TTestBase = testing::Test> class StagesFixture : public TTestBase
{
protected:
    // A handler given answers in place of the image (it may pass requests on to config).
    void StartStages(TSimCommandModule::THandler handler = {})
    {
        QString error;
        ASSERT_TRUE(config->Load(ImageFile("module-image.txt"), &error)) << error.toStdString();
        if (!handler)
            handler = [this](const QString& request, int count) { return config->Handle(request, count); };
        module->SetHandler(std::move(handler));
        connector = std::make_shared<TSimInProcessConnector>(module);
        connector->Open({});
        fixture.Start(connector);
        stages = std::make_unique<TStagesModule>();
    }

    void StopStages()
    {
        stages.reset();
        fixture.Stop();
        connector.reset();
    }

    TdmMain& Dm() { return *stages->dm; }
    TTablesModule& Tables() { return stages->tables; }

    TLogCapture log; // first: outlives every thread that logs
    TRecordingUiLink ui;
    std::shared_ptr<TSimCommandModule> module = std::make_shared<TSimCommandModule>();
    std::shared_ptr<TSimConfigModule> config = std::make_shared<TSimConfigModule>();
    std::shared_ptr<TSimInProcessConnector> connector;
    TSlotFixture fixture;
    std::unique_ptr<TStagesModule> stages;
};
} // namespace StagesTest
