#pragma once

#include "ui/frame/TMainActions.h"

#include <QString>

#include <array>

// The pages of the main window in navigation order.
enum class TPageId
{
    ConnectionParameters,
    ModuleManager,
    Servers,
    GeneralSettings,
    Appids,
    Channels,
    Shemas,
    Inputs,
    InEvents,
    ServiceEvents,
    UevCfg,
    IpCam,
    VoiceCaptions,
    AdminPermissions,
    AdvancedOptions,
    ModuleStatus,
    Events,
    DebugLog,
    Settings,
    About,
};

// What the navigation shows of a page: its group and item, the action that shows it, its object
// name (saved layouts and assistive tools know the page by it), the object name of its layout
// control and its tag.
struct TPageDef
{
    TPageId Id;
    const char* Group;
    const char* Item;
    TMainActions::TMember Action;
    const char* Page;
    const char* Layout;
    int Tag;
};

namespace PageIds
{
inline constexpr int Count = 20;
// The pages in navigation order (indexed by TPageId).
const std::array<TPageDef, Count>& Pages();
const TPageDef& Def(TPageId id);
// The page's object name (for the log and the rules' tests).
QString Name(TPageId id);
} // namespace PageIds
