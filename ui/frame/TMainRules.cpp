/*
 * Decides the main window's action states, page fallback, status captions and grid column
 * visibility from one TMainRuleInputs snapshot. EnabledRules and VisibleRules each build a table
 * pairing a TMainActions member with a condition; UpdateActions walks these tables, and Enabled
 * and Visible evaluate them into maps keyed by action name. FallbackPage and CustomCaptions cover
 * the page an edition hides and the arm and output caption keys. TChannelFieldsTracker remembers
 * each channel's last protocol and force pair. EventRuleColumns and FollowedEventColumns turn the
 * module's phone, address and camera lists into column-visibility maps.
 */
#include "ui/frame/TMainRules.h"

namespace
{
using TInputs = TMainRuleInputs;
using Act = TMainActions;
using P = TPageId;

// Reads only the Disabled flag, not the form mode. A rule that must also give way to a modal
// dialog combines it with EffectiveMode or with in.FormMode.
bool NotD(const TInputs& in)
{
    return !in.Disabled;
}
// Base condition of most module commands: the window is not switched off and the password level
// gave admin rights.
bool A(const TInputs& in)
{
    return !in.Disabled && in.Admin;
}
// List editing is allowed offline, after a full read, and always in the registry.
bool W(const TInputs& in)
{
    // Example: connected, ENABLE_WRITE false, page Shemas gives false; the same state on the
    // Servers page gives true, as does any page while offline.
    return in.EnableWrite || !in.Connected || in.Page == P::ModuleManager || in.Page == P::Servers;
}
bool Page(const TInputs& in, TPageId page)
{
    return in.Page == page;
}
// An unknown status value (nullopt) equals no number. So Is(in.Ade, 1) stays false until the
// module's status has been read.
bool Is(const std::optional<int>& value, int wanted)
{
    return value.has_value() && *value == wanted;
}
} // namespace

