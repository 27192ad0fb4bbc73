/*
 * Turns one snapshot of window state, TMainRuleInputs, into action states, a page fallback, action
 * captions and event-grid column visibility, without touching any widget. Each TActionRule pairs
 * an action with a predicate. EnabledRules and VisibleRules build their tables once in function
 * statics, and Evaluate runs every predicate into a map keyed by action, so a second rule for one
 * action would replace the first. The only state outside the statics is TChannelFieldsTracker,
 * which remembers the last protocol and force value per channel so callers can tell a real change
 * from a first sighting.
 */
#include "ui/TMainRules.h"

namespace
{
using TInputs = TMainRuleInputs;

// True unless the window is switched off; the base of the rules that need no admin rights.
bool NotD(const TInputs& in)
{
    return !in.Disabled;
}
// Like NotD, but also needs admin rights.
bool A(const TInputs& in)
{
    return !in.Disabled && in.Admin;
}
// List editing is allowed offline, after a full read, and always in the registry.
bool W(const TInputs& in)
{
    return in.EnableWrite || !in.Connected || in.Page == "tsModuleManager" || in.Page == "tsServers";
}
bool Page(const TInputs& in, const char* page)
{
    return in.Page == page;
}
// An unknown status value never matches. actArm stays off until ADE has been read as 1, and
// actScanAPs is allowed while WSCP is unknown.
bool Is(const std::optional<int>& value, int wanted)
{
    return value.has_value() && *value == wanted;
}
} // namespace

