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
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TLogMask::MaskSecrets(c.text), c.masked) << c.text;
}

TEST(TLogMaskTest, TextWithoutSecretsIsUnchanged)
{
    const QString texts[] = {"Write (Channel) OK", "PROP => NAME=Module 1", "", "key words alone: password"};
    for (const QString& text : texts)
        EXPECT_EQ(TLogMask::MaskSecrets(text), text) << text.toStdString();
}
