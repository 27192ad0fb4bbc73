/*
 * Checks the window's action rules as pure functions of a TMainRuleInputs value. A table of cases
 * each builds its inputs and lists the expected enabled and visible states by action name, and a
 * loop compares them with the maps MainRules::Enabled and MainRules::Visible return. Two further
 * tests check the arm and output captions taken from the status fields, and which page
 * FallbackPage returns for two pages under two flags. No window is built, so every expectation
 * comes from the inputs alone.
 */
#include "ui/frame/TMainRules.h"

#include <gtest/gtest.h>

namespace
{
// One row of the table; actions that are not listed under enabled or visible are not checked for
// that case.
struct TRuleCase
{
    const char* name;
    // Receives a default-constructed TMainRuleInputs. The offline case leaves it untouched; the
    // others mostly replace it with ConnectedOverUsb and then change single fields.
    std::function<void(TMainRuleInputs&)> setup;
    // Pairs of action name and expected state; each name must be a key of the map the rules
    // return, or the loop stops the test.
    std::vector<std::pair<const char*, bool>> enabled;
    std::vector<std::pair<const char*, bool>> visible;
};

// Connected state on the given page. The other fields keep their defaults, so the cases that mean
// a relay or a lower access level switch Usb, SuperAdmin or Admin off themselves.
TMainRuleInputs ConnectedOverUsb(TPageId page)
{
    TMainRuleInputs in;
    in.FormMode = fmConnected;
    in.Connected = true;
    in.Page = page;
    return in;
}
} // namespace

