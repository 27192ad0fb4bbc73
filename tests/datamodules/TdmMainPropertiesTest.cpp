// The module's properties ("CFG") read from and written to the simulated module through the data
// slot, as the main data module's read and write stages do them.

#include "data/TdmMain.h"

#include "connection/handlers/HandlerTestSupport.h"
#include "sim/SimWait.h"
#include "sim/TSimHidBus.h"
#include "sim/TSimHidModule.h"
#include "sim/TSimInProcessConnector.h"
#include "sim/TSimWholeModule.h"
#include "support/FastTimings.h"
#include "support/TRecordingUiLink.h"
#include "transports/THIDConnector.h"
#include "transports/hid/HidTestSupport.h"

#include <QRegularExpression>

using namespace HandlerTest;

namespace
{
QString CfgFixture()
{
    return QString::fromUtf8(TestPaths::DataDir) + "/dmmain/cfg-image.txt";
}

// Secrets of the fixture that no log line may hold in clear.
const QStringList FixtureSecrets = {"Apn-Secret-77", "9F86D081884C7D659A2FEAA0C55AD015",
                                    "C1AB0123456789ABCDEF0123456789A", "1E2A4F6B8C0D2E4F6A8B0C2D4E6F8A0B"};

// One parameter item of the image: group, key, value.
struct TItem
{
    QString group;
    QString key;
    QString value;
};

// The items of the image's CFG rows, read from the image itself (not through the program).
QList<TItem> ImageItems(const TSimConfigModule& config)
{
    QList<TItem> items;
    const QMap<int, QStringList> rows = config.Rows("CFG");
    for (const QStringList& row : rows)
    {
        const QString values = row.value(1).mid(1, row.value(1).size() - 2);
        for (const QString& item : values.split('~'))
        {
            const qsizetype caret = item.indexOf('^');
            if (caret >= 0)
                items.append({row.value(0), item.left(caret), item.mid(caret + 1)});
        }
    }
    return items;
}

// The registry as the data module asks it for the server of a module's remote parameters.
class TFakeRegistry : public TModuleRegistryLink
{
public:
    QString GetCloudUID(const QString& address, const QString& port) override
    {
        asked.append(address + ":" + port);
        return QStringLiteral("ABCDEF0123");
    }
    QStringList asked;
};

// The main data module over a data slot that the simulated module's configuration image answers.
class TdmMainPropertiesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(config->Load(CfgFixture(), &error)) << error.toStdString();
        module->SetHandler([this](const QString& request, int count) -> std::optional<TSimCommandModule::TReply> {
            if (hook)
                if (std::optional<TSimCommandModule::TReply> own = hook(request, count))
                    return own;
            return config->Handle(request, count);
        });
        connector = std::make_shared<TSimInProcessConnector>(module);
        connector->Open({});
        fixture.Start(connector);
        CreateDataModule();
    }

    void TearDown() override
    {
        dm.reset();
        fixture.Stop();
        connector.reset();
    }

    void CreateDataModule()
    {
        dm = std::make_unique<TdmMain>();
        dm->SetRegistryLink(&registry);
        dm->DoAfterCreated();
        // Debug lines in clear, so the secret checks see everything that was logged.
        dm->SetSetting("POWER_USER", true);
        dm->SetSetting("LOG_DEBUG", true);
    }

    int Status() const { return dm->Setting("READ_WRITE_OPERATION_STATUS").AsInteger(); }

    // The first read stage, until its callback has run.
    void Read()
    {
        dm->SetSetting("READ_WRITE_OPERATION_TYPE", 0);
        dm->SetSetting("READ_WRITE_OPERATION_STATUS", 1);
        dm->ReadModuleProperties();
        ASSERT_EQ(Status(), 2);
        ASSERT_TRUE(PumpUntil([&] { return Status() != 2; }));
        ASSERT_EQ(Status(), 3);
    }

    // The last write stage, until the sequence has ended.
    void Write()
    {
        dm->SetSetting("READ_WRITE_OPERATION_TYPE", 1);
        dm->SetSetting("READ_WRITE_OPERATION_STATUS", 19);
        dm->WriteModuleProperties();
        ASSERT_TRUE(PumpUntil([&] { return Status() == 0; }));
    }

    TMemField& Property(const QString& name) { return dm->mdModuleProperties.FieldByName(name); }

    void Edit(const QString& name, const QVariant& value)
    {
        if (!dm->mdModuleProperties.Editing())
            dm->mdModuleProperties.Edit();
        Property(name).SetValue(value);
    }

    QStringList PropertyWrites() const
    {
        QStringList writes;
        for (const QString& request : module->Requests())
            if (request.startsWith("PROP => ") && request.contains('=') && !request.endsWith('?'))
                writes.append(request.mid(8));
        return writes;
    }

    void ExpectNoSecretLogged()
    {
        for (const QString& line : log.Lines())
            for (const QString& secret : FixtureSecrets)
                EXPECT_FALSE(line.contains(secret)) << line.toStdString();
    }

    TLogCapture log; // first: outlives every thread that logs
    TRecordingUiLink ui;
    TFakeRegistry registry;
    std::shared_ptr<TSimCommandModule> module = std::make_shared<TSimCommandModule>();
    std::shared_ptr<TSimConfigModule> config = std::make_shared<TSimConfigModule>();
    std::shared_ptr<TSimInProcessConnector> connector;
    TSimCommandModule::THandler hook; // a test's own answers, before the image's
    TSlotFixture fixture;
    std::unique_ptr<TdmMain> dm;
};

