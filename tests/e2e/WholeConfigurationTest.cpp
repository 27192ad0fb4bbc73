// The whole configuration of a module, end to end: connected by the connection manager with the admin
// password (its whole connect sequence: module type, identifier, password check, log channels) over
// the simulated USB HID link, over UDP on loopback or through a simulated relay, read stage by stage into every
// device-table data module, saved to a configuration archive, loaded into fresh data modules, written whole into a
// second module started from a different image, and read back. The second module's image then holds
// the first's writable items, and the memory tables read back equal the first's. No secret of the
// run appears in a log.

#include "datamodules/ArchiveTestSupport.h"
#include "e2e/TWholeModules.h"

#include "Common/TSecrets.h"
#include "connection/manager/ManagerTestSupport.h"
#include "data/ModuleProperties.h"
#include "sim/TSimUdpModule.h"
#include "transports/RelayTestSupport.h"
#include "transports/TTCPConnector.h"
#include "transports/TUDPConnector.h"
#include "transports/TVORNMonConnector.h"
#include "transports/TYuxConnector.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QStandardPaths>

using namespace ArchiveTest;

namespace
{
const QString AdminPassword = QStringLiteral("Adm1n-Kulcs-7731");
const QString WifiKey = QStringLiteral("kitchen door");                   // the access point's key in clear
const QString StoredWifiKey = QStringLiteral("2oofl+OOJgwSHXEkHpEPBA=="); // as the module stores it

QString AdminDigest()
{
    return QString::fromLatin1(QCryptographicHash::hash(AdminPassword.toUtf8(), QCryptographicHash::Md5).toHex());
}

QString WholeModuleFile()
{
    return QString::fromUtf8(TestPaths::DataDir) + "/../e2e/whole-module.txt";
}

enum class TTransport
{
    Hid,
    Udp,
    Yux,
    VORNMon,
    ApiRelay
};

struct TScenario
{
    TTransport transport;
    bool wifi;
};

std::string ScenarioName(const testing::TestParamInfo<TScenario>& info)
{
    static const char* const names[] = {"Hid", "Udp", "Yux", "VORNMon", "ApiRelay"};
    return std::string(names[int(info.param.transport)]) + (info.param.wifi ? "WiFi" : "Modem");
}

class WholeConfigurationTest : public testing::TestWithParam<TScenario>
{
protected:
    void TearDown() override { Disconnect(); }