namespace MainRules
{
bool IsConfigurationPage(const QString& page)
{
    // Pages that hold module settings; actRead and actWrite are shown only on these, and only
    // while connected.
    static const QStringList pages{"tsChannels",         "tsShemas", "tsGeneralSettings", "tsInputs", "tsServiceEvents",
                                   "tsInEvents",         "tsIpCam",  "tsAdvancedOptions", "tsAppids", "tsVoiceCaptions",
                                   "tsAdminPermissions", "tsUevCfg"};
    return pages.contains(page);
}

bool IsListPage(const QString& page)
{
    // Pages that show an editable list; actAppend, actClone and actDelete are shown only here, and
    // actModify also on tsInputs and tsVoiceCaptions.
    static const QStringList pages{"tsShemas",        "tsInEvents", "tsServiceEvents",
                                   "tsModuleManager", "tsUevCfg",   "tsServers"};
    return pages.contains(page);
}

const std::vector<TActionRule>& EnabledRules()
{
    // Connection-mode choices are enabled only while EffectiveMode() is fmDisconnected. actWrite
    // needs FormMode itself to be connected, plus EnableWrite, while the list edits use W instead.
    // Example: an admin, connected, with EnableWrite false: on tsShemas actAppend is off, but on
    // tsServers it is on.
    static const std::vector<TActionRule> rules{
        {"actConnect", [](const TInputs& in) { return in.EffectiveMode() == fmDisconnected; }},
        {"actDisconnect", [](const TInputs& in) { return in.EffectiveMode() == fmConnected; }},
        {"actSetConnectionModeUSB", [](const TInputs& in) { return in.EffectiveMode() == fmDisconnected; }},
        {"actSetConnectionModeYux", [](const TInputs& in) { return in.EffectiveMode() == fmDisconnected; }},
        {"actSetConnectionModeVornmon", [](const TInputs& in) { return in.EffectiveMode() == fmDisconnected; }},
        {"actSetConnectionModeVornApi", [](const TInputs& in) { return in.EffectiveMode() == fmDisconnected; }},
        {"actSetConnectionModeUDP", [](const TInputs& in) { return in.EffectiveMode() == fmDisconnected; }},
        {"actRead", A},
        {"actWrite", [](const TInputs& in) { return A(in) && in.FormMode == fmConnected && in.EnableWrite; }},
        {"actChangeAdminPassword", A},
        {"actChangeSuperAdminPassword", [](const TInputs& in) { return NotD(in) && in.SuperAdmin; }},
        {"actImport", [](const TInputs& in) { return NotD(in) && (in.SuperAdmin || Page(in, "tsModuleManager")); }},
        {"actExport", [](const TInputs& in) { return NotD(in) && (in.Admin || Page(in, "tsModuleManager")); }},
        {"actLoadFromFile", [](const TInputs& in) { return NotD(in) && in.SuperAdmin; }},
        {"actSaveToFile", [](const TInputs& in) { return A(in) && in.ListRows; }},
        {"actGenerateQrCode", [](const TInputs& in) { return A(in) && in.EnableCloud == "NET"; }},
        {"actDataTrafficCalculator", NotD},
        {"actFactoryReset", NotD},
        {"actConfigurator", NotD},
        {"actScanGsmOperators", A},
        {"actGetStatus", A},
        {"actVoiceUpload", A},
        {"actDeleteVoice", A},
        {"actManualCancelAlarms", A},
        {"actTestMessage", A},
        {"actATLog", A},
        {"actEventStatus", A},
        {"actDirectConnect", [](const TInputs& in) { return NotD(in) && !in.Connected && in.ListRows; }},
        {"actCreateModuleShortcut", [](const TInputs& in) { return NotD(in) && in.ListRows; }},
        {"actGetQorNextModules", [](const TInputs& in) { return NotD(in) && in.ListRows && in.CloudServerRow; }},
        {"actArm", [](const TInputs& in) { return A(in) && in.Arm.has_value() && Is(in.Ade, 1); }},
        {"actOutputManualControl1", [](const TInputs& in) { return A(in) && in.Rel1.has_value(); }},
        {"actOutputManualControl2", [](const TInputs& in) { return A(in) && in.Rel2.has_value(); }},
        {"actAppend", [](const TInputs& in) { return A(in) && W(in); }},
        {"actClone", [](const TInputs& in) { return A(in) && in.ListRows && W(in); }},
        {"actModify", [](const TInputs& in) { return A(in) && in.ListRows && W(in); }},
        {"actDelete", [](const TInputs& in) { return A(in) && in.ListRows && W(in); }},
        {"actFollowEvents", [](const TInputs& in) { return A(in) && !in.EventsFollow; }},
        {"actStopFollowEvents", [](const TInputs& in) { return NotD(in) && in.EventsFollow; }},
        {"actScanAPs", [](const TInputs& in) { return A(in) && in.Connected && !Is(in.Wscp, 1); }},
    };
    return rules;
}

const std::vector<TActionRule>& VisibleRules()
{
    // The two helpers are copied into the rules' captures when the static table is first built;
    // they hold no state, so later calls, whose own copies go unused, give the same results.
    const auto tsConnection = [](const TInputs& in) { return Page(in, "tsConnectionParameters"); };
    const auto cStatus = [](const TInputs& in) { return in.Connected && Page(in, "tsModuleStatus"); };
    static const std::vector<TActionRule> rules{
        {"actVoiceCaptions", [](const TInputs& in) { return !in.Wifi; }},
        {"actUevCfg", [](const TInputs& in) { return !in.Wifi; }},
        {"actIpCam", [](const TInputs& in) { return in.Pro; }},
        {"actAppids", [](const TInputs& in) { return in.Pro; }},
        {"actRead", [](const TInputs& in) { return in.Connected && IsConfigurationPage(in.Page); }},
        {"actWrite", [](const TInputs& in) { return in.Connected && IsConfigurationPage(in.Page); }},
        {"actExport", [](const TInputs& in) { return Page(in, "tsGeneralSettings"); }},
        {"actImport", [](const TInputs& in) { return Page(in, "tsGeneralSettings"); }},
        {"actLoadFromFile", [](const TInputs&) { return false; }},
        {"actAppend", [](const TInputs& in) { return IsListPage(in.Page); }},
        {"actClone", [](const TInputs& in) { return IsListPage(in.Page); }},
        {"actDelete", [](const TInputs& in) { return IsListPage(in.Page); }},
        {"actModify",
         [](const TInputs& in) { return IsListPage(in.Page) || Page(in, "tsInputs") || Page(in, "tsVoiceCaptions"); }},
        {"actSaveToFile", [](const TInputs& in) { return Page(in, "tsEvents") || Page(in, "tsDebugLog"); }},
        {"actConfigurator", [tsConnection](const TInputs& in) { return !in.Connected && tsConnection(in); }},
        {"actChangeAdminPassword",
         [tsConnection](const TInputs& in) { return in.Connected && in.Admin && tsConnection(in); }},
        {"actRestartModule",
         [tsConnection](const TInputs& in) { return in.Connected && in.Admin && tsConnection(in); }},
        {"actChangeSuperAdminPassword",
         [tsConnection](const TInputs& in) { return in.Connected && in.SuperAdmin && tsConnection(in); }},
        {"actFactoryReset", [tsConnection](const TInputs& in) { return in.Connected && in.Usb && tsConnection(in); }},
        {"actFirmwareUpload",
         [tsConnection](const TInputs& in) { return in.Connected && tsConnection(in) && in.CanUpdateFirmware; }},
        {"actVoiceUpload", [](const TInputs& in) { return in.Connected && in.Admin && Page(in, "tsVoiceCaptions"); }},
        {"actDeleteVoice", [](const TInputs& in) { return in.Connected && in.Admin && Page(in, "tsVoiceCaptions"); }},
        {"actGenerateQrCode", [](const TInputs& in) { return in.Connected && Page(in, "tsAppids") && in.Pro; }},
        {"actDataTrafficCalculator", [](const TInputs& in) { return Page(in, "tsChannels"); }},
        {"actScanGsmOperators",
         [](const TInputs& in) { return in.Connected && Page(in, "tsAdvancedOptions") && !in.Wifi; }},
        {"actFollowEvents", [](const TInputs& in) { return in.Connected && in.Usb && Page(in, "tsEvents"); }},
        {"actStopFollowEvents", [](const TInputs& in) { return in.Connected && in.Usb && Page(in, "tsEvents"); }},
        {"actEventStatus",
         [](const TInputs& in) {
             // On tsEvents only for non-USB links; on tsDebugLog for any connected link.
             return in.Connected && ((Page(in, "tsEvents") && !in.Usb) || Page(in, "tsDebugLog"));
         }},
        {"actManualCancelAlarms", [](const TInputs& in) { return in.Connected && Page(in, "tsEvents"); }},
        {"actArm", cStatus},
        {"actTestMessage", cStatus},
        {"actOutputManualControl2", cStatus},
        {"actTimeSync", [cStatus](const TInputs& in) { return cStatus(in) && in.Admin; }},
        {"actGetStatus", [cStatus](const TInputs& in) { return cStatus(in) && !in.Usb; }},
        {"actOutputManualControl1", [cStatus](const TInputs& in) { return cStatus(in) && in.Inputs == 4; }},
        {"actATLog", [cStatus](const TInputs& in) { return cStatus(in) && in.Usb && !in.Wifi; }},
        {"actRefresh", [](const TInputs& in) { return Page(in, "tsServers") || Page(in, "tsModuleManager"); }},
        {"actDirectConnect", [](const TInputs& in) { return Page(in, "tsModuleManager"); }},
        {"actCreateModuleShortcut", [](const TInputs& in) { return Page(in, "tsModuleManager"); }},
        {"actGetQorNextModules", [](const TInputs& in) { return Page(in, "tsServers"); }},
        {"actResetLayout", [](const TInputs& in) { return Page(in, "tsSettings"); }},
        {"actScanAPs", [](const TInputs& in) { return in.Connected; }},
    };
    return rules;
}

namespace
{
// Each predicate is called once with the same inputs; std::map keeps the results sorted by action
// name, and a repeated action keeps its last value.
std::map<QString, bool> Evaluate(const std::vector<TActionRule>& rules, const TMainRuleInputs& inputs)
{
    std::map<QString, bool> states;
    for (const TActionRule& rule : rules)
        states[rule.Action] = rule.Condition(inputs);
    return states;
}
} // namespace

std::map<QString, bool> Enabled(const TMainRuleInputs& inputs)
{
    return Evaluate(EnabledRules(), inputs);
}

std::map<QString, bool> Visible(const TMainRuleInputs& inputs)
{
    return Evaluate(VisibleRules(), inputs);
}

QString FallbackPage(const QString& page, bool wifi, bool pro)
{
    // Mirrors the visibility rules of actVoiceCaptions, actUevCfg, actIpCam and actAppids: a page
    // hidden for this build sends the window to tsConnectionParameters. Example: with wifi true,
    // tsUevCfg gives tsConnectionParameters; with wifi false and pro false, tsChannels comes back
    // unchanged.
    if ((wifi && (page == "tsVoiceCaptions" || page == "tsUevCfg")) ||
        (!pro && (page == "tsIpCam" || page == "tsAppids")))
        return "tsConnectionParameters";
    return page;
}

TCustomCaptions CustomCaptions(const TMainRuleInputs& inputs)
{
    // A status value counts as on only when it is known and non-zero, so an unread ARM shows the
    // Arm caption.
    const auto on = [](const std::optional<int>& value) { return value.has_value() && *value != 0; };
    TCustomCaptions captions;
    // The captions are text keys, not texts; the window passes them through LangText.
    captions.Arm = on(inputs.Arm) ? "Disarm" : "Arm";
    captions.Output1 = on(inputs.Rel1) ? "Output1Reset" : "Output1Activation";
    // Four-input modules get numbered captions for output 2; other modules get the unnumbered
    // pair.
    if (inputs.Inputs == 4)
        captions.Output2 = on(inputs.Rel2) ? "Output2Reset" : "Output2Activation";
    else
        captions.Output2 = on(inputs.Rel2) ? "OutputReset" : "OutputActivation";
    return captions;
}
} // namespace MainRules