// Inputs → the enabled and visible state of the actions, from the window's rule tables.
TEST(TMainRules, InputsGiveActionStates)
{
    const std::vector<TRuleCase> cases{
        {"offline on the connection page",
         [](TMainRuleInputs&) {},
         {{"actConnect", true},
          {"actDisconnect", false},
          {"actSetConnectionModeUDP", true},
          {"actRead", true},
          {"actWrite", false},
          {"actAppend", true},
          {"actScanAPs", false}},
         {{"actConfigurator", true},
          {"actRead", false},
          {"actChangeAdminPassword", false},
          {"actLoadFromFile", false},
          {"actScanAPs", false}}},
        {"connected over USB on the connection page",
         [](TMainRuleInputs& in) { in = ConnectedOverUsb(TPageId::ConnectionParameters); },
         {{"actConnect", false}, {"actDisconnect", true}, {"actSetConnectionModeUSB", false}},
         {{"actConfigurator", false},
          {"actChangeAdminPassword", true},
          {"actRestartModule", true},
          {"actFactoryReset", true},
          {"actFirmwareUpload", false},
          {"actScanAPs", true}}},
        {"disabled window (progress)",
         [](TMainRuleInputs& in) {
             in = ConnectedOverUsb(TPageId::Channels);
             // Disabled turns actions off while their visibility stays; for example, actRead is
             // disabled yet still visible.
             in.Disabled = true;
         },
         {{"actConnect", false},
          {"actDisconnect", false},
          {"actRead", false},
          {"actDataTrafficCalculator", false},
          {"actStopFollowEvents", false}},
         {{"actRead", true}, {"actDataTrafficCalculator", true}}},
        {"dialog open: the mode alone is off",
         [](TMainRuleInputs& in) {
             in = ConnectedOverUsb(TPageId::Channels);
             // Only the mode changes. actRead stays enabled, while actWrite and actDisconnect go
             // off even though EnableWrite is set.
             in.FormMode = fmDisabled;
             in.EnableWrite = true;
         },
         {{"actDisconnect", false}, {"actRead", true}, {"actWrite", false}},
         {}},
        {"write after a full read",
         [](TMainRuleInputs& in) {
             in = ConnectedOverUsb(TPageId::Shemas);
             // Both flags are needed: the "lists locked" case has rows but no EnableWrite, and
             // there actWrite, actAppend and actClone are off.
             in.EnableWrite = true;
             in.ListRows = true;
         },
         {{"actWrite", true}, {"actClone", true}, {"actDelete", true}},
         {{"actAppend", true}, {"actModify", true}, {"actExport", false}}},
        {"rows but none picked: New only",
         [](TMainRuleInputs& in) {
             in = ConnectedOverUsb(TPageId::InEvents);
             in.EnableWrite = true;
             in.ListRows = true;
             // With rows but no row picked, only actAppend stays enabled; Modify, Clone and Delete
             // need a picked row.
             in.RowPicked = false;
         },
         {{"actAppend", true}, {"actModify", false}, {"actClone", false}, {"actDelete", false}},
         {}},
        {"lists locked before a full read",
         [](TMainRuleInputs& in) {
             in = ConnectedOverUsb(TPageId::Shemas);
             in.ListRows = true;
         },
         {{"actWrite", false}, {"actAppend", false}, {"actClone", false}},
         {}},
        {"the registry is always editable",
         [](TMainRuleInputs& in) {
             in = ConnectedOverUsb(TPageId::ModuleManager);
             // No EnableWrite is set here, yet actAppend is enabled on this page, unlike on the
             // list pages.
             in.ListRows = true;
         },
         {{"actAppend", true}, {"actDirectConnect", false}, {"actCreateModuleShortcut", true}},
         {{"actRefresh", true}, {"actDirectConnect", true}, {"actModify", true}}},
        {"level 1",
         [](TMainRuleInputs& in) {
             in = ConnectedOverUsb(TPageId::ConnectionParameters);
             // Dropping SuperAdmin keeps reading and exporting, but takes away import and the
             // super-admin password.
             in.SuperAdmin = false;
         },
         {{"actRead", true}, {"actChangeSuperAdminPassword", false}, {"actImport", false}, {"actExport", true}},
         {{"actChangeAdminPassword", true}, {"actChangeSuperAdminPassword", false}}},
        {"level 0",
         [](TMainRuleInputs& in) {
             in = ConnectedOverUsb(TPageId::ConnectionParameters);
             in.SuperAdmin = false;
             // With both levels off, reading, exporting and following events are disabled, while
             // actFactoryReset stays enabled.
             in.Admin = false;
         },
         {{"actRead", false}, {"actExport", false}, {"actFollowEvents", false}, {"actFactoryReset", true}},
         {{"actChangeAdminPassword", false}, {"actRestartModule", false}}},
        {"events over USB",
         [](TMainRuleInputs& in) { in = ConnectedOverUsb(TPageId::Events); },
         {{"actFollowEvents", true}, {"actStopFollowEvents", false}},
         {{"actFollowEvents", true},
          {"actStopFollowEvents", true},
          {"actEventStatus", false},
          {"actSaveToFile", true},
          {"actManualCancelAlarms", true}}},
        {"events over a relay",
         [](TMainRuleInputs& in) {
             in = ConnectedOverUsb(TPageId::Events);
             in.Usb = false;
             // Over a relay with events followed, Stop is enabled instead of Follow, and the event
             // status action becomes visible.
             in.EventsFollow = true;
         },
         {{"actFollowEvents", false}, {"actStopFollowEvents", true}},
         {{"actFollowEvents", false}, {"actEventStatus", true}}},
        {"status with 4 inputs, armed, outputs reported",
         [](TMainRuleInputs& in) {
             in = ConnectedOverUsb(TPageId::ModuleStatus);
             // Giving values to the optional arm and output fields makes the arm and manual output
             // actions enabled and visible, and hides actGetStatus.
             in.Arm = 1;
             in.Ade = 1;
             in.Rel1 = 0;
             in.Rel2 = 1;
             in.Wscp = 1;
         },
         {{"actArm", true},
          {"actOutputManualControl1", true},
          {"actOutputManualControl2", true},
          {"actScanAPs", false}},
         {{"actArm", true},
          {"actOutputManualControl1", true},
          {"actATLog", true},
          {"actGetStatus", false},
          {"actTimeSync", true}}},
        {"status with 6 inputs over a relay, nothing reported",
         [](TMainRuleInputs& in) {
             in = ConnectedOverUsb(TPageId::ModuleStatus);
             // Six inputs over a relay, with Arm and the outputs left unset: arm and the first
             // output go off, output 2 stays visible, and actGetStatus shows.
             in.Inputs = 6;
             in.Usb = false;
             in.Ade = 0;
         },
         {{"actArm", false}, {"actOutputManualControl1", false}, {"actScanAPs", true}},
         {{"actOutputManualControl1", false},
          {"actOutputManualControl2", true},
          {"actGetStatus", true},
          {"actATLog", false}}},
        {"Wi-Fi PRO module",
         [](TMainRuleInputs& in) {
             in = ConnectedOverUsb(TPageId::Appids);
             in.Wifi = true;
             in.Pro = true;
             // With Wifi and Pro set, actIpCam and actGenerateQrCode are on, while
             // actVoiceCaptions and actUevCfg are hidden.
             in.EnableCloud = "NET";
         },
         {{"actGenerateQrCode", true}},
         {{"actVoiceCaptions", false}, {"actUevCfg", false}, {"actIpCam", true}, {"actGenerateQrCode", true}}},
        {"non-PRO module",
         [](TMainRuleInputs& in) { in = ConnectedOverUsb(TPageId::AdvancedOptions); },
         {{"actGenerateQrCode", false}},
         {{"actIpCam", false}, {"actAppids", false}, {"actScanGsmOperators", true}}},
    };
    // Each case starts from a fresh default input, so one setup never leaks into the next.
    for (const TRuleCase& c : cases)
    {
        // Tags any failure inside this iteration with the case name.
        SCOPED_TRACE(c.name);
        TMainRuleInputs in;
        c.setup(in);
        const auto enabled = MainRules::Enabled(in);
        const auto visible = MainRules::Visible(in);
        for (const auto& [action, state] : c.enabled)
        {
            // ASSERT stops the whole test at a name missing from the map, before at() would throw.
            ASSERT_TRUE(enabled.count(action)) << action;
            EXPECT_EQ(enabled.at(action), state) << "enabled " << action;
        }
        for (const auto& [action, state] : c.visible)
        {
            ASSERT_TRUE(visible.count(action)) << action;
            EXPECT_EQ(visible.at(action), state) << "visible " << action;
        }
    }
}