    // Connects to module on the scenario's transport as the program does: the connection manager
    // opens the connector and runs its connect sequence, the admin password's check included.
    void Connect(TSimWholeModule& module)
    {
        module.Commands().SetPasswords(QString(), AdminDigest());
        std::shared_ptr<TConnector> connector;
        TConnectorConfig config;
        TConnectionMode mode = cmNone;
        TConnectorTiming connectorTiming;
        connectorTiming.inactiveSleep = milliseconds(5);
        connectorTiming.stopWait = milliseconds(2000);
        if (GetParam().transport == TTransport::Hid)
        {
            hidModule = std::make_unique<TSimHidModule>(bus);
            hidModule->SetRequestHandler(module.Handler());
            THIDTiming hidTiming;
            hidTiming.readTimeout = milliseconds(20);
            hidTiming.scanInterval = milliseconds(100);
            hidTiming.readErrorSleep = milliseconds(50);
            hidTiming.retrySleep = milliseconds(5);
            connector = std::make_shared<THIDConnector>(bus, hidTiming, connectorTiming);
            mode = cmUSB;
        }
        else if (GetParam().transport == TTransport::Udp)
        {
            udpModule = std::make_unique<TSimUdpModule>();
            udpModule->SetRequestHandler(module.Handler());
            TUDPSettings settings;
            settings.modulePort = udpModule->Port();
            TUDPTiming udpTiming;
            udpTiming.readTimeout = milliseconds(20);
            udpTiming.bindRetrySleep = milliseconds(20);
            udpTiming.stopWait = milliseconds(2000);
            connector = std::make_shared<TUDPConnector>(settings, udpTiming, connectorTiming);
            TUDPConfig udp;
            udp.ModuleIpAddress = "127.0.0.1";
            config = udp;
            mode = cmUDP;
        }
        else if (GetParam().transport == TTransport::Yux)
        {
            yuxRelay = std::make_unique<TSimYuxRelay>(RelayTest::SimYuxKeys(), RelayTest::ModuleIdentifier);
            yuxRelay->SetRequestHandler(module.Handler());
            connector =
                std::make_shared<TYuxConnector>(RelayTest::YuxConstants(), RelayTest::FastYuxTiming(), connectorTiming);
            config = RelayTest::YuxConfig(yuxRelay->Port());
            mode = cmYUX;
        }
        else if (GetParam().transport == TTransport::VORNMon)
        {
            vornMonRelay = std::make_unique<TSimVORNMonRelay>(RelayTest::SimVORNMonKeys());
            vornMonRelay->SetRequestHandler(module.Handler());
            connector = std::make_shared<TVORNMonConnector>(RelayTest::VORNMonConstants(),
                                                            RelayTest::FastVORNMonTiming(), connectorTiming, "2");
            config = RelayTest::VORNMonConfig(vornMonRelay->Port());
            mode = cmVORNMon;
        }
        else
        {
            apiRelay = std::make_unique<TSimApiRelay>(RelayTest::LoginLiteral, RelayTest::DeviceIdentifier);
            apiRelay->SetRequestHandler(module.Handler());
            connector = std::make_shared<TTCPConnector>(RelayTest::ApiRelayConstants(), RelayTest::FastApiRelayTiming(),
                                                        connectorTiming, "2.1.0.153");
            config = RelayTest::ApiRelayConfig(apiRelay->Port());
            mode = cmVornApi;
        }
        // Every request is answered: the fast timings' 5 s for an answer hold a relay's answer on a
        // busy machine under the sanitizers too.
        TConnectionManagerTiming timing = FastManagerTiming();
        manager = std::make_unique<TConnectionManager>(
            [connector, mode](TConnectionMode wanted) { return wanted == mode ? connector : nullptr; }, timing,
            [] { return 2u; });
        manager->SetMainDataModule(&mainLink);
        manager->SetConnectionMode(mode);
        manager->Resume();
        mainLink.calls.clear();
        manager->Connect(AdminDigest(), config);
        ASSERT_TRUE(PumpUntil(
            [&] {
                return manager->Connected() && manager->IsIdentifiedModuleType() == miYes && manager->DataSlot() &&
                       !manager->DataSlot()->WaitingRequest() && manager->ProgressbarTransferMode() == tmNone &&
                       mainLink.events.contains(LangText("ReConnected"));
            },
            milliseconds(15000)))
            << mainLink.events.join(" | ").toStdString();
        ASSERT_EQ(g_DataSlot.load(), manager->DataSlot());
        // The module took the password: the rights are set from its answer.
        ASSERT_TRUE(mainLink.calls.contains("SetAdminPrivileges:ADMIN_PASSWORD_ACCEPTED"))
            << mainLink.calls.join(" | ").toStdString();
        mainLink.events.clear();
    }

    void Disconnect()
    {
        if (manager)
        {
            manager->DoBeforeDestroy();
            manager->SetMainDataModule(nullptr);
            manager.reset();
        }
        hidModule.reset();
        udpModule.reset();
        yuxRelay.reset();
        vornMonRelay.reset();
        apiRelay.reset();
    }

    static QString WriteText(const QString& fileName, const QString& text)
    {
        QFile f(fileName);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
        return fileName;
    }

    // Every file below the test's folders that a logger may have written.
    static QString WrittenLogs()
    {
        QString text;
        for (const auto location : {QStandardPaths::AppDataLocation, QStandardPaths::GenericDataLocation,
                                    QStandardPaths::CacheLocation, QStandardPaths::AppConfigLocation})
        {
            const QString folder = QStandardPaths::writableLocation(location);
            QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext())
            {
                const QString path = it.next();
                if (!path.endsWith(".log") && !path.endsWith(".txt"))
                    continue;
                QFile f(path);
                if (f.open(QIODevice::ReadOnly))
                    text += QString::fromUtf8(f.readAll());
            }
        }
        return text;
    }

