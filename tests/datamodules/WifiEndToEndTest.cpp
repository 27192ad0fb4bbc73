// The Wi-Fi access point, the admin permissions and the modem firmware update against the simulated
// module, in process and over the simulated USB HID link: read, edit, write, the image holding the
// edits, the read back; the scan and the visible networks; the update order and the disconnect; no
// WPA key in the debug log.

#include "datamodules/StagesLinkSupport.h"

#include "data/TdmAdminPermissions.h"
#include "data/TdmFota.h"
#include "data/TdmWifi.h"

using namespace StagesTest;

namespace
{
// Key "kitchen door" and "new key" as the module stores them (openssl, the built-in password key).
const QString HomeWpa = QStringLiteral("2oofl+OOJgwSHXEkHpEPBA==");
const QString NewWpa = QStringLiteral("hFkbYdVvMGRKD+TCeGJiPQ==");

class WifiEndToEndTest : public DeviceTablesLinkTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StartTables(
            "wifi-tables.txt", {TConfigTable::Schemes, TConfigTable::InEvents, TConfigTable::AdminPermissions}));
        stages->dm->SetSetting("IS_WIFI_VERSION", true);
        wifi = std::make_unique<TdmWifi>(*stages->dm);
        permissions = std::make_unique<TdmAdminPermissions>(*stages->dm);
        fota = std::make_unique<TdmFota>(*stages->dm, ImageFile("ModemFOTA.bla"));
    }

    void TearDown() override
    {
        fota.reset();
        permissions.reset();
        wifi.reset();
        StopDeviceTables();
    }

    TMemField& AP(const QString& name) { return wifi->mdAPList.FieldByName(name); }
    TMemField& Flag(const QString& name) { return permissions->mdAdminPermissionsInterface.FieldByName(name); }
    QStringList ImageRows(const QString& table)
    {
        QStringList rows;
        for (const QStringList& row : Image().Rows(table))
            rows << row.join('|');
        return rows;
    }

    std::unique_ptr<TdmWifi> wifi;
    std::unique_ptr<TdmAdminPermissions> permissions;
    std::unique_ptr<TdmFota> fota;
};
} // namespace

TEST_P(WifiEndToEndTest, ReadEditWriteAndReadBack)
{
    ASSERT_TRUE(stages->Run(0));
    EXPECT_EQ(stages->Status(), 0);
    EXPECT_EQ(RowStates(wifi->mdAPList, "SSID"), QStringList{"Home:0"});
    EXPECT_EQ(AP("WPA.DISPLAY").AsString(), "kitchen door");
    EXPECT_TRUE(Flag("SIAID").AsBoolean());
    EXPECT_TRUE(Flag("IPC").AsBoolean());
    EXPECT_FALSE(Flag("PIN1").AsBoolean());
    EXPECT_FALSE(permissions->mdAdminPermissions.ControlsDisabled());
    // The firmware offer was answered no: nothing sent, the link stays.
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages.first(), "Question: Szia Uram! FOTA frissítést? (Új modem firmware)");
    EXPECT_EQ(ImageRows("GFOTA"), QStringList{"OLD|https://fota.example/old.bin|eA=="});
    EXPECT_EQ(ui.disconnects, 0);
    ui.messages.clear();

    // The Wi-Fi page edits the row in place; a one-shot command between does not stop the marking.
    wifi->mdAPList.Edit();
    AP("SSID").SetAsString("Home 2");
    AP("WPA.DISPLAY").SetAsString("new key");
    AP("IP").SetAsString("192.168.1.6");
    wifi->mdAPList.Post();
    Flag("PIN1").SetAsBoolean(true);
    Flag("IPC").SetAsBoolean(false);

    ASSERT_TRUE(stages->Run(1));
    EXPECT_EQ(stages->Status(), 0);
    EXPECT_TRUE(ui.messages.isEmpty()) << ui.messages.join(" | ").toStdString();
    EXPECT_EQ(ImageRows("APLIST"),
              QStringList{"1|Home 2|" + NewWpa + "|3|1|192.168.1.6|192.168.1.1|255.255.255.0|1.1.1.1|1.0.0.1"});
    EXPECT_EQ(ImageRows("CFGACR"), (QStringList{"7f816ba0|,IPC:CFG.SIAID,", "b1b8a87e|,GPRS:APN1.PIN,"}));
    // Every row is done: a second write sends nothing.
    EXPECT_EQ(RowStates(permissions->mdAdminPermissions, "UID"), (QStringList{"7f816ba0:0", "b1b8a87e:0"}));
    EXPECT_EQ(RowStates(wifi->mdAPList, "SSID.BACKUP"), QStringList{"Home 2:0"});
    const int changes = Image().CommandCount("ADD") + Image().CommandCount("MOD") + Image().CommandCount("DEL");
    ASSERT_TRUE(stages->Run(1));
    EXPECT_EQ(Image().CommandCount("ADD") + Image().CommandCount("MOD") + Image().CommandCount("DEL"), changes);

    ASSERT_TRUE(stages->Run(0));
    EXPECT_EQ(RowStates(wifi->mdAPList, "SSID"), QStringList{"Home 2:0"});
    EXPECT_EQ(AP("WPA.DISPLAY").AsString(), "new key");
    EXPECT_EQ(AP("IP").AsString(), "192.168.1.6");
    EXPECT_EQ(RowStates(permissions->mdAdminPermissions, "UID"), (QStringList{"7f816ba0:0", "b1b8a87e:0"}));
    EXPECT_TRUE(Flag("PIN1").AsBoolean());
    EXPECT_FALSE(Flag("IPC").AsBoolean());

    // Debug lines in clear: the reply rows, the table writes and the link's requests were logged,
    // but no WPA key, neither in clear nor as the module stores it.
    const QString text = log.Text();
    EXPECT_TRUE(text.contains("RefreshAPList (dmWifi)"));
    EXPECT_TRUE(text.contains("<ssid=Home 2>"));
    for (const QString& secret : {QString("kitchen door"), QString("new key"), HomeWpa, NewWpa})
        EXPECT_FALSE(text.contains(secret)) << secret.toStdString();
}