TEST_F(TdmMainPropertiesTest, ReadInChunksSetsEveryParameterOfTheReplyAndTheMirror)
{
    const QVariant atimBefore = Property("ARM:CFG.ATIM").Value();
    ASSERT_NO_FATAL_FAILURE(Read());

    // 50 rows, 10 a request over USB.
    QStringList chunks;
    for (const QString& request : module->Requests())
        if (request.startsWith("CFG::::[+"))
            chunks.append(request);
    EXPECT_GE(chunks.size(), 5) << chunks.join(" | ").toStdString();

    int checked = 0;
    for (const TItem& item : ImageItems(*config))
    {
        const QString name = item.group + "." + item.key;
        const TMemField* field = dm->mdModuleProperties.FindField(name);
        if (!field)
        {
            // Unknown groups and keys are passed over.
            EXPECT_TRUE(item.group == "XYZ:CFG" || name == "IPC1:CFG.ZZZ") << name.toStdString();
            continue;
        }
        if (name == "ARM:CFG.ATIM")
            continue; // the value the field cannot take: below
        ++checked;
        if (item.value.isEmpty() && field->DataType() == TFieldType::Integer)
            EXPECT_TRUE(field->IsNull()) << name.toStdString();
        else
            EXPECT_EQ(field->AsString(), item.value) << name.toStdString();
    }
    EXPECT_GT(checked, 150);

    // The item its field cannot take is skipped and named in the log; the rest of its row and the
    // rows after it are applied.
    EXPECT_EQ(Property("ARM:CFG.ATIM").Value(), atimBefore);
    EXPECT_EQ(Property("ARM:CFG.MODE").AsInteger(), 2);
    EXPECT_EQ(Property("ARM:CFG.ACNT").AsInteger(), 3);
    EXPECT_EQ(Property("FOTA:CFG.VER").AsString(), "EG91EFBR06A07M4G");
    EXPECT_EQ(log.Count("RefreshModuleProperties (dmMain)", "ARM:CFG.ATIM"), 1);
    EXPECT_EQ(log.Count("RefreshModuleProperties (dmMain)", "abc"), 0);

    // The remote parameters' server comes from the registry.
    EXPECT_EQ(registry.asked, QStringList{"192.0.2.10:2020"});
    EXPECT_EQ(Property("REM:IPR1.IP.DISPLAY").AsString(), "ABCDEF0123");

    EXPECT_TRUE(dm->Setting("ENABLE_WRITE").AsBoolean());
    EXPECT_FALSE(dm->mdModuleProperties.Editing());
    EXPECT_FALSE(dm->mdModuleProperties.ControlsDisabled());
    for (int i = 0; i < dm->mdModuleProperties.FieldCount(); ++i)
    {
        const TMemField& field = dm->mdModuleProperties.Field(i);
        if (field.Tag() == 1)
        {
            EXPECT_EQ(dm->mdModulePropertiesMirror.FieldByName(field.FieldName()).Value(), field.Value())
                << field.FieldName().toStdString();
        }
    }
    // Derived from the read channels: the remote-access servers skip the SIA IP channel.
    QStringList servers;
    for (dm->mdRemoteConnectionServers.First(); !dm->mdRemoteConnectionServers.Eof();
         dm->mdRemoteConnectionServers.Next())
        servers.append(dm->mdRemoteConnectionServers.FieldByName("NAME").AsString() + "=" +
                       dm->mdRemoteConnectionServers.FieldByName("FRIENDLY_NAME").AsString());
    EXPECT_EQ(servers, (QStringList{"m1=Channel 1", "m3=Channel 3", "m4=Channel 4"}));
}

