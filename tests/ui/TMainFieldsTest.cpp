#include "ui/TMainFields.h"
#include "ui/TMainRules.h"
#include "ui/TfrmMain.h"

#include <QCoreApplication>
#include <QSet>
#include <QTimer>

#include <gtest/gtest.h>

// The window's own validators: what each accepts and refuses.
TEST(TMainFieldChecks, AcceptAndRefuse)
{
    using namespace MainFields;
    struct TCase
    {
        const char* Name;
        bool Accepted;
        bool Expected;
    };
    const TCase cases[] = {
        {"hex empty", IsHexIdentifier("", 3), true},
        {"hex short", IsHexIdentifier("AB", 3), false},
        {"hex full", IsHexIdentifier("A1F", 3), true},
        {"hex user code", IsHexIdentifier("00FF", 4), true},
        {"hex not hex", IsHexIdentifier("XYZ", 3), false},
        {"aes empty", IsAesKey(""), true},
        {"aes 16 any", IsAesKey("abcdefghijklmnop"), true},
        {"aes 17", IsAesKey("abcdefghijklmnopq"), false},
        {"aes 32 hex", IsAesKey("00112233445566778899AABBCCDDEEFF"), true},
        {"aes 32 not hex", IsAesKey("00112233445566778899AABBCCDDEEFG"), false},
        {"email empty", IsEmailAddress(""), true},
        {"email plain", IsEmailAddress("kandros.user@example.com"), true},
        {"email no at", IsEmailAddress("example.com"), false},
        {"email short tld", IsEmailAddress("a@b.c"), false},
        {"ip", IsIpAddress("192.168.1.254"), true},
        {"ip 256", IsIpAddress("192.168.1.256"), false},
        {"ip three parts", IsIpAddress("10.0.1"), false},
        {"ip empty", IsIpAddress(""), true},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(c.Accepted, c.Expected) << c.Name;
}

// Every editor the validator table names exists in the field table once, and every control of the
// field table has one name only.
TEST(TMainFieldChecks, TablesAgree)
{
    using namespace MainFields;
    QSet<QString> controls;
    for (const TFieldDef& def : Fields())
    {
        EXPECT_FALSE(controls.contains(def.Control)) << def.Control.toStdString();
        controls.insert(def.Control);
    }
    for (const TValidatorDef& def : Validators())
        for (const QString& editor : def.Editors)
            EXPECT_TRUE(controls.contains(editor)) << editor.toStdString();
}

// The event grids' columns follow the configured channels, the edition and the input count.
TEST(TMainEventColumns, FollowTheConfiguredChannels)
{
    MainRules::TColumnInputs in;
    in.SmsPhones = QStringList(10);
    in.SmsPhones[2] = "+3612345678";
    in.Emails = {"", "a@b.hu", "", ""};
    in.CameraUrls = {"", "", "", "rtsp://cam"};
    in.IpcAddresses = {"10.0.0.1", "", "", ""};
    in.GsmPhones = {"", "+3670"};
    in.Inputs = 6;
    in.Pro = false;
    in.Wifi = true;

    auto rules = MainRules::EventRuleColumns(in);
    EXPECT_TRUE(rules["S3"] && rules["T3"]);
    EXPECT_FALSE(rules["S1"] || rules["T10"]);
    EXPECT_TRUE(rules["MSG"]) << "an SMS channel among the first four";
    EXPECT_FALSE(rules["E2"] || rules["P1"]) << "no e-mail or push columns without Pro";
    EXPECT_TRUE(rules["CAM"]);
    EXPECT_FALSE(rules["RP1.DISPLAY"]) << "six inputs";
    EXPECT_FALSE(rules["VI"]) << "Wi-Fi";

    in.Pro = true;
    in.Wifi = false;
    in.Inputs = 4;
    in.SmsPhones[2].clear();
    in.SmsPhones[5] = "+3611";
    rules = MainRules::EventRuleColumns(in);
    EXPECT_TRUE(rules["E2"] && !rules["E1"]);
    EXPECT_TRUE(rules["P1"] && rules["P4"]);
    EXPECT_FALSE(rules["MSG"]) << "only the sixth SMS channel";
    EXPECT_TRUE(rules["RP1.DISPLAY"] && rules["VI"]);

    const auto followed = MainRules::FollowedEventColumns(in);
    EXPECT_TRUE(followed.at("M1"));
    EXPECT_FALSE(followed.at("M2"));
    EXPECT_FALSE(followed.at("C1"));
    EXPECT_TRUE(followed.at("C2"));
    EXPECT_TRUE(followed.at("S6"));
}

// The close's wait ends when the awaited state comes (the calls queued for the main thread run
// meanwhile) and gives up at its bound when it never comes.
TEST(TMainWindowCloseWait, RunsQueuedCallsAndKeepsItsBound)
{
    bool disconnected = false;
    // Queued for the main thread, as a worker's synchronised call would be.
    QTimer::singleShot(0, qApp, [&] { disconnected = true; });
    EXPECT_TRUE(TfrmMain::WaitWhileProcessing([&] { return disconnected; }, 60000));

    int checks = 0;
    EXPECT_FALSE(TfrmMain::WaitWhileProcessing(
        [&] {
            ++checks;
            return false;
        },
        30));
    EXPECT_GE(checks, 1);
}
