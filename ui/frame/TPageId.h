#pragma once

#include "ui/frame/TMainActions.h"

#include <QString>
#include <QStringList>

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
// control, its tag and the object names of its grids and trees, comma-separated (their saved layouts
// are known by them before the page is made).
struct TPageDef
{
    TPageId Id;
    const char* Group;
    const char* Item;
    TMainActions::TMember Action;
    const char* Page;
    const char* Layout;
    int Tag;
    const char* Views = "";
};

namespace PageIds
{
inline constexpr int Count = 20;
// The pages in navigation order (indexed by TPageId).
const std::array<TPageDef, Count>& Pages();
const TPageDef& Def(TPageId id);
// The page's object name (for the log and the rules' tests).
QString Name(TPageId id);
// The object names of the page's grids and trees.
QStringList ViewNames(TPageId id);
} // namespace PageIds