namespace MainRules
{
// Read and Write are shown only on these pages, and only while connected (VisibleRules).
bool IsConfigurationPage(TPageId page)
{
    switch (page)
    {
    case P::Channels:
    case P::Shemas:
    case P::GeneralSettings:
    case P::Inputs:
    case P::ServiceEvents:
    case P::InEvents:
    case P::IpCam:
    case P::AdvancedOptions:
    case P::Appids:
    case P::VoiceCaptions:
    case P::AdminPermissions:
    case P::UevCfg:
        return true;
    default:
        return false;
    }
}

// Append, Clone and Delete are shown only on these pages; Modify also shows on Inputs and
// VoiceCaptions. Shemas, InEvents, ServiceEvents and UevCfg are both list and configuration pages.
bool IsListPage(TPageId page)
{
    switch (page)
    {
    case P::Shemas:
    case P::InEvents:
    case P::ServiceEvents:
    case P::ModuleManager:
    case P::UevCfg:
    case P::Servers:
        return true;
    default:
        return false;
    }
}

const std::vector<TActionRule>& EnabledRules()
{
    // Built on the first call and kept for the run. UpdateActions applies the rules in this order,
    // and an action with no rule here keeps whatever enabled state it has. The connection-mode
    // actions are usable only while the effective mode is fmDisconnected, so the link type cannot
    // change under a live connection.
    static const std::vector<TActionRule> rules{
        {&Act::actConnect, [](const TInputs& in) { return in.EffectiveMode() == fmDisconnected; }},
        {&Act::actDisconnect, [](const TInputs& in) { return in.EffectiveMode() == fmConnected; }},
        {&Act::actSetConnectionModeUSB, [](const TInputs& in) { return in.EffectiveMode() == fmDisconnected; }},
        {&Act::actSetConnectionModeYux, [](const TInputs& in) { return in.EffectiveMode() == fmDisconnected; }},
        {&Act::actSetConnectionModeVornmon, [](const TInputs& in) { return in.EffectiveMode() == fmDisconnected; }},
        {&Act::actSetConnectionModeVornApi, [](const TInputs& in) { return in.EffectiveMode() == fmDisconnected; }},
        {&Act::actSetConnectionModeUDP, [](const TInputs& in) { return in.EffectiveMode() == fmDisconnected; }},
        {&Act::actRead, A},
        {&Act::actWrite, [](const TInputs& in) { return A(in) && in.FormMode == fmConnected && in.EnableWrite; }},
        {&Act::actChangeAdminPassword, A},
        {&Act::actChangeSuperAdminPassword, [](const TInputs& in) { return NotD(in) && in.SuperAdmin; }},
        {&Act::actImport, [](const TInputs& in) { return NotD(in) && (in.SuperAdmin || Page(in, P::ModuleManager)); }},
        {&Act::actExport, [](const TInputs& in) { return NotD(in) && (in.Admin || Page(in, P::ModuleManager)); }},
        {&Act::actLoadFromFile, [](const TInputs& in) { return NotD(in) && in.SuperAdmin; }},
        {&Act::actSaveToFile, [](const TInputs& in) { return A(in) && in.ListRows; }},
        {&Act::actGenerateQrCode, [](const TInputs& in) { return A(in) && in.EnableCloud == "NET"; }},
        {&Act::actDataTrafficCalculator, NotD},
        {&Act::actFactoryReset, NotD},
        {&Act::actConfigurator, NotD},
        {&Act::actScanGsmOperators, A},
        {&Act::actGetStatus, A},
        {&Act::actVoiceUpload, A},
        {&Act::actDeleteVoice, A},
        {&Act::actManualCancelAlarms, A},
        {&Act::actTestMessage, A},
        {&Act::actATLog, A},
        {&Act::actEventStatus, A},
        {&Act::actDirectConnect, [](const TInputs& in) { return NotD(in) && !in.Connected && in.ListRows; }},
        {&Act::actCreateModuleShortcut, [](const TInputs& in) { return NotD(in) && in.ListRows; }},
        {&Act::actGetQorNextModules, [](const TInputs& in) { return NotD(in) && in.ListRows && in.CloudServerRow; }},
        {&Act::actArm, [](const TInputs& in) { return A(in) && in.Arm.has_value() && Is(in.Ade, 1); }},
        {&Act::actOutputManualControl1, [](const TInputs& in) { return A(in) && in.Rel1.has_value(); }},
        {&Act::actOutputManualControl2, [](const TInputs& in) { return A(in) && in.Rel2.has_value(); }},
        {&Act::actAppend, [](const TInputs& in) { return A(in) && W(in); }},
        {&Act::actClone, [](const TInputs& in) { return A(in) && in.ListRows && in.RowPicked && W(in); }},
        {&Act::actModify, [](const TInputs& in) { return A(in) && in.ListRows && in.RowPicked && W(in); }},
        {&Act::actDelete, [](const TInputs& in) { return A(in) && in.ListRows && in.RowPicked && W(in); }},
        {&Act::actFollowEvents, [](const TInputs& in) { return A(in) && !in.EventsFollow; }},
        {&Act::actStopFollowEvents, [](const TInputs& in) { return NotD(in) && in.EventsFollow; }},
        {&Act::actScanAPs, [](const TInputs& in) { return A(in) && in.Connected && !Is(in.Wscp, 1); }},
    };
    // A reference to the static table; it stays valid for the whole run.
    return rules;
}

const std::vector<TActionRule>& VisibleRules()
{
    // These helper lambdas are copied into the table's conditions only when the static table is
    // first built. Later calls create them again but do not use them.
    const auto tsConnection = [](const TInputs& in) { return Page(in, P::ConnectionParameters); };
    const auto cStatus = [](const TInputs& in) { return in.Connected && Page(in, P::ModuleStatus); };
    // Edition rules come first: Wifi hides voice captions and UEV configuration, and only Pro
    // shows IP cameras and app IDs. These match the pages FallbackPage replaces.
    static const std::vector<TActionRule> rules{
        {&Act::actVoiceCaptions, [](const TInputs& in) { return !in.Wifi; }},
        {&Act::actUevCfg, [](const TInputs& in) { return !in.Wifi; }},
        {&Act::actIpCam, [](const TInputs& in) { return in.Pro; }},
        {&Act::actAppids, [](const TInputs& in) { return in.Pro; }},
        {&Act::actRead, [](const TInputs& in) { return in.Connected && IsConfigurationPage(in.Page); }},
        {&Act::actWrite, [](const TInputs& in) { return in.Connected && IsConfigurationPage(in.Page); }},
        {&Act::actExport, [](const TInputs& in) { return Page(in, P::GeneralSettings); }},
        {&Act::actImport, [](const TInputs& in) { return Page(in, P::GeneralSettings); }},
        {&Act::actLoadFromFile, [](const TInputs&) { return false; }},
        {&Act::actAppend, [](const TInputs& in) { return IsListPage(in.Page); }},
        {&Act::actClone, [](const TInputs& in) { return IsListPage(in.Page); }},
        {&Act::actDelete, [](const TInputs& in) { return IsListPage(in.Page); }},
        {&Act::actModify,
         [](const TInputs& in) { return IsListPage(in.Page) || Page(in, P::Inputs) || Page(in, P::VoiceCaptions); }},
        {&Act::actSaveToFile, [](const TInputs& in) { return Page(in, P::Events) || Page(in, P::DebugLog); }},
        {&Act::actConfigurator, [tsConnection](const TInputs& in) { return !in.Connected && tsConnection(in); }},
        {&Act::actChangeAdminPassword,
         [tsConnection](const TInputs& in) { return in.Connected && in.Admin && tsConnection(in); }},
        {&Act::actRestartModule,
         [tsConnection](const TInputs& in) { return in.Connected && in.Admin && tsConnection(in); }},
        {&Act::actChangeSuperAdminPassword,
         [tsConnection](const TInputs& in) { return in.Connected && in.SuperAdmin && tsConnection(in); }},
        {&Act::actFactoryReset,
         [tsConnection](const TInputs& in) { return in.Connected && in.Usb && tsConnection(in); }},
        {&Act::actFirmwareUpload,
         [tsConnection](const TInputs& in) { return in.Connected && tsConnection(in) && in.CanUpdateFirmware; }},
        {&Act::actVoiceUpload,
         [](const TInputs& in) { return in.Connected && in.Admin && Page(in, P::VoiceCaptions); }},
        {&Act::actDeleteVoice,
         [](const TInputs& in) { return in.Connected && in.Admin && Page(in, P::VoiceCaptions); }},
        {&Act::actGenerateQrCode, [](const TInputs& in) { return in.Connected && Page(in, P::Appids) && in.Pro; }},
        {&Act::actDataTrafficCalculator, [](const TInputs& in) { return Page(in, P::Channels); }},
        {&Act::actScanGsmOperators,
         [](const TInputs& in) { return in.Connected && Page(in, P::AdvancedOptions) && !in.Wifi; }},
        {&Act::actFollowEvents, [](const TInputs& in) { return in.Connected && in.Usb && Page(in, P::Events); }},
        {&Act::actStopFollowEvents, [](const TInputs& in) { return in.Connected && in.Usb && Page(in, P::Events); }},
        {&Act::actEventStatus,
         [](const TInputs& in) { return in.Connected && ((Page(in, P::Events) && !in.Usb) || Page(in, P::DebugLog)); }},
        {&Act::actManualCancelAlarms, [](const TInputs& in) { return in.Connected && Page(in, P::Events); }},
        {&Act::actArm, cStatus},
        {&Act::actTestMessage, cStatus},
        {&Act::actOutputManualControl2, cStatus},
        {&Act::actTimeSync, [cStatus](const TInputs& in) { return cStatus(in) && in.Admin; }},
        {&Act::actGetStatus, [cStatus](const TInputs& in) { return cStatus(in) && !in.Usb; }},
        {&Act::actOutputManualControl1, [cStatus](const TInputs& in) { return cStatus(in) && in.Inputs == 4; }},
        {&Act::actATLog, [cStatus](const TInputs& in) { return cStatus(in) && in.Usb && !in.Wifi; }},
        {&Act::actRefresh, [](const TInputs& in) { return Page(in, P::Servers) || Page(in, P::ModuleManager); }},
        {&Act::actDirectConnect, [](const TInputs& in) { return Page(in, P::ModuleManager); }},
        {&Act::actCreateModuleShortcut, [](const TInputs& in) { return Page(in, P::ModuleManager); }},
        {&Act::actGetQorNextModules, [](const TInputs& in) { return Page(in, P::Servers); }},
        {&Act::actResetLayout, [](const TInputs& in) { return Page(in, P::Settings); }},
        {&Act::actScanAPs, [](const TInputs& in) { return in.Connected; }},
    };
    return rules;
}

namespace
{
// One entry per rule, keyed by the action's name. A second rule for the same action would
// overwrite the first. The tag holding that UpdateActions applies is not part of these values.
std::map<QString, bool> Evaluate(const std::vector<TActionRule>& rules, const TMainRuleInputs& inputs)
{
    std::map<QString, bool> states;
    for (const TActionRule& rule : rules)
        states[TMainActions::NameOf(rule.Action)] = rule.Condition(inputs);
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

// Example: wifi true and page VoiceCaptions give ConnectionParameters. Pro false and page Appids
// give ConnectionParameters. Pro false and page Channels give Channels unchanged.
TPageId FallbackPage(TPageId page, bool wifi, bool pro)
{
    if ((wifi && (page == P::VoiceCaptions || page == P::UevCfg)) || (!pro && (page == P::IpCam || page == P::Appids)))
        return P::ConnectionParameters;
    return page;
}

TCustomCaptions CustomCaptions(const TMainRuleInputs& inputs)
{
    // A null value and zero both count as off. So before the status is known, the captions offer
    // Arm and the activations.
    const auto on = [](const std::optional<int>& value) { return value.has_value() && *value != 0; };
    TCustomCaptions captions;
    captions.Arm = on(inputs.Arm) ? "Disarm" : "Arm";
    captions.Output1 = on(inputs.Rel1) ? "Output1Reset" : "Output1Activation";
    // Example: Inputs 2 and Rel2 1 give "OutputReset"; Inputs 4 and Rel2 0 give
    // "Output2Activation". Only a four-input module names the second output by number.
    if (inputs.Inputs == 4)
        captions.Output2 = on(inputs.Rel2) ? "Output2Reset" : "Output2Activation";
    else
        captions.Output2 = on(inputs.Rel2) ? "OutputReset" : "OutputActivation";
    return captions;
}
} // namespace MainRules

// The first sighting of a channel returns false and is recorded. Later calls return true only when
// the protocol or the force differs from the pair last recorded. Example: (3,"A","x") gives false,
// again gives false, then (3,"B","x") gives true. The pair is stored on every call, so a change is
// reported once.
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
    // An index past the list's end, or an empty text, counts as not filled, so short lists simply
    // hide the remaining columns.
    return index < values.size() && !values.at(index).isEmpty();
}

// S1..S10 and T1..T10 by the SMS numbers, E1..E4 by the e-mail addresses (Pro only), P1..P4 (Pro).
void SmsEmailAndPushColumns(const TColumnInputs& in, std::map<QString, bool>& columns)
{
    // The S and T column of one number follow the same phone. Example: SmsPhones {"123",""} makes
    // S1 and T1 true, while S2 through S10 and T2 through T10 are false.
    for (int n = 1; n <= 10; ++n)
    {
        columns["S" + QString::number(n)] = Filled(in.SmsPhones, n - 1);
        columns["T" + QString::number(n)] = Filled(in.SmsPhones, n - 1);
    }
    for (int n = 1; n <= 4; ++n)
    {
        // E needs both Pro and an address. P shows for every slot whenever Pro is set, whether or
        // not any address is filled.
        columns["E" + QString::number(n)] = in.Pro && Filled(in.Emails, n - 1);
        columns["P" + QString::number(n)] = in.Pro;
    }
}
} // namespace

