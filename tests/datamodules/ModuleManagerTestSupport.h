#pragma once

#include "data/TdmModuleManager.h"
#include "registrydb/RegistryTestSupport.h"
#include "support/QtPrinters.h"
#include "support/TLogCapture.h"
#include "support/TRecordingUiLink.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// A cloud client that ends each job when the test says so, keeping the link's promises (one done per
// job, none for a replaced or abandoned job) unless told to break them.
class TFakeQorNextLink : public TQorNextClientLink
{
public:
    struct TOpened
    {
        TQorNextJobNumber number = 0;
        TQorNextClientJob job;
        std::function<void()> done;
    };

    TQorNextJobNumber Open(const TQorNextClientJob& job, std::function<void()> done) override
    {
        const TQorNextJobNumber number = ++m_Last;
        opened.push_back({number, job, std::move(done)});
        m_Message.clear();
        m_Devices.clear();
        m_Parameters = {};
        if (onOpen)
            onOpen(number);
        return number;
    }

    QString ErrorMessage() override { return std::exchange(m_Message, QString()); }
    QList<TQorNextDevice> TakeDeviceList() override { return std::exchange(m_Devices, {}); }
    TQorNextConnectionParameters ConnectionParameters() override { return m_Parameters; }
    bool Begun(TQorNextJobNumber job) override { return !begun || begun(job); }
    void Abandon(TQorNextJobNumber job) override { abandoned.push_back(job); }

    // Ends a job with these results and runs its done, as the client does for the current job.
    // anyway: also for a job that was replaced or abandoned (a client that breaks its promise).
    void Finish(TQorNextJobNumber number, const QString& message, const QList<TQorNextDevice>& devices = {},
                const TQorNextConnectionParameters& parameters = {}, bool anyway = false)
    {
        const bool current =
            number == m_Last && std::find(abandoned.begin(), abandoned.end(), number) == abandoned.end();
        if (!current && !anyway)
            return;
        m_Message = message;
        m_Devices = devices;
        m_Parameters = parameters;
        for (const TOpened& job : opened)
            if (job.number == number && job.done)
                job.done();
    }

    // Ends the job from the event loop, as the client's done arrives from its thread.
    void FinishLater(TQorNextJobNumber number, const QString& message, const TQorNextConnectionParameters& parameters,
                     bool anyway = false)
    {
        QTimer::singleShot(
            0, [this, number, message, parameters, anyway] { Finish(number, message, {}, parameters, anyway); });
    }

    TQorNextJobNumber Last() const { return m_Last; }

    std::function<void(TQorNextJobNumber)> onOpen;
    // Whether the client has taken a job up; empty: every job at once.
    std::function<bool(TQorNextJobNumber)> begun;
    std::vector<TOpened> opened;
    std::vector<TQorNextJobNumber> abandoned;

private:
    TQorNextJobNumber m_Last = 0;
    QString m_Message;
    QList<TQorNextDevice> m_Devices;
    TQorNextConnectionParameters m_Parameters;
};

// The connection fields of the main data module's settings row, as the registry reads and writes them.
inline std::unique_ptr<TMemData> MakeConnectionSettings()
{
    auto settings = std::make_unique<TMemData>("mdSettings");
    for (const char* name : {"YUX_MODULE", "VORNMON_MODULE", "VORNAPI_MODULE", "UDP_MODULE", "YUX_SERVER",
                             "VORNMON_SERVER", "VORNAPI_SERVER", "UDP_SERVER", "YUX_GROUP_IDENTIFIER", "YUX_IDENTIFIER",
                             "VORNMON_IDENTIFIER", "VORNAPI_IDENTIFIER", "UDP_MODULE_IP", "YUX_PASSWORD",
                             "VORNMON_PASSWORD", "VORNAPI_PASSWORD", "UDP_PASSWORD"})
        settings->AddField(name, TFieldType::String, 50);
    settings->Open();
    settings->Append();
    return settings;
}

// A registry data module on a working copy of its own, seeded from the shipped registry the build
// made, with a recording user interface, a fake cloud client and connection settings.
class TModuleManagerTest : public RegistryTest::TRegistryFileTest
{
protected:
    void SetUp() override
    {
        RegistryTest::TRegistryFileTest::SetUp();
        Create();
    }

    void Create(const TModuleManagerTiming& timing = {})
    {
        m_Manager.reset();
        m_Manager = std::make_unique<TdmModuleManager>(File(), RegistryTest::ShippedRegistry(), timing);
        m_Manager->SetCloudLink(&m_Link);
        m_Manager->SetConnectionSettings(m_Settings.get());
        m_Manager->SetConnectionModeSource([this] { return m_Mode; });
        m_Manager->SetModuleStatusSource([this](const QString& item) { return m_Status.value(item); });
        ASSERT_TRUE(m_Manager->Connected());
    }

    TdmModuleManager& Manager() { return *m_Manager; }

    // Statements run by the sqlite3 program on the working copy, then the lists are read again.
    void Sql(const QByteArray& statements)
    {
        const TToolResult result = RegistryTest::Sqlite(File(), statements);
        ASSERT_TRUE(result.Ok()) << result.errors.toStdString();
        Manager().Refresh();
        ASSERT_TRUE(Manager().Connected());
    }

    // "a|b|c" per row of a query's result, as the sqlite3 program prints it.
    QStringList Query(const QString& sql) { return RegistryTest::Column(File(), sql); }

    // The shown rows of a list, fields joined by "|" (null as empty).
    static QStringList Rows(const TMemData& list, const QStringList& fields)
    {
        QStringList rows;
        for (int row = 0; row < list.RecordCount(); ++row)
        {
            QStringList values;
            for (const QString& name : fields)
                values.append(list.ViewText(row, list.FieldByName(name).Index()));
            rows.append(values.join('|'));
        }
        return rows;
    }

    void SetSetting(const QString& name, const QString& value) { m_Settings->FieldByName(name).SetAsString(value); }
    QString Setting(const QString& name) const { return m_Settings->FieldByName(name).AsString(); }

    TLogCapture m_Log;
    TRecordingUiLink m_Ui;
    TFakeQorNextLink m_Link;
    std::unique_ptr<TMemData> m_Settings = MakeConnectionSettings();
    TConnectionMode m_Mode = cmNone;
    QHash<QString, QString> m_Status;
    std::unique_ptr<TdmModuleManager> m_Manager;
};

// A server of each kind with a configuration row, beside the two built-in ones.
inline const QByteArray RegistryRows = R"SQL(
INSERT INTO SERVER VALUES ('S000000001','Relay VORNMon','45B0413608',0,'C000000001','');
INSERT INTO SERVER_CONFIG_VORNMON VALUES ('C000000001',0,'vm.example',3535,'');
INSERT INTO SERVER VALUES ('S000000002','Relay YUX','45B0413608',0,'C000000002','');
INSERT INTO SERVER_CONFIG_VORNMON VALUES ('C000000002',1,'yux.example',3333,'1A-pw');
INSERT INTO SERVER VALUES ('S000000003','Cloud service','5CEBAF651F',0,'C000000003','');
INSERT INTO SERVER_CONFIG_QORNEXT VALUES ('C000000003','qor.example',18010,'Acme','installer','','1','qpw');
INSERT INTO SERVER VALUES ('S000000004','API relay','FCBEFB21ED',0,'C000000004','');
INSERT INTO SERVER_CONFIG_CLOUD VALUES ('C000000004','api.example',2021);
)SQL";