// The status gives the arm and output actions their captions; with 6 inputs the output has no number.
TEST(TMainRules, CaptionsFollowTheStatus)
{
    // Arm 1 gives Disarm; Rel1 0 gives the numbered activation caption and Rel2 1 the numbered
    // reset caption.
    TMainRuleInputs in;
    in.Arm = 1;
    in.Rel1 = 0;
    in.Rel2 = 1;
    auto captions = MainRules::CustomCaptions(in);
    EXPECT_EQ(captions.Arm, "Disarm");
    EXPECT_EQ(captions.Output1, "Output1Activation");
    EXPECT_EQ(captions.Output2, "Output2Reset");
    // With six inputs, the output caption loses its number; with Arm reset to no value, the
    // caption becomes Arm.
    in.Inputs = 6;
    in.Arm.reset();
    captions = MainRules::CustomCaptions(in);
    EXPECT_EQ(captions.Arm, "Arm");
    EXPECT_EQ(captions.Output2, "OutputReset");
}

// The same two flags give opposite outcomes for the two pages: UevCfg falls back when both are
// true, IpCam when both are false, and otherwise the page is kept.
TEST(TMainRules, PageFallbackForTheEdition)
{
    EXPECT_EQ(MainRules::FallbackPage(TPageId::UevCfg, true, true), TPageId::ConnectionParameters);
    EXPECT_EQ(MainRules::FallbackPage(TPageId::UevCfg, false, false), TPageId::UevCfg);
    EXPECT_EQ(MainRules::FallbackPage(TPageId::IpCam, false, false), TPageId::ConnectionParameters);
    EXPECT_EQ(MainRules::FallbackPage(TPageId::IpCam, true, true), TPageId::IpCam);
}