std::map<QString, bool> EventRuleColumns(const TColumnInputs& in)
{
    std::map<QString, bool> columns;
    SmsEmailAndPushColumns(in, columns);
    // Only the first four SMS numbers decide MSG. The map's operator[] reads entries set above, so
    // SmsEmailAndPushColumns must run first.
    columns["MSG"] = columns["S1"] || columns["S2"] || columns["S3"] || columns["S4"];
    bool camera = false;
    // CAM shows when any of the first four camera URLs is filled; later entries of the list are
    // ignored.
    for (int n = 0; n < 4; ++n)
        camera = camera || Filled(in.CameraUrls, n);
    columns["CAM"] = camera;
    // RP1.DISPLAY shows only on four-input modules, and VI is hidden for Wifi editions.
    columns["RP1.DISPLAY"] = in.Inputs == 4;
    columns["VI"] = !in.Wifi;
    return columns;
}

std::map<QString, bool> FollowedEventColumns(const TColumnInputs& in)
{
    std::map<QString, bool> columns;
    SmsEmailAndPushColumns(in, columns);
    // C1 and C2 follow the first two GSM phones, and M1 to M4 follow the first four IPC addresses.
    // These come on top of the shared S, T, E and P columns.
    for (int n = 1; n <= 2; ++n)
        columns["C" + QString::number(n)] = Filled(in.GsmPhones, n - 1);
    for (int n = 1; n <= 4; ++n)
        columns["M" + QString::number(n)] = Filled(in.IpcAddresses, n - 1);
    return columns;
}
} // namespace MainRules
