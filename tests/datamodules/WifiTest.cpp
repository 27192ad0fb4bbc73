// The Wi-Fi access point: signal classes, the WPA key pair, the IP-source rule, reply lines, what is
// marked modified and what is written, the text form, and the visible-network reply.

#include "data/TTableWriter.h"
#include "data/TdmMain.h"
#include "data/TdmWifi.h"

#include "Common/TEncryptionAES.h"
#include "platform/TIniFile.h"
#include "support/TLogCapture.h"
#include "support/TRecordingUiLink.h"
#include "support/TableReplyText.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

namespace
{
const QString Etx(QChar(3));

// Builds a main data module and a Wi-Fi data module that refers to it; the destructor drops the
// Wi-Fi module before the main one.
struct TWifi
{
    TWifi()
    {
        dm = std::make_unique<TdmMain>();
        dm->DoAfterCreated();
        wifi = std::make_unique<TdmWifi>(*dm);
    }
    ~TWifi() { wifi.reset(); }

    TMemData& AP() { return wifi->mdAPList; }
    TMemField& F(const QString& name) { return AP().FieldByName(name); }
    // Writer lines for every row, keyed on SSID.BACKUP: in the MOD test below the old key group
    // comes from SSID.BACKUP ("Home") and the new one from SSID ("Home 2"), separated by ETX.
    QStringList Lines() { return TableWriter::Build(AP(), "SSID.BACKUP", wmAll, false).Lines; }
    // A read access point "Home" with the key "kitchen door".
    void ReadHome()
    {
        // One reply line of eleven fields; the key goes through EncryptPassword, so the read row's
        // WPA.DISPLAY should decrypt back to "kitchen door".
        wifi->RefreshFrom(TableReplyText({"<0><1><Home><" + TEncryptionAES::EncryptPassword("kitchen door") +
                                          "><3><1><192.168.1.5><192.168.1.1><255.255.255.0><1.1.1.1><1.0.0.1>"}));
    }

    std::unique_ptr<TdmMain> dm;
    std::unique_ptr<TdmWifi> wifi;
};
} // namespace

TEST(WifiTest, SignalClasses)
{
    TWifi w;
    // Each class is checked at both of its ends: Unusable down to -81, Not Good -80..-71, Okay
    // -70..-68, Very Good -67..-31, Amazing from -30, so a comparison shifted by one fails.
    const std::pair<int, const char*> cases[] = {{-95, "Unusable"},  {-81, "Unusable"},  {-80, "Not Good"},
                                                 {-71, "Not Good"},  {-70, "Okay"},      {-68, "Okay"},
                                                 {-67, "Very Good"}, {-31, "Very Good"}, {-30, "Amazing"}};
    for (const auto& [rssi, text] : cases)
        EXPECT_EQ(TdmWifi::RssiClass(rssi), text) << rssi;
    TMemData& v = w.wifi->mdVisibleAPList;
    // RSSI.DISPLAY follows RSSI on a freshly appended row as well; Cancel then drops that row
    // again.
    v.Append();
    v.FieldByName("RSSI").SetAsInteger(-70);
    EXPECT_EQ(v.FieldByName("RSSI.DISPLAY").AsString(), "Okay");
    v.Cancel();
}

TEST(WifiTest, KeyTypedReadBackClearedAndNotBase64)
{
    TWifi w;
    // A key with non-ASCII letters checks that the stored form differs from the clear text and
    // still decrypts back to it unchanged.
    w.F("WPA.DISPLAY").SetAsString("árvíztűrő 12");
    const QString stored = w.F("WPA").AsString();
    EXPECT_FALSE(stored.isEmpty());
    EXPECT_NE(stored, "árvíztűrő 12");
    EXPECT_EQ(TEncryptionAES::DecryptPassword(stored), "árvíztűrő 12");

    // The module's value gives the key back.
    w.F("WPA").SetAsString(QString());
    EXPECT_EQ(w.F("WPA.DISPLAY").AsString(), "");
    w.F("WPA").SetAsString(stored);
    EXPECT_EQ(w.F("WPA.DISPLAY").AsString(), "árvíztűrő 12");

    // Cleared: both empty.
    w.F("WPA.DISPLAY").SetAsString(QString());
    EXPECT_EQ(w.F("WPA").AsString(), "");

    // For values the decrypt cannot use, the display stays empty while WPA keeps the raw value, so
    // an unreadable stored key is kept rather than lost.
    for (const QString& bad : {QString("not base64!"), QString("QUJD"), QString("%%%%")})
    {
        w.F("WPA").SetAsString(bad);
        EXPECT_EQ(w.F("WPA.DISPLAY").AsString(), "") << bad.toStdString();
        EXPECT_EQ(w.F("WPA").AsString(), bad);
    }
}