// Reply rows without a group or values are skipped; an item without "^" is passed over; a "^" after
// the first stays in the value, a ">" inside a value is lost.
TEST_F(TdmMainPropertiesTest, ReplyPiecesOfOddShape)
{
    hook = [](const QString& request, int) -> std::optional<TSimCommandModule::TReply> {
        if (request.startsWith("CFG::::[*]::__ROWCNT?"))
            return TSimCommandModule::TReply{TSimCommandModule::Ok("__ROWCNT=4,__ROWMAX=100")};
        if (request.startsWith("CFG::::[+0,"))
            return TSimCommandModule::TReply{
                TSimCommandModule::Ok("<0><IPC1:CFG><{IP^10.9.9.9~NAME^a^b~JUNK~PROTO^YU>X}>\r\n"
                                      "<1><broken>\r\n"
                                      "<2>\r\n"
                                      "<3><SMSC1:CFG><{NAME^x~y~PHNR^+361}>\r\n")};
        if (request.startsWith("CFG::::[+"))
            return TSimCommandModule::TReply{TSimCommandModule::Ok(QString())};
        return std::nullopt;
    };
    ASSERT_NO_FATAL_FAILURE(Read());
    EXPECT_EQ(Property("IPC1:CFG.IP").AsString(), "10.9.9.9");
    EXPECT_EQ(Property("IPC1:CFG.NAME").AsString(), "a^b");
    EXPECT_EQ(Property("IPC1:CFG.PROTO").AsString(), "YUX");
    EXPECT_EQ(Property("SMSC1:CFG.NAME").AsString(), "x");
    EXPECT_EQ(Property("SMSC1:CFG.PHNR").AsString(), "+361");
    EXPECT_EQ(log.Count("RefreshModuleProperties (dmMain)", "2 reply rows without a group"), 1);
    EXPECT_TRUE(dm->Setting("ENABLE_WRITE").AsBoolean());
}

TEST_F(TdmMainPropertiesTest, WriteSendsTheChangedParametersInFieldOrderAndTheModuleKeepsThem)
{
    ASSERT_NO_FATAL_FAILURE(Read());
    Edit("GPRS:APN1.PW", "New-Apn-Pw");
    Edit("IPC1:CFG.PORT", 4444);
    Edit("SMSC3:CFG.NAME", "Night shift");
    Edit("SYS:ID.SIM1", "0000"); // only read: never sent

    QString todo;
    QString refused;
    QString reason;
    ASSERT_TRUE(dm->BuildModulePropertiesCommand(todo, refused, reason));
    EXPECT_EQ(todo, "IPC1:CFG.PORT=4444\rSMSC3:CFG.NAME=Night shift\rGPRS:APN1.PW=New-Apn-Pw");

    module->ClearRequests();
    ASSERT_NO_FATAL_FAILURE(Write());
    EXPECT_EQ(PropertyWrites(),
              (QStringList{"IPC1:CFG.PORT=4444", "SMSC3:CFG.NAME=Night shift", "GPRS:APN1.PW=New-Apn-Pw"}));
    EXPECT_EQ(config->Property("IPC1:CFG.PORT"), "4444");
    EXPECT_EQ(config->Property("SMSC3:CFG.NAME"), "Night shift");
    EXPECT_EQ(config->Property("GPRS:APN1.PW"), "New-Apn-Pw");
    EXPECT_TRUE(dm->Setting("ENABLE_WRITE").AsBoolean());

    // The mirror took the written values: a second write sends nothing.
    ASSERT_TRUE(dm->BuildModulePropertiesCommand(todo, refused, reason));
    EXPECT_EQ(todo, QString());

    // Read back, the module's image gives the edits.
    CreateDataModule();
    ASSERT_NO_FATAL_FAILURE(Read());
    EXPECT_EQ(Property("IPC1:CFG.PORT").AsInteger(), 4444);
    EXPECT_EQ(Property("SMSC3:CFG.NAME").AsString(), "Night shift");
}

