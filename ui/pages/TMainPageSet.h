#pragma once

#include "ui/frame/TPageId.h"

#include <array>

class TAboutPage;
class TAdminPermissionsPage;
class TAdvancedOptionsPage;
class TAppidsPage;
class TChannelsPage;
class TConnectionPage;
class TGeneralSettingsPage;
class TEventListPage;
class TGridPage;
class TInputsPage;
class TIpCamPage;
class TMainPage;
class TModuleListPage;
class TModuleStatusPage;
class TServersPage;
class TSettingsPage;
class TShemasPage;
class TVoiceCaptionsPage;

// The main window's pages, each by its class, and all of them in navigation order.
struct TMainPageSet
{
    TConnectionPage* Connection = nullptr;
    TModuleListPage* ModuleManager = nullptr;
    TServersPage* Servers = nullptr;
    TGeneralSettingsPage* GeneralSettings = nullptr;
    TAppidsPage* Appids = nullptr;
    TChannelsPage* Channels = nullptr;
    TShemasPage* Shemas = nullptr;
    TInputsPage* Inputs = nullptr;
    TEventListPage* InEvents = nullptr;
    TEventListPage* ServiceEvents = nullptr;
    TEventListPage* UevCfg = nullptr;
    TIpCamPage* IpCam = nullptr;
    TVoiceCaptionsPage* VoiceCaptions = nullptr;
    TAdminPermissionsPage* AdminPermissions = nullptr;
    TAdvancedOptionsPage* AdvancedOptions = nullptr;
    TModuleStatusPage* ModuleStatus = nullptr;
    TGridPage* Events = nullptr;
    TGridPage* DebugLog = nullptr;
    TSettingsPage* Settings = nullptr;
    TAboutPage* About = nullptr;

    // Indexed by TPageId.
    std::array<TMainPage*, PageIds::Count> All{};

    TMainPage* Of(TPageId id) const { return All[static_cast<std::size_t>(id)]; }
};