// Reports a change only for a channel already seen with a different pair, and every call stores
// the new pair. Example: (1, YUX, 0) first gives false and the same again gives false, then (1,
// SIA IP, 0) gives true; a first call for channel 2 gives false whatever its values.
bool TChannelFieldsTracker::Changed(int channel, const QString& protocol, const QString& force)
{
    const auto value = std::make_pair(protocol, force);
    const auto found = m_Seen.find(channel);
    const bool changed = found != m_Seen.end() && found->second != value;
    m_Seen[channel] = value;
    return changed;
}

namespace MainRules
{
namespace
{
bool Filled(const QStringList& values, int index)
{
    // An index past the end counts as empty, so a short list hides the trailing columns rather
    // than failing.
    return index < values.size() && !values.at(index).isEmpty();
}

// S1..S10 and T1..T10 by the SMS numbers, E1..E4 by the e-mail addresses (Pro only), P1..P4 (Pro).
void SmsEmailAndPushColumns(const TColumnInputs& in, std::map<QString, bool>& columns)
{
    for (int n = 1; n <= 10; ++n)
    {
        // The S and T columns both follow the same SMS number.
        columns["S" + QString::number(n)] = Filled(in.SmsPhones, n - 1);
        columns["T" + QString::number(n)] = Filled(in.SmsPhones, n - 1);
    }
    for (int n = 1; n <= 4; ++n)
    {
        columns["E" + QString::number(n)] = in.Pro && Filled(in.Emails, n - 1);
        // Push columns depend only on the Pro flag, not on any configured value.
        columns["P" + QString::number(n)] = in.Pro;
    }
}
} // namespace

std::map<QString, bool> EventRuleColumns(const TColumnInputs& in)
{
    std::map<QString, bool> columns;
    SmsEmailAndPushColumns(in, columns);
    // Reads S1..S4, which were set above, so it must come after SmsEmailAndPushColumns; MSG shows
    // when any of the first four SMS numbers is filled.
    columns["MSG"] = columns["S1"] || columns["S2"] || columns["S3"] || columns["S4"];
    bool camera = false;
    // CAM shows when any of the four camera URLs is filled.
    for (int n = 0; n < 4; ++n)
        camera = camera || Filled(in.CameraUrls, n);
    columns["CAM"] = camera;
    // RP1.DISPLAY shows only on four-input modules, and VI is hidden on Wifi builds.
    columns["RP1.DISPLAY"] = in.Inputs == 4;
    columns["VI"] = !in.Wifi;
    return columns;
}

std::map<QString, bool> FollowedEventColumns(const TColumnInputs& in)
{
    std::map<QString, bool> columns;
    SmsEmailAndPushColumns(in, columns);
    // The followed-event grid adds C1..C2 for the GSM call numbers and M1..M4 for the channel IP
    // addresses.
    for (int n = 1; n <= 2; ++n)
        columns["C" + QString::number(n)] = Filled(in.GsmPhones, n - 1);
    for (int n = 1; n <= 4; ++n)
        columns["M" + QString::number(n)] = Filled(in.IpcAddresses, n - 1);
    return columns;
}
} // namespace MainRules