    TLogCapture log; // first: outlives every thread that logs
    TRecordingUiLink ui;
    TApplicationFixture app;
    std::shared_ptr<TSimHidBus> bus = TSimHidBus::Create();
    std::unique_ptr<TSimHidModule> hidModule;
    std::unique_ptr<TSimUdpModule> udpModule;
    std::unique_ptr<TSimYuxRelay> yuxRelay;
    std::unique_ptr<TSimVORNMonRelay> vornMonRelay;
    std::unique_ptr<TSimApiRelay> apiRelay;
    // The simulated modules outlive the link: the manager says goodbye to a module when it stops.
    TSimWholeModule first;
    TSimWholeModule second;
    TRecordingMainDataModule mainLink;
    std::unique_ptr<TConnectionManager> manager;
    QTemporaryDir temp;
};

TEST_P(WholeConfigurationTest, ReadSaveLoadWriteIntoAnotherModuleAndReadBack)
{
    const bool wifi = GetParam().wifi;
    QFile fixtureFile(WholeModuleFile());
    ASSERT_TRUE(fixtureFile.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(fixtureFile.readAll());

    // The first module: read whole, written back whole so that its image holds every parameter.
    QString error;
    ASSERT_TRUE(first.Load(WriteText(temp.filePath("module-a.txt"), text), &error)) << error.toStdString();
    first.GsmOperators().SetOperators("21630,7;21670,1");
    ASSERT_NO_FATAL_FAILURE(Connect(first));
    TWholeModules a(wifi);
    ASSERT_TRUE(a.Run(0));
    ASSERT_EQ(a.Status(), 0);
    ASSERT_TRUE(ui.messages.isEmpty()) << ui.messages.join(" | ").toStdString();
    ASSERT_EQ(a.dm->mdModuleProperties.FieldByName("IPC1:CFG.LFQ").AsInteger(), 90500);
    ASSERT_EQ(a.shemas->mdShemas.RecordCount(), 3);
    ASSERT_EQ(a.inputs->mdInputs.RecordCount(), 4);
    ASSERT_EQ(a.inEvents->mdInEvents.RecordCount(), 2);
    ASSERT_EQ(a.serviceEvents->mdServiceEvents.RecordCount(), 2);
    ASSERT_EQ(a.uevCfg->mdUevCfg.RecordCount(), 2);
    ASSERT_EQ(a.admins->mdAdminPermissions.RecordCount(), 2);
    if (wifi)
    {
        ASSERT_EQ(a.wifi->mdAPList.FieldByName("WPA.DISPLAY").AsString(), WifiKey);
        ASSERT_EQ(a.wifi->mdVisibleAPList.RecordCount(), 2);
    }
    else
    {
        ASSERT_EQ(a.gsm->mdGsmOperators.RecordCount(), 3);  // the automatic choice and the module's two
        ASSERT_EQ(a.dm->mdVoiceCaptions.RecordCount(), 15); // every slot, the module's captions in the first two
        a.dm->mdVoiceCaptions.First();
        ASSERT_EQ(a.dm->mdVoiceCaptions.FieldByName("CAPTION").AsString(), QString::fromUtf8("Riasztás"));
    }
    a.dm->SetSetting("IMPORT", true);
    ASSERT_TRUE(a.Run(1));
    ASSERT_EQ(a.Status(), 0);
    ASSERT_FALSE(a.dm->Setting("IMPORT").AsBoolean()) << "the whole write did not end successfully";
    ASSERT_TRUE(ui.messages.isEmpty()) << ui.messages.join(" | ").toStdString();
    const QMap<QString, QByteArray> tablesA = a.TableTexts(true);
    const QString file = temp.filePath("whole.cfgk4");
    ASSERT_TRUE(a.dm->SaveCfgToFile(file));
    Disconnect();

    // The second module: other names, rows, parameters and address.
    text.replace("00:11:22:33:44:55", "66:77:88:99:AA:BB").replace("Központ", "Másik").replace("Night", "Nappal");
    text.replace("NWS^2", "NWS^1").replace("pool.ntp.org", "ntp.example.org").replace("<Window>", "<Ablak>");
    text.replace("<1><Disarm>", "<1><Hatástalanít>").replace("2oofl+OOJgwSHXEkHpEPBA==", "");
    text.replace("<1><144cad34><,IPC1:CFG,IPC2:CFG,IPC3:CFG,IPC4:CFG,>\n", "");
    ASSERT_TRUE(second.Load(WriteText(temp.filePath("module-b.txt"), text), &error)) << error.toStdString();
    ASSERT_NO_FATAL_FAILURE(Connect(second));
    TWholeModules b(wifi);
    const int defaultNws = b.dm->mdModuleProperties.FieldByName("MDM1:CFG.NWS").AsInteger();
    ASSERT_TRUE(b.Run(0));
    ASSERT_NE(b.TableTexts(true), tablesA);
    ASSERT_EQ(b.dm->LoadCfgFromFile(file), lrSuccessful);
    EXPECT_EQ(PropertyTexts(*b.dm), PropertyTexts(*a.dm));
    ASSERT_TRUE(b.Run(1));
    EXPECT_EQ(b.Status(), 0);
    EXPECT_FALSE(b.dm->Setting("IMPORT").AsBoolean());
    // With every data module there, the write empties every table it then writes, in stage order.
    QStringList resets;
    for (const QString& request : second.Config().Requests())
        if (request.endsWith("::RESET"))
            resets.append(request.chopped(QStringLiteral("::RESET").size()));
    EXPECT_EQ(resets.join(';'), QString("EVSCH;INCF;INEV;SRVEV;CFGACR;UEVCFG;") + (wifi ? "APLIST" : "VFLIST"));
    EXPECT_TRUE(ui.messages.isEmpty()) << ui.messages.join(" | ").toStdString();

    // Every writable item of the first image is in the second, but the address and the network
    // selection, which stay the second module's own and the new-row default.
    QStringList tables{"EVSCH", "INCF", "INEV", "SRVEV", "UEVCFG", "CFGACR", wifi ? "APLIST" : "VFLIST"};
    for (const QString& table : tables)
        EXPECT_EQ(second.Config().DumpTable(table), first.Config().DumpTable(table)) << table.toStdString();
    int compared = 0;
    for (const QString& name : ModuleProperties::ParameterNames())
    {
        if (name == "DEV:UCFG.MAC" || name == "MDM1:CFG.NWS")
            continue;
        EXPECT_EQ(second.Config().Property(name), first.Config().Property(name)) << name.toStdString();
        ++compared;
    }
    EXPECT_EQ(compared, ModuleProperties::ParameterNames().size() - 2);
    EXPECT_EQ(second.Config().Property("DEV:UCFG.MAC"), "66:77:88:99:AA:BB");
    EXPECT_EQ(second.Config().Property("MDM1:CFG.NWS"), QString::number(defaultNws));

    // Read back: the memory tables are those read from the first module.
    ASSERT_TRUE(b.Run(0));
    EXPECT_EQ(b.Status(), 0);
    const QMap<QString, QByteArray> tablesB = b.TableTexts(true);
    for (auto it = tablesA.begin(); it != tablesA.end(); ++it)
        EXPECT_EQ(QString::fromUtf8(tablesB.value(it.key())), QString::fromUtf8(it.value())) << it.key().toStdString();
    EXPECT_EQ(PropertyTexts(*b.dm), PropertyTexts(*a.dm));

    // No secret of the run in clear in any log line or log file.
    const QString logs = log.Text() + WrittenLogs();
    EXPECT_TRUE(logs.contains("PERM:AP1")); // the login was logged, masked
    for (const QString& line : logs.split("\r\n"))
        if (line.contains(StoredWifiKey))
            ADD_FAILURE() << line.toStdString();
    for (const QString& secret :
         QStringList{AdminPassword, AdminDigest(), TSecrets::ArchivePassword(), WifiKey, StoredWifiKey})
        EXPECT_FALSE(logs.contains(secret)) << secret.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Transports, WholeConfigurationTest,
                         testing::Values(TScenario{TTransport::Hid, false}, TScenario{TTransport::Hid, true},
                                         TScenario{TTransport::Udp, false}, TScenario{TTransport::Udp, true},
                                         TScenario{TTransport::Yux, false}, TScenario{TTransport::Yux, true},
                                         TScenario{TTransport::VORNMon, false}, TScenario{TTransport::VORNMon, true},
                                         TScenario{TTransport::ApiRelay, false}, TScenario{TTransport::ApiRelay, true}),
                         ScenarioName);
} // namespace