// Passwords, PINs and channel keys reach the log only masked, in the reply items ("PW^...") and in
// the writes ("GPRS:APN1.PW=...").
TEST_F(TdmMainPropertiesTest, NoLogLineOfAReadOrWriteHoldsASecret)
{
    ASSERT_NO_FATAL_FAILURE(Read());
    Edit("GPRS:APN1.PW", "New-Apn-Pw");
    Edit("IPC2:CFG.CRK", "NEWKEY0123456789ABCDEF0123456789");
    ASSERT_NO_FATAL_FAILURE(Write());
    EXPECT_EQ(config->Property("GPRS:APN1.PW"), "New-Apn-Pw");
    for (const QString& line : log.Lines())
    {
        EXPECT_FALSE(line.contains("New-Apn-Pw")) << line.toStdString();
        EXPECT_FALSE(line.contains("NEWKEY0123456789ABCDEF0123456789")) << line.toStdString();
    }
    ExpectNoSecretLogged();
}

TEST_F(TdmMainPropertiesTest, WriteWithoutEditsQueuesAnEmptyCommandAndSucceeds)
{
    ASSERT_NO_FATAL_FAILURE(Read());
    dm->SetSetting("ENABLE_WRITE", false);
    module->ClearRequests();
    ASSERT_NO_FATAL_FAILURE(Write());
    EXPECT_EQ(PropertyWrites(), QStringList());
    EXPECT_TRUE(dm->Setting("ENABLE_WRITE").AsBoolean());
    EXPECT_TRUE(ui.messages.isEmpty()) << ui.messages.join(" | ").toStdString();
}

TEST_F(TdmMainPropertiesTest, ImportSendsEveryExchangedParameterAlsoUnchangedAndEmptyOnes)
{
    ASSERT_NO_FATAL_FAILURE(Read());
    // An archive is loaded into the row being edited.
    dm->mdModuleProperties.Edit();
    dm->SetSetting("IMPORT", true);
    QString todo;
    QString refused;
    QString reason;
    ASSERT_TRUE(dm->BuildModulePropertiesCommand(todo, refused, reason));
    const QStringList lines = todo.split('\r');

    QStringList expected;
    for (int i = 0; i < dm->mdModuleProperties.FieldCount(); ++i)
        if (dm->mdModuleProperties.Field(i).Tag() == 1)
            expected.append(dm->mdModuleProperties.Field(i).FieldName());
    QStringList names;
    for (const QString& line : lines)
        names.append(line.left(line.indexOf('=')));
    EXPECT_EQ(names, expected);
    EXPECT_TRUE(lines.contains("IPC2:CFG.PORT=")); // null sent as empty
    EXPECT_TRUE(lines.contains("IPC1:CFG.PORT=3331"));
    // Voice files are not part of an archive.
    EXPECT_TRUE(lines.contains("GVOICE:CFG.NVM=0"));
    EXPECT_FALSE(names.contains("SYS:ID.SIM1"));
    EXPECT_FALSE(names.contains("FOTA:CFG.VER"));
    EXPECT_FALSE(names.contains("IPC1:CFG.LFQ.DISPLAY"));
}

