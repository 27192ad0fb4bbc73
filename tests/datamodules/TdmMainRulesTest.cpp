// The rules of the module's property row: companions, derived parameters, recipient columns of the
// event tables and the new-row defaults.

#include "data/TdmMain.h"

#include "Common/DefaultServer.h"
#include "Common/TEncryptionAES.h"
#include "Common/TSecrets.h"
#include "connection/handlers/HandlerTestSupport.h"
#include "sim/SimWait.h"
#include "sim/TSimHidModule.h"
#include "sim/TSimInProcessConnector.h"
#include "support/TLogCapture.h"
#include "support/TRecordingUiLink.h"

#include <QMap>
#include <QProcess>

#include <gtest/gtest.h>

#include <memory>

namespace
{
// An event table as the main data module sees it: the labels it was given and the columns it was
// told to clear.
class TFakeEventTable : public TRecipientColumns
{
public:
    // Records the last label given to each column, so a test reads the label in force after a
    // sequence of edits.
    void SetColumnLabel(const QString& column, const QString& label) override { labels[column] = label; }
    // Appends every clear, duplicates included, so the tests can check both which columns were
    // cleared and in what order.
    void ClearField(const QString& column) override { cleared.append(column); }
    QMap<QString, QString> labels;
    QStringList cleared;
};

// A registry with one server besides nothing else.
class TFakeRegistry : public TModuleRegistryLink
{
public:
    // Returns an empty text for every address; only GetServerAddress matters to these tests.
    QString GetCloudUID(const QString&, const QString&) override { return QString(); }
    // Each uid asked for is recorded, including unknown ones; the address and port are set only
    // when "ABCDEF0123" is asked for, and are left untouched otherwise.
    bool GetServerAddress(const QString& serverUid, QString& address, int& port) override
    {
        asked.append(serverUid);
        if (serverUid != "ABCDEF0123")
            return false;
        address = "relay.example.net";
        port = 4000;
        return true;
    }
    QStringList asked;
};

// Each test gets a fresh main data module with its property row already set up and its rules
// active.
class TdmMainRulesTest : public testing::Test
{
protected:
    void SetUp() override { Create(true); }

    // The old module is destroyed before a new one is built, so two never exist at once. With
    // afterCreated false, DoAfterCreated is skipped and the module stays in its init phase, which
    // RulesAreQuietWhileInitialising relies on.
    void Create(bool afterCreated)
    {
        dm.reset();
        dm = std::make_unique<TdmMain>();
        dm->InitMeasurements();
        dm->InitLsMeasurements();
        if (afterCreated)
            dm->DoAfterCreated();
    }

    // Throws nothing itself. Any field name used here must exist in the property row.
    TMemField& Property(const QString& name) { return dm->mdModuleProperties.FieldByName(name); }
    // Returns the QVariant as stored, so a null field compares equal to QVariant() in the
    // expectations.
    QVariant Value(const QString& name) { return Property(name).Value(); }

    // Puts the row into edit mode only if it is not there yet, so several edits share one editing
    // session. Each SetValue fires the module's field rules, which is what the tests observe.
    void Edit(const QString& name, const QVariant& value)
    {
        if (!dm->mdModuleProperties.Editing())
            dm->mdModuleProperties.Edit();
        Property(name).SetValue(value);
    }

    // The two kinds matter: push slots label both tables, while monitoring and voice channels
    // label only the Followed table, as EmailPushChannelAndVoiceLabels shows.
    void RegisterTables()
    {
        dm->RegisterRecipientTable(&events, TRecipientTableKind::Events);
        dm->RegisterRecipientTable(&followed, TRecipientTableKind::Followed);
    }

    // Scans every line captured so far, from any stage of the test, not only the last step.
    void ExpectNoLogLineHolds(const QString& secret)
    {
        for (const QString& line : log.Lines())
            EXPECT_FALSE(line.contains(secret)) << line.toStdString();
    }