TEST(WifiTest, IpSourceFillsOrEmptiesTheAddresses)
{
    TWifi w;
    // IS 1 fills both DNS fields from the static settings and leaves IP empty; IS 0 then empties
    // all five address fields, the hand-typed ones included.
    w.F("IS").SetAsInteger(1);
    EXPECT_EQ(w.F("DNS1").AsString(), TdmWifi::BuiltInDns1);
    EXPECT_EQ(w.F("DNS2").AsString(), TdmWifi::BuiltInDns2);
    EXPECT_EQ(w.F("IP").AsString(), "");
    w.F("IP").SetAsString("10.0.0.9");
    w.F("GW").SetAsString("10.0.0.1");
    w.F("NM").SetAsString("255.0.0.0");
    w.F("IS").SetAsInteger(0);
    for (const char* name : {"IP", "GW", "NM", "DNS1", "DNS2"})
        EXPECT_EQ(w.F(name).AsString(), "") << name;

    // The static DNS pair is class-wide state, so it is put back to the built-in pair at the end
    // for the tests that follow.
    TdmWifi::SetStaticDns("9.9.9.9", "149.112.112.112");
    w.F("IS").SetAsInteger(1);
    EXPECT_EQ(w.F("DNS2").AsString(), "149.112.112.112");
    TdmWifi::SetStaticDns(TdmWifi::BuiltInDns1, TdmWifi::BuiltInDns2);
}

TEST(WifiTest, NameServerSettings)
{
    QTemporaryDir dir;
    struct TCase
    {
        QString dns1, dns2;
        bool accepted;
    };
    // The second case shows that a bad DNS2 keeps even a valid DNS1 from being applied: a rejected
    // file leaves the built-in pair in place.
    const TCase cases[] = {{"9.9.9.9", "149.112.112.112", true},
                           {"9.9.9.9", "<evil>", false},
                           {"123456789012345678901", "1.0.0.1", false}};
    for (const TCase& c : cases)
    {
        // Reset before each case, so that a pair accepted by an earlier case cannot make a
        // rejected case look right.
        TdmWifi::SetStaticDns(TdmWifi::BuiltInDns1, TdmWifi::BuiltInDns2);
        TIniFile ini(dir.path() + "/Quarl4Kandros.common", false);
        ASSERT_TRUE(ini.WriteString("WiFi", "StaticDns1", c.dns1));
        ASSERT_TRUE(ini.WriteString("WiFi", "StaticDns2", c.dns2));
        QString error;
        EXPECT_EQ(TdmWifi::LoadDnsSettings(ini, error), c.accepted) << c.dns2.toStdString();
        EXPECT_EQ(TdmWifi::StaticDns1(), c.accepted ? c.dns1 : QString(TdmWifi::BuiltInDns1));
    }
    TdmWifi::SetStaticDns(TdmWifi::BuiltInDns1, TdmWifi::BuiltInDns2);
}

// Picking the chooser's search entry leaves the network name as it was.
TEST(WifiTest, TheSearchEntryIsNotANetwork)
{
    TWifi w;
    w.F("SSID.DISPLAY").SetAsString("Office");
    EXPECT_EQ(w.F("SSID").AsString(), "Office");
    w.F("SSID.DISPLAY").SetAsString("Keresés");
    EXPECT_EQ(w.F("SSID").AsString(), "Office");
}

// The placeholder row sends nothing until it has a network name; then it is added.
TEST(WifiTest, AnEmptyNameGivesNoAddLine)
{
    TWifi w;
    // A fresh module holds one placeholder row, which stays unsent while its SSID is empty even
    // though a key was typed.
    EXPECT_EQ(w.AP().RecordCount(), 1);
    w.F("WPA.DISPLAY").SetAsString("key");
    EXPECT_TRUE(w.Lines().isEmpty()); // the writer posts the row
    w.AP().Edit();
    w.F("SSID").SetAsString("Office");
    // Once named, the row is ssNew, so the writer emits an ADD line carrying the ssid, wpa and is
    // groups.
    EXPECT_EQ(w.F("STATUS").AsInteger(), ssNew);
    const QStringList lines = w.Lines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().startsWith("ADD" + Etx + "<ssid=Office><wpa=" + w.F("WPA").AsString() + "><is=0>"))
        << lines.first().toStdString();
    // Emptying the name again makes the same new row give no line at all.
    w.AP().Edit();
    w.F("SSID").SetAsString(QString());
    EXPECT_TRUE(w.Lines().isEmpty());

    // An empty read leaves the placeholder too.
    w.wifi->RefreshFrom(QString());
    EXPECT_EQ(w.AP().RecordCount(), 1);
    EXPECT_TRUE(w.Lines().isEmpty());
}