// A value holding a line break would become a module command of its own: nothing is sent.
TEST_F(TdmMainPropertiesTest, ValueWithLineBreakIsRefusedNamingTheParameterAndNothingIsSent)
{
    for (const QString& bad : {QString("Cam\rREM:FRESET=1"), QString("Cam\nX"), QString("Cam") + QChar(3)})
    {
        SCOPED_TRACE(bad.toStdString());
        ASSERT_NO_FATAL_FAILURE(Read());
        Edit("IPC4:CFG.NAME", "Edited");
        Edit("CAM1:CFG.NAME", bad);
        ui.messages.clear();
        module->ClearRequests();

        dm->SetSetting("READ_WRITE_OPERATION_STATUS", 19);
        dm->WriteModuleProperties();
        EXPECT_EQ(Status(), 0); // the stage failed at once
        ASSERT_EQ(ui.messages.size(), 1);
        EXPECT_TRUE(ui.messages[0].startsWith("Error: ")) << ui.messages[0].toStdString();
        EXPECT_TRUE(ui.messages[0].contains("CAM1:CFG.NAME")) << ui.messages[0].toStdString();
        EXPECT_FALSE(fixture.slot->HasJob());
        EXPECT_EQ(PropertyWrites(), QStringList());
        // The user's edits stay, to be corrected.
        EXPECT_EQ(Property("IPC4:CFG.NAME").AsString(), "Edited");
        EXPECT_EQ(config->Property("CAM1:CFG.NAME"), "Cam 1");
    }
}

TEST_F(TdmMainPropertiesTest, FailedReadResetsTheSequenceAndResumesTheViews)
{
    config->SetFailure("ROWS", {TSimFailure::ErrorAtChunk, 2});
    dm->SetSetting("READ_WRITE_OPERATION_STATUS", 1);
    dm->SetSetting("ENABLE_WRITE", true);
    dm->ReadModuleProperties();
    ASSERT_TRUE(PumpUntil([&] { return Status() == 0; }));
    EXPECT_FALSE(dm->Setting("ENABLE_WRITE").AsBoolean());
    EXPECT_FALSE(dm->mdModuleProperties.ControlsDisabled());
    // The tables were reinitialised: nothing of the partial read stays.
    EXPECT_TRUE(Property("IPC1:CFG.IP").AsString().isEmpty());
}

// The same read and write over the simulated USB HID link.
TEST(TdmMainHidTest, ReadAndWriteOverTheHidLink)
{
    TLogCapture log;
    TRecordingUiLink ui;
    auto bus = TSimHidBus::Create();
    TSimHidModule hidModule(bus);
    TSimWholeModule whole;
    QString error;
    ASSERT_TRUE(whole.Load(CfgFixture(), &error)) << error.toStdString();
    hidModule.SetRequestHandler(whole.Handler());

    auto connector = std::make_shared<THIDConnector>(bus, FastHidTiming(), FastConnectorTiming());
    connector->Open({});
    ASSERT_TRUE(SimWait::Until([&] { return connector->IsConnected(); }));
    TSlotFixture fixture;
    fixture.timing = FastDataSlotTiming();
    ASSERT_NO_FATAL_FAILURE(fixture.Start(connector));

    {
        TdmMain dm;
        dm.DoAfterCreated();
        auto status = [&] { return dm.Setting("READ_WRITE_OPERATION_STATUS").AsInteger(); };
        dm.SetSetting("READ_WRITE_OPERATION_STATUS", 1);
        dm.ReadModuleProperties();
        ASSERT_TRUE(PumpUntil([&] { return status() != 2; }));
        ASSERT_EQ(status(), 3);
        EXPECT_EQ(dm.mdModuleProperties.FieldByName("GSMC2:CFG.NAME").AsString(), "Guard 2");
        EXPECT_EQ(dm.mdModuleProperties.FieldByName("MDM1:CFG.VE").AsInteger(), 3);

        dm.mdModuleProperties.Edit();
        dm.mdModuleProperties.FieldByName("NTP:CFG.H2").SetAsString("ntp2.example.org");
        dm.SetSetting("READ_WRITE_OPERATION_STATUS", 19);
        dm.WriteModuleProperties();
        ASSERT_TRUE(PumpUntil([&] { return status() == 0; }));
        EXPECT_TRUE(dm.Setting("ENABLE_WRITE").AsBoolean());
        EXPECT_EQ(whole.Config().Property("NTP:CFG.H2"), "ntp2.example.org");
    }
    fixture.Stop();
    connector.reset();
}
} // namespace
