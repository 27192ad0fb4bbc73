/*
 * Gives each page by its id and makes it only when first asked for. Of indexes the array by the
 * id, calls the maker on an empty slot, stores the page and hands it to the made handler before
 * returning it. Made gathers the filled slots in index order, and TakeAll empties the array. The
 * typed getters static_cast what Of returns, so each one is right only when the maker builds that
 * class for that id.
 */
#include "ui/pages/TMainPageSet.h"

#include "ui/pages/TChannelsPage.h"
#include "ui/pages/TConnectionPage.h"
#include "ui/pages/TGeneralSettingsPage.h"
#include "ui/pages/TGridPage.h"
#include "ui/pages/TMainPage.h"
#include "ui/pages/TModuleListPage.h"
#include "ui/pages/TModuleStatusPage.h"
#include "ui/pages/TServersPage.h"
#include "ui/pages/TSettingsPage.h"
#include "ui/pages/TShemasPage.h"
#include "ui/pages/TVoiceCaptionsPage.h"

TMainPage* TMainPageSet::Of(TPageId id) const
{
    // A reference into the mutable array, so assigning to page fills the slot even from a const
    // method; with no maker set, an empty slot stays empty and null is returned.
    TMainPage*& page = m_Pages[static_cast<std::size_t>(id)];
    if (!page && m_Make)
    {
        // The slot is filled before the handler runs, so a handler that asks Of for the same id
        // gets this page and does not make a second one; a maker returning null leaves the slot
        // empty, so the next call tries again.
        page = m_Make(id);
        if (page && m_MadeHandler)
            m_MadeHandler(*page);
    }
    return page;
}

QList<TMainPage*> TMainPageSet::Made() const
{
    QList<TMainPage*> pages;
    for (TMainPage* page : m_Pages)
        if (page)
            pages.append(page);
    return pages;
}

QList<TMainPage*> TMainPageSet::TakeAll()
{
    const QList<TMainPage*> pages = Made();
    // Cleared only after Made has copied the pages, so the caller receives them and a later Of
    // makes new ones.
    m_Pages.fill(nullptr);
    return pages;
}

TConnectionPage* TMainPageSet::Connection() const
{
    return static_cast<TConnectionPage*>(Of(TPageId::ConnectionParameters));
}

TModuleListPage* TMainPageSet::ModuleManager() const
{
    return static_cast<TModuleListPage*>(Of(TPageId::ModuleManager));
}

TServersPage* TMainPageSet::Servers() const
{
    return static_cast<TServersPage*>(Of(TPageId::Servers));
}

TGeneralSettingsPage* TMainPageSet::GeneralSettings() const
{
    return static_cast<TGeneralSettingsPage*>(Of(TPageId::GeneralSettings));
}

TChannelsPage* TMainPageSet::Channels() const
{
    return static_cast<TChannelsPage*>(Of(TPageId::Channels));
}

TShemasPage* TMainPageSet::Shemas() const
{
    return static_cast<TShemasPage*>(Of(TPageId::Shemas));
}

TVoiceCaptionsPage* TMainPageSet::VoiceCaptions() const
{
    return static_cast<TVoiceCaptionsPage*>(Of(TPageId::VoiceCaptions));
}

TModuleStatusPage* TMainPageSet::ModuleStatus() const
{
    return static_cast<TModuleStatusPage*>(Of(TPageId::ModuleStatus));
}

TGridPage* TMainPageSet::Events() const
{
    return static_cast<TGridPage*>(Of(TPageId::Events));
}

TGridPage* TMainPageSet::DebugLog() const
{
    return static_cast<TGridPage*>(Of(TPageId::DebugLog));
}

TSettingsPage* TMainPageSet::Settings() const
{
    return static_cast<TSettingsPage*>(Of(TPageId::Settings));
}
