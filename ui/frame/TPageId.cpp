/*
 * Holds one table describing every page of the main window, built once on first use and kept for
 * the program's life, with three lookups over it. Def indexes the table by the TPageId's ordinal,
 * so the table's order is what ties a page to its definition. Name and ViewNames each read one
 * field of that entry.
 */
#include "ui/frame/TPageId.h"

namespace PageIds
{
const std::array<TPageDef, Count>& Pages()
{
    using A = TMainActions;
    using P = TPageId;
    // Entries must stay in TPageId's declaration order, Count of them, because Def finds a page by
    // its position and not by its Id field. Entries with seven values take the empty Views
    // default.
    static const std::array<TPageDef, Count> pages = {{
        {P::ConnectionParameters, "nbgConnection", "nbiConnectionParameters", &A::actConnectionParameters,
         "tsConnectionParameters", "lcConnectionParameters", 1, "gtvKandrosEvents"},
        {P::ModuleManager, "nbgConnection", "nbiModuleManager", &A::actModuleManager, "tsModuleManager",
         "lcModuleManager", 16, "btvModuleManager"},
        {P::Servers, "nbgConnection", "nbiServers", &A::actServers, "tsServers", "lcServers", 0, "gtvServers"},
        {P::GeneralSettings, "nbgDevice", "nbiGeneralSettings", &A::actGeneralSettings, "tsGeneralSettings",
         "lcOtherSettings", 2},
        {P::Appids, "nbgDevice", "nbiAppids", &A::actAppids, "tsAppids", "lcAppids", 0},
        {P::Channels, "nbgDevice", "nbiChannels", &A::actChannels, "tsChannels", "lcChannels", 3},
        {P::Shemas, "nbgDevice", "nbiShemas", &A::actShemas, "tsShemas", "lcShemas", 4, "gtvShemas"},
        {P::Inputs, "nbgDevice", "nbiInputs", &A::actInputs, "tsInputs", "lcInputs", 6, "gtvInputs"},
        {P::InEvents, "nbgDevice", "nbiInEvents", &A::actInEvents, "tsInEvents", "lcInputEvents", 7, "gtvInEvents"},
        {P::ServiceEvents, "nbgDevice", "nbiServiceEvents", &A::actServiceEvents, "tsServiceEvents", "lcServiceEvents",
         8, "gtvServiceEvents"},
        {P::UevCfg, "nbgDevice", "nbiUevCfg", &A::actUevCfg, "tsUevCfg", "lcUevCfg", 0, "gtvUevCfg"},
        {P::IpCam, "nbgDevice", "nbiIpCam", &A::actIpCam, "tsIpCam", "lcIpCam", 0},
        {P::VoiceCaptions, "nbgDevice", "nbiVoiceCaptions", &A::actVoiceCaptions, "tsVoiceCaptions", "lcVoiceCaptions",
         0, "gtvVoiceCaptions"},
        {P::AdminPermissions, "nbgDevice", "nbiAdminPermissions", &A::actAdminPermissions, "tsAdminPermissions",
         "lcAdminPermissions", 0},
        {P::AdvancedOptions, "nbgDevice", "nbiAdvancedOptions", &A::actAdvancedOptions, "tsAdvancedOptions",
         "lcAdvancedOptions", 0},
        {P::ModuleStatus, "nbgMonitoring", "nbiModuleStatus", &A::actModuleStatus, "tsModuleStatus", "lcModuleStatus",
         11, "gtvModuleEvents,gtvModuleStatus2"},
        {P::Events, "nbgMonitoring", "nbiEvents", &A::actEvents, "tsEvents", "lcEvents", 12, "gtvEvents"},
        {P::DebugLog, "nbgMonitoring", "nbiDebugLog", &A::actDebugLog, "tsDebugLog", "lcDebugLog", 0, "gtvDebugLog"},
        {P::Settings, "nbgKandros", "nbiSettings", &A::actSettings, "tsSettings", "lcKandrosSettings", 14},
        {P::About, "nbgKandros", "nbiAbout", &A::actAbout, "tsAbout", "lcAbout", 15},
    }};
    return pages;
}

const TPageDef& Def(TPageId id)
{
    // ModuleStatus has ordinal 15, so it reads the sixteenth entry; the id must be one of the
    // enum's values.
    return Pages()[static_cast<std::size_t>(id)];
}

QString Name(TPageId id)
{
    // Gives the page's Latin-1 object name, for example "tsSettings" for Settings.
    return QString::fromLatin1(Def(id).Page);
}

QStringList ViewNames(TPageId id)
{
    // Views "gtvModuleEvents,gtvModuleStatus2" gives two names, while an empty Views gives an
    // empty list rather than one empty name.
    return QString::fromLatin1(Def(id).Views).split(',', Qt::SkipEmptyParts);
}
} // namespace PageIds
