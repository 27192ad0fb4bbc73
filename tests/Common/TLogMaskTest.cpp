#include "Common/TLogMask.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

// Secret values are masked wherever they stand; the rest of the text stays as it was.
TEST(TLogMaskTest, SecretValuesAreMasked)
{
    struct TCase
    {
        const char* text;
        const char* masked;
    };
    const TCase cases[] = {
        {"PROP => PERM:AP2=Secret123", "PROP => PERM:AP2=*****"},
        {"PERM:APC1=0CC175B9C0F1B6A831C399E269772661", "PERM:APC1=*****"},
        {"<password=abc><user=joe>", "<password=*****><user=joe>"},
        {R"({"Password":"s3cret","User":"joe"})", R"({"Password":"*****","User":"joe"})"},
        {"APN.PIN=1234,APN.NAME=internet", "APN.PIN=*****,APN.NAME=internet"},
        {"WIFI.PSK=my wifi key;MODE=1", "WIFI.PSK=*****;MODE=1"},
        {"pwd=a\r\nnext line", "pwd=*****\r\nnext line"},
        // A JSON string is masked up to its closing quote, whatever it holds.
        {R"({"userName":"joe","password":"a,b;c\"d#e<f"})", R"({"userName":"joe","password":"*****"})"},
        {R"({"sessionId":"S-77","hash":" "})", R"({"sessionId":"*****","hash":" "})"},
        {R"({"password":"","sessionId" : "x\\"})", R"({"password":"","sessionId" : "*****"})"},
        // Module passwords and channel keys, written and read back
        {"PROP => GPRS:APN1.PW=apn secret", "PROP => GPRS:APN1.PW=*****"},
        {"APPID3:CFG.PW=4711\rAPPID3:CFG.NAME=Phone", "APPID3:CFG.PW=*****\rAPPID3:CFG.NAME=Phone"},
        {"IPC1:CFG.CRK=00112233445566778899AABBCCDDEEFF", "IPC1:CFG.CRK=*****"},
        {"APPID1:CFG.PW.DISPLAY=4711", "APPID1:CFG.PW.DISPLAY=*****"},
        // The "key^value" items of a configuration reply; a value may hold "}" and "^"
        {"<0<GPRS:APN1<{APN^internet~UN^joe~PW^s}3^cret~PIN^1234}\r",
         "<0<GPRS:APN1<{APN^internet~UN^joe~PW^*****~PIN^*****\r"},
        {"<1<IPC2:CFG<{PORT^554~CRK^A1B2C3}", "<1<IPC2:CFG<{PORT^554~CRK^*****"},
        {"<0<APPID1:CFG<{NAME^Phone~PW^9876}>", "<0<APPID1:CFG<{NAME^Phone~PW^*****>"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TLogMask::MaskSecrets(c.text), c.masked) << c.text;
}

TEST(TLogMaskTest, TextWithoutSecretsIsUnchanged)
{
    const QString texts[] = {"Write (Channel) OK", "PROP => NAME=Module 1", "", "key words alone: password",
                             // Names that only begin or end like a secret key
                             "PWR=12000,PWRX^1", "<0<STS<{PWR^12000~IPW^3~CRKS^1}", "GPRS:APN1.PWM=2"};
    for (const QString& text : texts)
        EXPECT_EQ(TLogMask::MaskSecrets(text), text) << text.toStdString();
}

// A Wi-Fi key and an SMS command are masked up to the end of their item, whatever they hold.
TEST(TLogMaskTest, KeyAndCommandItemsAreMaskedWhole)
{
    struct TCase
    {
        const char* text;
        const char* masked;
    };
    const TCase cases[] = {
        {"APLIST::ADD::<ssid=Home><wpa=a,b;c#d=e><is=1>", "APLIST::ADD::<ssid=Home><wpa=*****><is=1>"},
        {"UEVCFG::ADD::<name=Arm><cmd=open, sesame><ecm=a>", "UEVCFG::ADD::<name=Arm><cmd=*****><ecm=a>"},
        {"MOD\x03<uid=AB12><CMD=x y,z>", "MOD\x03<uid=AB12><CMD=*****>"},
        {"<cmd=>", "<cmd=>"},
        {"<cmdx=1><ecm=ad>", "<cmdx=1><ecm=ad>"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TLogMask::MaskSecrets(c.text), c.masked) << c.text;
}

// Reply rows are positional: the columns named are masked in both row forms, other rows' text stays.
TEST(TLogMaskTest, ColumnsOfReplyRowsAreMasked)
{
    const QList<int> columns{1, 3};
    EXPECT_EQ(TLogMask::MaskColumns("<0><Arm><open,sesame><a><x>\r\n<1><Off><><d><y>\r\n", columns),
              "<0><Arm><*****><a><*****>\r\n<1><Off><><d><*****>\r\n");
    EXPECT_EQ(TLogMask::MaskColumns("result= true, value=<7<N<secret<e<k>\r<8<M<s2>\r", columns),
              "result= true, value=<7<N<*****<e<*****>\r<8<M<*****>\r");
    EXPECT_EQ(TLogMask::MaskColumns("UEVCFG::::[+0,10]::{<__INDEXL()?><()?>}", columns),
              "UEVCFG::::[+0,10]::{<__INDEXL()?><()?>}");
    EXPECT_EQ(TLogMask::MaskValues({"Arm", "secret", "a"}, columns), (QStringList{"Arm", "*****", "a"}));
    EXPECT_EQ(TLogMask::MaskValues({"Arm", ""}, columns), (QStringList{"Arm", ""}));
}

// While a select names hidden columns, every masked log text hides them; afterwards nothing is.
TEST(TLogMaskTest, HiddenColumnsHoldForTheirLife)
{
    const QString row = "Data = <0><Arm><letmein><a>";
    {
        const TLogMask::THiddenColumns outer({1});
        {
            const TLogMask::THiddenColumns inner({2});
            EXPECT_EQ(TLogMask::MaskSecrets(row), "Data = <0><Arm><*****><*****>");
        }
        EXPECT_EQ(TLogMask::MaskSecrets(row), "Data = <0><Arm><*****><a>");
    }
    EXPECT_EQ(TLogMask::MaskSecrets(row), row);
}