TEST(WifiTest, ReadRowsStayUnchangedAndEditsAreMarkedWhateverTheCounter)
{
    TWifi w;
    w.ReadHome();
    ASSERT_EQ(w.AP().RecordCount(), 1);
    EXPECT_EQ(w.F("STATUS").AsInteger(), ssNone);
    EXPECT_EQ(w.F("SSID.DISPLAY").AsString(), "Home");
    EXPECT_EQ(w.F("SSID.BACKUP").AsString(), "Home");
    EXPECT_EQ(w.F("WPA.DISPLAY").AsString(), "kitchen door");
    EXPECT_EQ(w.F("DNS2").AsString(), "1.0.0.1");
    EXPECT_FALSE(w.AP().ControlsDisabled());

    // A one-shot command left the counter raised: the edit is still marked and written.
    w.dm->SetSetting("READ_WRITE_OPERATION_STATUS", 1);
    w.AP().Edit();
    w.F("SSID").SetAsString("Home 2");
    w.F("IP").SetAsString("192.168.1.6");
    w.AP().Post();
    EXPECT_EQ(w.F("STATUS").AsInteger(), ssModified);
    const QStringList lines = w.Lines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().startsWith("MOD" + Etx + "<ssid=Home>" + Etx + "<ssid=Home 2>"))
        << lines.first().toStdString();
}

TEST(WifiTest, AShortLineFailsTheRead)
{
    TLogCapture log;
    TWifi w;
    // Ten fields, one fewer than ReadHome's line, so the reply throws TBadLine, and the failure
    // must not leave the table's controls disabled.
    EXPECT_THROW(w.wifi->RefreshFrom(TableReplyText({"<0><1><Home><x><3><1><1.2.3.4><><><>"})), TDeviceTable::TBadLine);
    EXPECT_FALSE(w.AP().ControlsDisabled());
}

// The key in clear stays out of the text form; an older text carrying it still loads, and a load
// marks nothing.
TEST(WifiTest, TheTextFormLeavesTheKeyInClearOut)
{
    TWifi w;
    w.ReadHome();
    // SaveAPList leaves out the display field, so the clear key appears nowhere in the saved text.
    const QByteArray text = w.wifi->SaveAPList();
    EXPECT_FALSE(text.contains("WPA.DISPLAY"));
    EXPECT_FALSE(text.contains("kitchen door"));

    TWifi other;
    // Loading derives WPA.DISPLAY again from WPA and marks the loaded row ssNone, so a load by
    // itself writes nothing.
    ASSERT_TRUE(other.wifi->LoadAPList(text));
    EXPECT_EQ(other.F("WPA.DISPLAY").AsString(), "kitchen door");
    EXPECT_EQ(other.F("STATUS").AsInteger(), ssNone);

    const QString wpa = TEncryptionAES::EncryptPassword("old key");
    // An older text with a BOM, tab separators, CRLF and a WPA.DISPLAY column holding other text;
    // the loaded display still comes from decrypting WPA, not from that column.
    const QByteArray older = "\xEF\xBB\xBFSSID\tSSID.BACKUP\tWPA\tWPA.DISPLAY\tSTATUS\tIS\r\nCafe\tCafe\t" +
                             wpa.toUtf8() + "\tsomething else\t0\t0\r\n";
    ASSERT_TRUE(other.wifi->LoadAPList(older));
    EXPECT_EQ(other.F("SSID").AsString(), "Cafe");
    EXPECT_EQ(other.F("WPA").AsString(), wpa);
    EXPECT_EQ(other.F("WPA.DISPLAY").AsString(), "old key");
    EXPECT_EQ(other.F("STATUS").AsInteger(), ssNone);
}

TEST(WifiTest, VisibleNetworksReply)
{
    TRecordingUiLink ui;
    TWifi w;
    w.ReadHome();
    w.wifi->InitVisibleAPList();
    TMemData& v = w.wifi->mdVisibleAPList;
    // With "Home" stored, the visible list starts with one row for it, shown as Unusable until a
    // signal is reported.
    ASSERT_EQ(v.RecordCount(), 1);
    EXPECT_EQ(v.FieldByName("RSSI.DISPLAY").AsString(), "Unusable");

    w.wifi->SetOnVisibleAPListRefresh(true);
    // Home's -50 goes into its existing row as Very Good and Neighbour's -75 gives Not Good, while
    // "<2><Bad>", which has no signal field, yields no row; the reply also clears the refresh
    // flag.
    w.wifi->RefreshAPList2From(TableReplyText({"<0><Neighbour><-75>", "<1><Home><-50>", "<2><Bad>"}));
    EXPECT_FALSE(w.wifi->OnVisibleAPListRefresh());
    QStringList rows;
    for (v.First(); !v.Eof(); v.Next())
        rows << v.FieldByName("SSID").AsString() + ":" + v.FieldByName("RSSI.DISPLAY").AsString();
    // The stored network's row takes its signal instead of a second row.
    EXPECT_EQ(rows, (QStringList{"Home:Very Good", "Neighbour:Not Good"}));
    EXPECT_TRUE(ui.messages.isEmpty());

    // Nothing seen and no stored name: the warning.
    w.wifi->RefreshAPList2From(QString());
    EXPECT_TRUE(ui.messages.isEmpty());
    w.wifi->Init();
    w.wifi->RefreshAPList2From(QString());
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_TRUE(ui.messages.first().startsWith("Warning: A modul nem talált")) << ui.messages.first().toStdString();
}
