#include "ui/frame/TMainFields.h"
#include "ui/frame/TMainRules.h"
#include "ui/frame/TfrmMain.h"
#include "ui/widgets/TBusyWait.h"

#include <QCoreApplication>
#include <QSet>
#include <QTimer>

#include <gtest/gtest.h>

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
    EXPECT_TRUE(TBusyWait::Until([&] { return disconnected; }, 60000));

    int checks = 0;
    EXPECT_FALSE(TBusyWait::Until(
        [&] {
            ++checks;
            return false;
        },
        30));
    EXPECT_GE(checks, 1);
}