TEST_P(WifiEndToEndTest, ScanAndVisibleNetworksOutsideASequence)
{
    ASSERT_TRUE(stages->Run(0));
    ui.messages.clear();
    QStringList items;
    std::mutex itemsLock;
    Image().SetInformationSink([&](const QString& item) {
        std::lock_guard lock(itemsLock);
        items << item;
    });
    whole.WifiFota().SetVisibleNetworks({{"Cafe", -85}, {"Home", -60}});
    wifi->ScanAPs();
    const uint64_t scan = fixture.slot->MailboxSerial();
    EXPECT_TRUE(wifi->OnVisibleAPListRefresh());
    EXPECT_TRUE(stages->dm->Setting("ON_AP_SEARCH").AsBoolean());
    ASSERT_TRUE(WaitForMailboxJob(*fixture.slot, scan));
    EXPECT_EQ(whole.WifiFota().Scans(), 1);
    {
        std::lock_guard lock(itemsLock);
        EXPECT_EQ(items, (QStringList{"STATE:{WSCP=1}", "STATE:{WSCP=0}"}));
    }
    Image().SetInformationSink({});

    wifi->ReadVisibleAPList2();
    ASSERT_TRUE(PumpUntil([&] { return !wifi->OnVisibleAPListRefresh(); }));
    QStringList rows;
    TMemData& v = wifi->mdVisibleAPList;
    for (v.First(); !v.Eof(); v.Next())
        rows << v.FieldByName("SSID").AsString() + ":" + v.FieldByName("RSSI.DISPLAY").AsString();
    EXPECT_TRUE(rows.contains("Home:Very Good")) << rows.join(", ").toStdString();
    EXPECT_TRUE(rows.contains("Cafe:Unusable")) << rows.join(", ").toStdString();
    EXPECT_EQ(rows.filter("Home:").size(), 1);

    // The refresh action's read outside a sequence raises no counter: an edit afterwards is marked.
    const int reads = Image().CommandCount("ROWS");
    wifi->ReadVisibleAPList();
    const uint64_t read = fixture.slot->MailboxSerial();
    EXPECT_EQ(stages->Status(), 0);
    ASSERT_TRUE(WaitForMailboxJob(*fixture.slot, read));
    EXPECT_GT(Image().CommandCount("ROWS"), reads);
    EXPECT_EQ(stages->Status(), 0);
    wifi->mdAPList.Edit();
    AP("NM").SetAsString("255.255.0.0");
    wifi->mdAPList.Post();
    EXPECT_EQ(AP("STATUS").AsInteger(), ssModified);
    EXPECT_TRUE(ui.messages.isEmpty()) << ui.messages.join(" | ").toStdString();
}

TEST_P(WifiEndToEndTest, TheUpdateOrderReachesTheModuleAndTheConnectionCloses)
{
    ui.answers.push_back(MessageResultYes);
    ASSERT_TRUE(stages->Run(0));
    ASSERT_TRUE(PumpUntil([&] { return ui.disconnects == 1; }));
    EXPECT_EQ(ImageRows("GFOTA"), QStringList{"M1.0|https://fota.example/m1.1.bin|w5pqIG1vZGVtIGZpcm13YXJl"});
    EXPECT_EQ(Image().Property("FOTA:CFG.ST"), "1");
    EXPECT_EQ(Image().Property("IPState:SRTime"), "86395");
    EXPECT_EQ(whole.WifiFota().Restarts(), 1);
    EXPECT_TRUE(Image().Requests().contains("GFOTA::::[*]::{<DEL>}"));
}

INSTANTIATE_TEST_SUITE_P(Links, WifiEndToEndTest, testing::Values(TLink::InProcess, TLink::Hid), LinkName);