    TLogCapture log; // first: outlives every thread that logs
    TRecordingUiLink ui;
    // Each table has its own fake, so a test can tell which kind of table a rule touched.
    TFakeEventTable events;
    TFakeEventTable followed;
    std::unique_ptr<TdmMain> dm;
};

// ---------------------------------------------------------------------------------------------
// New-row defaults

TEST_F(TdmMainRulesTest, NewRowDefaultsAndTheirCompanions)
{
    // Field name and expected value of a fresh row. Companions follow from their stored side, for
    // example 60000 ms shown as 60.0 s, 11500 as 11.5, 10485760 bytes as 10 MB and 10240 bytes as
    // 10 KB.
    const struct
    {
        const char* field;
        QVariant value;
    } cases[] = {
        {"IPC1:CFG.PORT", 3333},
        {"IPC4:CFG.PORT", 3333},
        {"IPC3:CFG.PROTO", "YUX"},
        {"IPC2:CFG.LFQ", 60000},
        {"IPC2:CFG.LFQ.DISPLAY", 60.0},
        {"IPC4:CFG.NP", "TCP"},
        {"IPC1:CFG.FORCE", 1},
        {"IPC2:CFG.TT", "U"},
        {"CAM4:CFG.TYPE", "P"},
        {"SYS:CONF.SMODE", "GSM"},
        {"GSMC1:CFG.TD", 50},
        {"GSMC2:CFG.TD", 50},
        {"ARM:CFG.ATIM", 5},
        {"ARM:CFG.ACNT", 1},
        {"TSTR:CFG.TP", 1},
        {"TSTR:CFG.TS", "00:00"},
        {"SYS:DATE.TZI", 20},
        {"ERR:CFG.P1L", 11500},
        {"ERR:CFG.P1L.DISPLAY", 11.5},
        {"ERR:CFG.P1H", 12200},
        {"ERR:CFG.P1H.DISPLAY", 12.2},
        {"MLC:CFG.LIMA1", 10485760},
        {"MLC:CFG.LIMA1.DISPLAY", 10},
        {"MLC:CFG.LIMA2", 12582912},
        {"MLC:CFG.LIMA2.DISPLAY", 12},
        {"MLC:CFG.MDA", 5},
        {"MLC:CFG.TRUA", 10240},
        {"MLC:CFG.TRUA.DISPLAY", 10},
        {"EV:CCFG.MAX", 3},
        {"REM:IPR1.IP.DISPLAY", "8AB04CAEE1"},
        // The built-in cloud server's address and port, from the server rule.
        {"REM:IPR1.IP", QString(DefaultServer::BuiltInAddress)},
        {"REM:IPR1.PORT", "2020"},
        // Zero shown as an empty cell; an empty lock becomes "0".
        {"GSM:CONF.SLM", 0},
        {"GSM:CONF.SLM.DISPLAY", QVariant()},
        {"DEV:UCFG.LOCK", "0"},
        {"IPC:CFG.DID", QVariant()},     // from its empty hexadecimal text
        {"IPC:CFG.DID.HEX", QVariant()}, // an empty text is null
        {"APPID1:CFG.PW.DISPLAY", QVariant()},
    };
    // The failure message adds the field's text form, which shows what a QVariant mismatch hides.
    for (const auto& c : cases)
        EXPECT_EQ(Value(c.field), c.value) << c.field << " = \"" << Property(c.field).AsString().toStdString() << "\"";
    // The mirror starts from the defaults: a write of a fresh row sends nothing.
    QString todo, refused, reason;
    ASSERT_TRUE(dm->BuildModulePropertiesCommand(todo, refused, reason));
    EXPECT_EQ(todo, QString());
}

// Reinitialising (and so an archive import, which runs in the init phase) clears no event-table
// column, though every recipient is empty; the push labels come back to their constants.
TEST_F(TdmMainRulesTest, ReinitialisingClearsNoRecipientAndLabelsThePushSlots)
{
    RegisterTables();
    // Setting the push slot's name relabels column P2 at once, before any Init.
    Edit("APPID2:CFG.NAME", "Telefon");
    EXPECT_EQ(events.labels["P2"], "Telefon");
    // Init resets the row to defaults, which empties every recipient, yet the event tables must
    // keep their marks.
    dm->Init();
    EXPECT_EQ(events.cleared, QStringList());
    EXPECT_EQ(events.labels["P2"], "P2");
    EXPECT_EQ(followed.labels["P4"], "P4");
}

TEST_F(TdmMainRulesTest, NewRowAsksTheRegistryForTheBuiltInServer)
{
    // The registry lives on the stack, while dm outlives this test body.
    TFakeRegistry registry;
    dm->SetRegistryLink(&registry);
    dm->Init();
    // Init asks for the built-in server's uid, the default of REM:IPR1.IP.DISPLAY, exactly once.
    EXPECT_EQ(registry.asked, QStringList{"8AB04CAEE1"});
    // The registry does not know it: nothing of a server is kept.
    EXPECT_EQ(Property("REM:IPR1.IP").AsString(), "");
    EXPECT_EQ(Property("REM:IPR1.PORT").AsString(), "");

    // A uid the fake knows fills both address and port; the port 4000 arrives as the text "4000".
    Edit("REM:IPR1.IP.DISPLAY", "ABCDEF0123");
    EXPECT_EQ(Property("REM:IPR1.IP").AsString(), "relay.example.net");
    EXPECT_EQ(Property("REM:IPR1.PORT").AsString(), "4000");
    // Detached before the local registry is destroyed, so dm holds no pointer to it during
    // TearDown.
    dm->SetRegistryLink(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Pairs of a stored parameter and its shown companion

struct TPairCase
{
    // The field that is edited; check names the companion field that is read back.
    const char* set;
    QVariant value;
    const char* check;
    QVariant expected;
};

// gtest calls this to print a case in failure output, instead of the raw bytes of the struct.
void PrintTo(const TPairCase& c, std::ostream* os)
{
    *os << c.set << " := " << c.value.toString().toStdString() << " -> " << c.check;
}

// Inherits the rules fixture, so every parameter runs on a freshly created module.
class TdmMainPairTest : public TdmMainRulesTest, public testing::WithParamInterface<TPairCase>
{
};

TEST_P(TdmMainPairTest, SettingOneSideSetsTheOther)
{
    const TPairCase& c = GetParam();
    // A single edit; the companion must follow without a Post.
    Edit(c.set, c.value);
    EXPECT_EQ(Value(c.check), c.expected);
}

// Worked cases: 90500 ms shows 90.0; 1.6 s stores 2000 and 2.5 s stores 3000. 10485759 bytes shows
// 9 MB, because the remainder is dropped, not rounded. 2047 MB stores 2147483648 − 1048576 =
// 2146435072. 10752 bytes, that is 10.5 KB, shows 10.
INSTANTIATE_TEST_SUITE_P(Pairs, TdmMainPairTest,
                         testing::Values(
                             // Milliseconds shown in whole seconds; seconds entered rounded.
                             TPairCase{"IPC1:CFG.LFQ", 90500, "IPC1:CFG.LFQ.DISPLAY", 90.0},
                             TPairCase{"IPC1:CFG.LFQ.DISPLAY", 1.6, "IPC1:CFG.LFQ", 2000},
                             TPairCase{"IPC3:CFG.LFQ.DISPLAY", 2.5, "IPC3:CFG.LFQ", 3000},
                             TPairCase{"IPC2:CFG.LFQ", QVariant(), "IPC2:CFG.LFQ.DISPLAY", QVariant()},
                             TPairCase{"IPC2:CFG.LFQ.DISPLAY", QVariant(), "IPC2:CFG.LFQ", QVariant()},
                             // Bytes shown in whole MB and KB.
                             TPairCase{"MLC:CFG.LIMA1", 10485760, "MLC:CFG.LIMA1.DISPLAY", 10},
                             TPairCase{"MLC:CFG.LIMA1", 10485759, "MLC:CFG.LIMA1.DISPLAY", 9},
                             TPairCase{"MLC:CFG.LIMA1.DISPLAY", 12, "MLC:CFG.LIMA1", 12582912},
                             TPairCase{"MLC:CFG.LIMA2.DISPLAY", 2047, "MLC:CFG.LIMA2", 2146435072},
                             TPairCase{"MLC:CFG.TRUA", 10752, "MLC:CFG.TRUA.DISPLAY", 10},
                             TPairCase{"MLC:CFG.TRUA.DISPLAY", 11, "MLC:CFG.TRUA", 11264},
                             // Thousandths shown as a decimal; 11.7 is stored as 11700, not 11699.
                             TPairCase{"ERR:CFG.P1L.DISPLAY", 11.7, "ERR:CFG.P1L", 11700},
                             TPairCase{"ERR:CFG.P1H", 12250, "ERR:CFG.P1H.DISPLAY", 12.25},
                             // Zero shown as an empty cell.
                             TPairCase{"GSM:CONF.SLM", 0, "GSM:CONF.SLM.DISPLAY", QVariant()},
                             TPairCase{"GSM:CONF.SLMF", 45, "GSM:CONF.SLMF.DISPLAY", 45},
                             TPairCase{"GSM:CONF.OCL.DISPLAY", QVariant(), "GSM:CONF.OCL", 0},
                             TPairCase{"GSM:CONF.OCL.DISPLAY", 30, "GSM:CONF.OCL", 30},
                             TPairCase{"GSM:CONF.OCL.DISPLAY", 0, "GSM:CONF.OCL.DISPLAY", QVariant()},
                             // Identifiers written in hexadecimal, at least three digits.
                             TPairCase{"IPC:CFG.DID", 10, "IPC:CFG.DID.HEX", "00A"},
                             TPairCase{"IPC:CFG.SID", 4096, "IPC:CFG.SID.HEX", "1000"},
                             TPairCase{"IPC:CFG.DID", QVariant(), "IPC:CFG.DID.HEX", QVariant()},
                             TPairCase{"IPC:CFG.DID.HEX", "1F", "IPC:CFG.DID", 31},
                             TPairCase{"IPC:CFG.SID.HEX", "00a", "IPC:CFG.SID", 10},
                             TPairCase{"IPC:CFG.DID.HEX", "", "IPC:CFG.DID", QVariant()}));

// A size over 2047 MB does not fit the module's 32-bit parameter: the largest one that does is
// stored and shown, and the log says so.
TEST_F(TdmMainRulesTest, LimitOverTheThirtyTwoBitRangeIsClampedAndLogged)
{
    // 3000 MB would need 3145728000 bytes, past the 32-bit limit, so both sides become 2047.
    Edit("MLC:CFG.LIMA1.DISPLAY", 3000);
    EXPECT_EQ(Property("MLC:CFG.LIMA1").AsInteger(), 2047 * 1048576);
    EXPECT_EQ(Property("MLC:CFG.LIMA1.DISPLAY").AsInteger(), 2047);
    EXPECT_EQ(log.Count("OnUnitChange (dmMain)", "MLC:CFG.LIMA1.DISPLAY 3000 is beyond 2047"), 1);

    // The low end clamps too. −2097152 KB times 1024 is −2147483648, the smallest 32-bit value.
    Edit("MLC:CFG.TRUA.DISPLAY", -3000000);
    EXPECT_EQ(Property("MLC:CFG.TRUA.DISPLAY").AsInteger(), -2097152);
    EXPECT_EQ(Property("MLC:CFG.TRUA").AsInteger(), -2097152 * 1024);
}

TEST_F(TdmMainRulesTest, TextThatIsNoHexadecimalNumberFailsAndKeepsTheNumber)
{
    // Sets the number that every refused text below must leave in place.
    Edit("IPC:CFG.DID", 10);
    // Each fails differently: "XYZ" has non-hex digits, "-1" has a sign, and "123456789" is nine
    // digits, more than 32 bits hold.
    for (const char* bad : {"XYZ", "-1", "123456789"})
    {
        // The exception escapes Edit, so the field rule throws it out of SetValue.
        EXPECT_THROW(Edit("IPC:CFG.DID.HEX", bad), EConvertError) << bad;
        EXPECT_EQ(Property("IPC:CFG.DID").AsInteger(), 10);
    }
    // The guard was released: the next text is taken.
    Edit("IPC:CFG.DID.HEX", "20");
    EXPECT_EQ(Property("IPC:CFG.DID").AsInteger(), 32);
    // Eight digits are the 32-bit pattern and come back the same.
    Edit("IPC:CFG.DID.HEX", "FFFFFFF6");
    EXPECT_EQ(Property("IPC:CFG.DID").AsInteger(), -10);
    Edit("IPC:CFG.DID", -10);
    EXPECT_EQ(Property("IPC:CFG.DID.HEX").AsString(), "FFFFFFF6");
}

TEST_F(TdmMainRulesTest, TimeSeparatorOfTheLocaleIsShownAndColonStored)
{
    // The stored time keeps its colon whatever the locale; only the DISPLAY companion uses the
    // locale's separator.
    dm->SetFormatSettings(QLocale(QLocale::Finnish, QLocale::Finland)); // "H.mm"
    Edit("TSTR:CFG.TS", "07:30");
    EXPECT_EQ(Property("TSTR:CFG.TS.DISPLAY").AsString(), "07.30");
    Edit("TSTR:CFG.TS.DISPLAY", "22.15");
    EXPECT_EQ(Property("TSTR:CFG.TS").AsString(), "22:15");
    // Switching the format settings affects later edits.
    dm->SetFormatSettings(QLocale(QLocale::English, QLocale::UnitedKingdom));
    Edit("TSTR:CFG.TS", "06:05");
    EXPECT_EQ(Property("TSTR:CFG.TS.DISPLAY").AsString(), "06:05");
}

// ---------------------------------------------------------------------------------------------
// Encoded pairs

// AES-128-ECB of the zero-padded bytes, by the openssl program, in upper-case hexadecimal.
QString OpensslEcb(const QByteArray& key, QByteArray plain)
{
    // Zero bytes pad to a whole 16-byte block. Without this, -nopad would make openssl reject the
    // input.
    while (plain.size() % 16)
        plain.append('\0');
    QProcess openssl;
    // -nopad stops openssl adding its own padding, and -K takes the raw key as hex, so the output
    // matches the code's block layout.
    openssl.start("openssl", {"enc", "-aes-128-ecb", "-nopad", "-K", QString::fromLatin1(key.toHex())});
    openssl.write(plain);
    openssl.closeWriteChannel();
    // On a timeout the empty result fails the 64-digit size check in the caller rather than
    // hanging the test.
    if (!openssl.waitForFinished(30000))
        return QString();
    return QString::fromLatin1(openssl.readAllStandardOutput().toHex().toUpper());
}

// A site's text key for the life of the object.
struct TTextKey
{
    // Sets the process-wide text key that the encoded pairs use.
    explicit TTextKey(const QByteArray& key) { TSecrets::SetTextKey(key); }
    // Restoring in the destructor also runs when an ASSERT leaves the test early, so later tests
    // see the default key.
    ~TTextKey() { TSecrets::RestoreDefaults(); }
};

TEST_F(TdmMainRulesTest, PasswordsAreStoredEncryptedInTheCodePageAndShownInClear)
{
    const QByteArray key = QByteArray::fromHex("000102030405060708090A0B0C0D0E0F");
    TTextKey siteKey(key);
    // "ó" is 0xF3 in windows-1250.
    const QString password = QString::fromUtf8("Jelszó-Titok-2024");
    // 17 characters give 17 bytes in the one-byte code page, padded to 32, which is two blocks and
    // 64 hex digits.
    const QString cipher = OpensslEcb(key, QByteArray("Jelsz\xF3-Titok-2024"));
    ASSERT_EQ(cipher.size(), 64);

    // Entering the clear text on the DISPLAY side stores the cipher, which must equal the openssl
    // output byte for byte.
    Edit("APPID3:CFG.PW.DISPLAY", password);
    EXPECT_EQ(Property("APPID3:CFG.PW").AsString(), cipher);
    Edit("APPID3:CFG.PW", QVariant());
    EXPECT_TRUE(Property("APPID3:CFG.PW.DISPLAY").IsNull());
    // Read from a module: the stored text gives the clear one.
    Edit("GPRS:APN1.PIN", cipher.left(32));
    EXPECT_EQ(Property("GPRS:APN1.PIN.DISPLAY").AsString(), QString::fromUtf8("Jelszó-Titok-202"));
    // An empty clear text stores null, not the cipher of an empty block.
    Edit("GPRS:APN1.PIN.DISPLAY", "");
    EXPECT_TRUE(Property("GPRS:APN1.PIN").IsNull());

    // A stored text that is not hexadecimal is named, never shown.
    Edit("APPID1:CFG.PW.DISPLAY", "old");
    Edit("APPID1:CFG.PW", "Not-Hex-Secret");
    EXPECT_TRUE(Property("APPID1:CFG.PW.DISPLAY").IsNull());
    EXPECT_EQ(log.Count("OnEncodedChange (dmMain)", "APPID1:CFG.PW is not an encrypted text"), 1);
    ExpectNoLogLineHolds("Not-Hex-Secret");
    ExpectNoLogLineHolds("Titok");
}

TEST_F(TdmMainRulesTest, CameraAddressesRoundTripThroughUtf8AndBase64)
{
    const QString url = QString::fromUtf8("rtsp://kamera.példa.hu/élő?ő=ű&x=€");
    Edit("CAM2:CFG.URL.DISPLAY", url);
    // The expected stored form is built independently with Qt: the UTF-8 bytes of the URL, then
    // Base64.
    EXPECT_EQ(Property("CAM2:CFG.URL").AsString(), QString::fromLatin1(url.toUtf8().toBase64()));
    // An empty stored text gives a null shown value.
    Edit("CAM2:CFG.URL", QString());
    EXPECT_TRUE(Property("CAM2:CFG.URL.DISPLAY").IsNull());
    Edit("CAM2:CFG.URL", QString::fromLatin1(url.toUtf8().toBase64()));
    EXPECT_EQ(Property("CAM2:CFG.URL.DISPLAY").AsString(), url);
}

// ---------------------------------------------------------------------------------------------
// Quantities with units (the inputs' sensitivities)

class TdmMainQuantityTest : public TdmMainRulesTest
{
protected:
    // Each base gets four integer fields: the module value, its shown number, the unit (ME) and
    // the unit's size in ms (RATE).
    void SetUp() override
    {
        TdmMainRulesTest::SetUp();
        for (const char* base : {"ISEN", "OSEN.LFQ"})
        {
            inputs.AddField(base, TFieldType::Integer);
            inputs.AddField(QString(base) + ".DISPLAY", TFieldType::Integer);
            inputs.AddField(QString(base) + ".RATE", TFieldType::Integer);
            inputs.AddField(QString(base) + ".ME", TFieldType::Integer);
        }
        inputs.Open();
        // One appended row, so the fields can be set without a cursor move.
        inputs.Append();
        // Both bases are attached to the same table; OSEN.LFQ is on the long scale, which has
        // hours.
        dm->AttachQuantityRules(inputs, "ISEN");
        dm->AttachQuantityRules(inputs, "OSEN.LFQ");
    }
    // Ordered value, shown, unit, rate, which differs from the order the fields were added in.
    QVariantList Group(const QString& base)
    {
        return {inputs.FieldByName(base).Value(), inputs.FieldByName(base + ".DISPLAY").Value(),
                inputs.FieldByName(base + ".ME").Value(), inputs.FieldByName(base + ".RATE").Value()};
    }
    TMemData inputs{"mdInputs"};
};

TEST_F(TdmMainQuantityTest, ModuleValuesAreShownInTheLargestUnitThatDividesThem)
{
    // Marks the values as coming from a module, so the rules pick the largest unit that divides
    // the value.
    dm->SetOnReadWriteData(true);
    const struct
    {
        const char* base;
        int value;
        QVariantList group; // value, shown, unit, rate
    } cases[] = {
        {"ISEN", 120000, {120000, 2, 3, 60000}},        {"ISEN", 1500, {1500, 1500, 1, 1}},
        {"ISEN", 61000, {61000, 61, 2, 1000}},          {"ISEN", 0, {0, 0, 1, 1}},
        {"ISEN", 7200000, {7200000, 120, 3, 60000}},    {"OSEN.LFQ", 7200000, {7200000, 2, 4, 3600000}},
        {"OSEN.LFQ", 5400000, {5400000, 90, 3, 60000}},
    };
    for (const auto& c : cases)
    {
        inputs.FieldByName(c.base).SetAsInteger(c.value);
        EXPECT_EQ(Group(c.base), c.group) << c.base << " " << c.value;
    }
    // Units are not converted while values arrive.
    inputs.FieldByName("ISEN.ME").SetAsInteger(2);
    EXPECT_EQ(inputs.FieldByName("ISEN").AsInteger(), 7200000);
    dm->SetOnReadWriteData(false);
}

TEST_F(TdmMainQuantityTest, UserEditsConvertWithTheChosenUnit)
{
    dm->SetOnReadWriteData(true);
    // Loaded as module data, giving 5 seconds (unit 2, rate 1000) before the user starts editing.
    inputs.FieldByName("ISEN").SetAsInteger(5000);
    dm->SetOnReadWriteData(false);
    ASSERT_EQ(Group("ISEN"), (QVariantList{5000, 5, 2, 1000}));

    // A new unit keeps the shown number: 5 seconds become 5 minutes.
    inputs.FieldByName("ISEN.ME").SetAsInteger(3);
    EXPECT_EQ(Group("ISEN"), (QVariantList{300000, 5, 3, 60000}));
    inputs.FieldByName("ISEN.DISPLAY").SetAsInteger(7);
    EXPECT_EQ(inputs.FieldByName("ISEN").AsInteger(), 420000);
    // 90000 ms in minutes is 1.5, shown as 2.
    inputs.FieldByName("ISEN").SetAsInteger(90000);
    EXPECT_EQ(inputs.FieldByName("ISEN.DISPLAY").AsInteger(), 2); // 1.5 rounded

    // Long-span groups count in their own units, hours included, both ways.
    inputs.FieldByName("OSEN.LFQ.ME").SetAsInteger(4);
    inputs.FieldByName("OSEN.LFQ.DISPLAY").SetAsInteger(3);
    EXPECT_EQ(inputs.FieldByName("OSEN.LFQ").AsInteger(), 10800000);
    inputs.FieldByName("OSEN.LFQ").SetAsInteger(7200000);
    EXPECT_EQ(inputs.FieldByName("OSEN.LFQ.DISPLAY").AsInteger(), 2);
}

TEST_F(TdmMainQuantityTest, RulesAreQuietWhileInitialising)
{
    // No DoAfterCreated has run, and the quantity rules are attached to this new module.
    Create(false); // still in the init phase
    dm->AttachQuantityRules(inputs, "ISEN");
    inputs.FieldByName("ISEN.RATE").SetAsInteger(1000);
    inputs.FieldByName("ISEN.ME").SetAsInteger(3);
    inputs.FieldByName("ISEN").SetAsInteger(5000);
    // The rules did not fire: the shown number stays null and unit and rate keep what was set.
    EXPECT_EQ(Group("ISEN"), (QVariantList{5000, QVariant(), 3, 1000}));
}

TEST_F(TdmMainQuantityTest, AnErrorIsLoggedWithTheTable)
{
    // The table lacks a RATE field, so the rule cannot find the unit size.
    TMemData broken("mdBroken");
    broken.AddField("ISEN", TFieldType::Integer);
    broken.AddField("ISEN.DISPLAY", TFieldType::Integer);
    broken.AddField("ISEN.ME", TFieldType::Integer);
    broken.Open();
    broken.Append();
    dm->AttachQuantityRules(broken, "ISEN");
    dm->SetOnReadWriteData(true);
    broken.FieldByName("ISEN").SetAsInteger(2000); // no ISEN.RATE
    dm->SetOnReadWriteData(false);
    // The logged error names the table in parentheses, telling the user which grid failed.
    EXPECT_EQ(log.Count("OnQuantityChange (dmMain)", "(mdBroken)"), 1);
    // The failing rule keeps the value the user set.
    EXPECT_EQ(broken.FieldByName("ISEN").AsInteger(), 2000);
}

TEST(TdmMainOptimizeTest, LargestUnitThatDividesTheValue)
{
    const struct
    {
        int value;
        int quantity, unit, rate;
        int lsQuantity, lsUnit, lsRate;
    } cases[] = {
        {0, 0, 1, 1, 0, 1, 1},
        {999, 999, 1, 1, 999, 1, 1},
        {1000, 1, 2, 1000, 1, 2, 1000},
        {59000, 59, 2, 1000, 59, 2, 1000},
        {60000, 1, 3, 60000, 1, 3, 60000},
        {3600000, 60, 3, 60000, 1, 4, 3600000},
        {3601000, 3601, 2, 1000, 3601, 2, 1000},
        {-60000, -60000, 1, 1, -60000, 1, 1},
    };
    for (const auto& c : cases)
    {
        const TTimeQuantity short_ = TdmMain::OptimizeTimeMeValue(c.value);
        const TTimeQuantity long_ = TdmMain::OptimizeLsTimeMeValue(c.value);
        EXPECT_EQ((QList<int>{short_.Quantity, short_.Measurement, short_.Rate}),
                  (QList<int>{c.quantity, c.unit, c.rate}))
            << c.value;
        EXPECT_EQ((QList<int>{long_.Quantity, long_.Measurement, long_.Rate}),
                  (QList<int>{c.lsQuantity, c.lsUnit, c.lsRate}))
            << c.value;
    }
}

// ---------------------------------------------------------------------------------------------
// Derived parameters

TEST_F(TdmMainRulesTest, ProtocolSetsTransportAndForce)
{
    const struct
    {
        const char* protocol;
        const char* np;
        int force;
    } cases[] = {{"SIA IP", "UDP", 0}, {"VORNMON", "UDP", 1}, {"YUX", "TCP", 1}};
    for (const auto& c : cases)
    {
        // Both derived fields are reset before each protocol, so what is read back comes from that
        // protocol alone.
        Edit("IPC2:CFG.NP", "UDP");
        Edit("IPC2:CFG.FORCE", 0);
        Edit("IPC2:CFG.PROTO", c.protocol);
        EXPECT_EQ(Property("IPC2:CFG.NP").AsString(), c.np) << c.protocol;
        EXPECT_EQ(Property("IPC2:CFG.FORCE").AsInteger(), c.force) << c.protocol;
    }
}

TEST_F(TdmMainRulesTest, TimeZoneGivesBiasAndDaylightRules)
{
    // The time-zone list is reopened and given two zones whose values the expectations are derived
    // from.
    TMemData& zones = dm->mdTimeZones;
    zones.Close();
    zones.Open();
    const auto add = [&zones](QList<std::pair<const char*, int>> values) {
        zones.Append();
        for (const auto& [name, value] : values)
            zones.FieldByName(name).SetAsInteger(value);
        zones.Post();
    };
    add({{"ID", 95},
         {"STD_BIAS", -60},
         {"STD_MONTH", 10},
         {"STD_DAY", 5},
         {"STD_DAY_OF_WEEK", 0},
         {"STD_HOUR", 3},
         {"STD_MIN", 0},
         {"DLT_BIAS", -60},
         {"DLT_MONTH", 3},
         {"DLT_DAY", 5},
         {"DLT_DAY_OF_WEEK", 0},
         {"DLT_HOUR", 2},
         {"DLT_MIN", 0}});
    add({{"ID", 96}, {"STD_BIAS", 300}, {"DLT_BIAS", 0}, {"DLT_MONTH", 0}});

    // Saved to prove that the lookups on zone edits leave the list's current record where it was.
    const int recNo = zones.RecNo();
    // Zone 95: TZ is STD_BIAS with its sign flipped, −60 → 60. In DLSUM, "3;5;1;120;60" is
    // DLT_MONTH, DLT_DAY, day of week 0 shown as 1, and 2:00 as 120 minutes, then 60. DLWIN is
    // built the same way from the STD fields.
    Edit("SYS:DATE.TZI", 95);
    EXPECT_EQ(Property("SYS:DATE.TZ").AsInteger(), 60);
    EXPECT_EQ(Property("SYS:DATE.DLEN").AsInteger(), 1);
    EXPECT_EQ(Property("SYS:DATE.DLSUM").AsString(), "3;5;1;120;60");
    EXPECT_EQ(Property("SYS:DATE.DLWIN").AsString(), "10;5;1;180;-60");

    // Zone 96 has DLT_MONTH 0, so daylight saving is off (DLEN 0) and DLSUM is mostly zeros.
    Edit("SYS:DATE.TZI", 96);
    EXPECT_EQ(Property("SYS:DATE.TZ").AsInteger(), -300);
    EXPECT_EQ(Property("SYS:DATE.DLEN").AsInteger(), 0);
    EXPECT_EQ(Property("SYS:DATE.DLSUM").AsString(), "0;0;1;0;0");

    // An unknown zone leaves the parameters as they are.
    Edit("SYS:DATE.TZI", 97);
    EXPECT_EQ(Property("SYS:DATE.TZ").AsInteger(), -300);
    EXPECT_EQ(zones.RecNo(), recNo); // the lookups did not move the list
}

TEST_F(TdmMainRulesTest, ServiceModeOtherThanGsmFillsAnEmptyRemoteAccessServer)
{
    // Replaces the process-wide default address, so the filled-in server is recognisable.
    DefaultServer::SetAddress("remote.site.example");
    Edit("REM:IPR1.IP", "");
    Edit("REM:IPR1.PORT", "");
    // GSM leaves an empty server empty.
    Edit("SYS:CONF.SMODE", "GSM");
    EXPECT_EQ(Property("REM:IPR1.IP").AsString(), "");
    Edit("SYS:CONF.SMODE", "GPRS");
    EXPECT_EQ(Property("REM:IPR1.IP").AsString(), "remote.site.example");
    EXPECT_EQ(Property("REM:IPR1.PORT").AsString(), "2020");
    // A server of the user's own stays.
    Edit("REM:IPR1.IP", "10.0.0.9");
    Edit("REM:IPR1.PORT", "3000");
    Edit("SYS:CONF.SMODE", "LAN");
    EXPECT_EQ(Property("REM:IPR1.IP").AsString(), "10.0.0.9");
    EXPECT_EQ(Property("REM:IPR1.PORT").AsString(), "3000");
    // Restores the default so other tests see the built-in server again. It runs even if an EXPECT
    // above failed, since none of them is an ASSERT.
    DefaultServer::RestoreDefault();
}

TEST_F(TdmMainRulesTest, LockAndNetworkSelection)
{
    // Setting "1" first proves the empty text is replaced by "0", not left over from before.
    Edit("DEV:UCFG.LOCK", "1");
    Edit("DEV:UCFG.LOCK", "");
    EXPECT_EQ(Property("DEV:UCFG.LOCK").AsString(), "0");

    Edit("MDM1:CFG.NWS", 0);
    Edit("MDM1:CFG.NC", 5); // GPRS and LTE
    QList<int> modes;
    // The selection list is rebuilt from NWS and NC, and is walked with the usual First, Eof, Next
    // cursor loop.
    for (dm->mdNetworkSelectionModes.First(); !dm->mdNetworkSelectionModes.Eof(); dm->mdNetworkSelectionModes.Next())
        modes.append(dm->mdNetworkSelectionModes.FieldByName("ID").AsInteger());
    EXPECT_EQ(modes, (QList<int>{0, 1, 3}));
}

// ---------------------------------------------------------------------------------------------
// Recipient columns

TEST_F(TdmMainRulesTest, SmsRecipientLabelsAndClearing)
{
    // Registered before the edits, so each edit relabels the tables as it happens.
    RegisterTables();
    Edit("SMSC3:CFG.PHNR", "+36301234567");
    // One phone number labels two columns, S3 for SMS and T3 for voice; only the voice column
    // reaches the followed table.
    EXPECT_EQ(events.labels["S3"], "+36301234567 (SMS)");
    EXPECT_EQ(events.labels["T3"], "+36301234567 (Hang)");
    EXPECT_EQ(followed.labels["T3"], "+36301234567 (Hang)");
    // A name, once set, replaces the number in the label.
    Edit("SMSC3:CFG.NAME", "Éjjeliőr");
    EXPECT_EQ(events.labels["S3"], "Éjjeliőr (SMS)");
    EXPECT_EQ(events.cleared, QStringList());

    // Removing the phone number clears the recipient's marks in the event tables only.
    Edit("SMSC3:CFG.PHNR", "");
    EXPECT_EQ(events.cleared, (QStringList{"S3", "T3"}));
    EXPECT_EQ(followed.cleared, QStringList());
    EXPECT_EQ(events.labels["S3"], "Éjjeliőr (SMS)");

    // The captions in force are used when the language changes.
    dm->SetSetting("CAPTION_SMS", "Text");
    // Rebuilds every SMS label with the current CAPTION_SMS. Slot 10 has neither name nor number,
    // so its label is " (Text)" with a leading space.
    dm->RelabelSmsColumns();
    EXPECT_EQ(events.labels["S3"], "Éjjeliőr (Text)");
    EXPECT_EQ(events.labels["S10"], " (Text)");
}

TEST_F(TdmMainRulesTest, EmailPushChannelAndVoiceLabels)
{
    RegisterTables();
    // An address alone labels E2; a later name takes over the label in both tables.
    Edit("EMAIL2:CFG.ADDR", "ugyelet@example.hu");
    EXPECT_EQ(events.labels["E2"], "ugyelet@example.hu");
    Edit("EMAIL2:CFG.NAME", "Ügyelet");
    EXPECT_EQ(followed.labels["E2"], "Ügyelet");
    // A name change with no address clears nothing; an emptied address does.
    Edit("EMAIL4:CFG.NAME", "x");
    EXPECT_EQ(events.cleared, QStringList());
    Edit("EMAIL2:CFG.ADDR", "");
    EXPECT_EQ(events.cleared, QStringList{"E2"});

    // Push slots label every table; monitoring and voice channels the followed events only.
    const struct
    {
        const char* field;
        const char* value;
        const char* column;
        const char* label;
    } steps[] = {
        {"APPID1:CFG.NAME", "Telefon", "P1", "Telefon"},
        {"APPID1:CFG.NAME", "", "P1", "P1"},
        {"IPC2:CFG.IP", "10.1.1.1", "M2", "10.1.1.1"},
        {"IPC2:CFG.NAME", "Központ", "M2", "Központ"},
        {"IPC2:CFG.NAME", "", "M2", "10.1.1.1"},
        {"IPC2:CFG.IP", "", "M2", "M2"},
        {"GSMC1:CFG.PHNR", "+3611111", "C1", "+3611111 (Hang)"},
        {"GSMC1:CFG.NAME", "Portás", "C1", "Portás (Hang)"},
    };
    for (const auto& step : steps)
    {
        Edit(step.field, QString::fromUtf8(step.value));
        EXPECT_EQ(followed.labels[step.column], QString::fromUtf8(step.label)) << step.field << " " << step.value;
    }
    // The push slot was emptied in the last P1 step, so the events label is back to "P1".
    EXPECT_EQ(events.labels["P1"], "P1");
    EXPECT_FALSE(events.labels.contains("M2"));
    EXPECT_FALSE(events.labels.contains("C1"));
}

TEST_F(TdmMainRulesTest, ATableRegisteredLaterGetsTheLabelsInForce)
{
    // The edits come before any table is registered.
    Edit("SMSC1:CFG.NAME", "Első");
    Edit("IPC1:CFG.NAME", "Felügyelet");
    // Registration hands each table the labels in force; C2 has no name or number, so its label is
    // " (Hang)".
    RegisterTables();
    EXPECT_EQ(events.labels["S1"], "Első (SMS)");
    EXPECT_EQ(events.labels["P3"], "P3");
    EXPECT_EQ(followed.labels["M1"], "Felügyelet");
    EXPECT_EQ(followed.labels["C2"], " (Hang)");
    // Once unregistered, a table gets no further labels; the followed table still does.
    dm->UnregisterRecipientTable(&events);
    Edit("SMSC1:CFG.NAME", "Második");
    EXPECT_EQ(events.labels["S1"], "Első (SMS)");
    EXPECT_EQ(followed.labels["S1"], "Második (SMS)");
}

TEST_F(TdmMainRulesTest, DeleteAppidEmptiesTheSlotKeepsThePasswordAndClearsItsMarks)
{
    RegisterTables();
    Edit("APPID2:CFG.HWNAME", "Pixel");
    Edit("APPID2:CFG.APPID", "A1B2");
    Edit("APPID2:CFG.NAME", "Telefon");
    Edit("APPID2:CFG.PW.DISPLAY", "pw");
    // The row is posted first, so the Editing check after the delete proves that DeleteAppid
    // itself put the row into edit mode.
    dm->mdModuleProperties.Post();

    dm->DeleteAppid(2);
    EXPECT_TRUE(dm->mdModuleProperties.Editing());
    EXPECT_TRUE(Property("APPID2:CFG.HWNAME").IsNull());
    EXPECT_TRUE(Property("APPID2:CFG.APPID").IsNull());
    EXPECT_TRUE(Property("APPID2:CFG.NAME").IsNull());
    // The password's shown side survives the delete, while the slot's other fields become null.
    EXPECT_EQ(Property("APPID2:CFG.PW.DISPLAY").AsString(), "pw");
    EXPECT_EQ(events.cleared, QStringList{"P2"});
    EXPECT_EQ(events.labels["P2"], "P2");

    // Slot 5 does not exist, so nothing more is cleared and nothing throws.
    dm->DeleteAppid(5); // no such slot
    EXPECT_EQ(events.cleared, QStringList{"P2"});
}
// ---------------------------------------------------------------------------------------------
// A read from the simulated module: the rules run as the values arrive.

TEST(TdmMainRulesReadTest, CompanionsAndLabelsFollowAModuleRead)
{
    TLogCapture log;
    TRecordingUiLink ui;
    auto module = std::make_shared<TSimCommandModule>();
    // The configuration image answers the module's requests, so the read runs against the same
    // data as the properties tests.
    auto config = std::make_shared<TSimConfigModule>();
    QString error;
    ASSERT_TRUE(config->Load(QString::fromUtf8(TestPaths::DataDir) + "/dmmain/cfg-image.txt", &error))
        << error.toStdString();
    // The handler holds its own shared pointer, so the image lives as long as the module that
    // calls it.
    module->SetHandler([config](const QString& request, int count) { return config->Handle(request, count); });
    auto connector = std::make_shared<TSimInProcessConnector>(module);
    connector->Open({});
    HandlerTest::TSlotFixture fixture;
    ASSERT_NO_FATAL_FAILURE(fixture.Start(connector));
    {
        TdmMain dm;
        // Rules attach in DoAfterCreated, so they run on each value as it arrives from the module.
        dm.DoAfterCreated();
        TFakeEventTable events;
        dm.RegisterRecipientTable(&events, TRecipientTableKind::Events);
        dm.SetSetting("READ_WRITE_OPERATION_STATUS", 1);
        dm.ReadModuleProperties();
        // Waits only until the read stage leaves status 2; the values are checked straight after.
        ASSERT_TRUE(PumpUntil([&] { return dm.Setting("READ_WRITE_OPERATION_STATUS").AsInteger() != 2; }));

        const auto shown = [&dm](const char* name) { return dm.mdModuleProperties.FieldByName(name).Value(); };
        // The shown sides are derived during the read, for example 120000 ms in the image shown as
        // 120.0.
        EXPECT_EQ(shown("IPC2:CFG.LFQ.DISPLAY"), 120.0);
        EXPECT_EQ(shown("IPC:CFG.DID.HEX"), "1234");
        EXPECT_EQ(shown("IPC:CFG.SID.HEX"), "00A");
        EXPECT_EQ(shown("CAM1:CFG.URL.DISPLAY"), "http://cam.example/");
        EXPECT_EQ(shown("MLC:CFG.LIMA1.DISPLAY"), 10);
        EXPECT_EQ(shown("GSM:CONF.SLM.DISPLAY"), 100);
        EXPECT_EQ(shown("ERR:CFG.P1L.DISPLAY"), 11.5);
        EXPECT_FALSE(dm.mdModuleProperties.FieldByName("GPRS:APN1.PIN.DISPLAY").IsNull());
        // Channels read after their protocol keep the module's values.
        EXPECT_EQ(shown("IPC4:CFG.FORCE"), 0);
        const QString name = dm.mdModuleProperties.FieldByName("SMSC1:CFG.NAME").AsString();
        // Mirrors the label rule: the name when set, else the phone number, then " (SMS)".
        EXPECT_EQ(events.labels["S1"],
                  (name.isEmpty() ? dm.mdModuleProperties.FieldByName("SMSC1:CFG.PHNR").AsString() : name) + " (SMS)");
        // The module's values are not edits: a write after the read sends nothing.
        QString todo, refused, reason;
        // The mirror was filled from the read values, so nothing counts as changed.
        ASSERT_TRUE(dm.BuildModulePropertiesCommand(todo, refused, reason));
        EXPECT_EQ(todo, QString());
        // One of the fixture's secret values must not appear in any log line, even with the read
        // complete.
        for (const QString& line : log.Lines())
            EXPECT_FALSE(line.contains("9F86D081884C7D659A2FEAA0C55AD015")) << line.toStdString();
    }
    // Stopped after dm has left scope, so the data module is destroyed while the slot is still
    // running.
    fixture.Stop();
}
} // namespace
