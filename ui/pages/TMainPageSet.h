#pragma once

#include "ui/frame/TPageId.h"

#include <QList>

#include <array>
#include <functional>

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

// The main window's pages, each by its class, in navigation order. A page is made when it is first
// asked for (the window asks for a page when it shows it, and for the connection page at once); what
// only follows a page's state (its rules, its privileges, its texts) asks Made, which gives the pages
// made so far, and a page made later takes that state when it is made.
class TMainPageSet
{
public:
    // Make builds a page; Made tells the window it is in the set (it may ask the set for it again).
    using TMake = std::function<TMainPage*(TPageId)>;
    using TMadeHandler = std::function<void(TMainPage&)>;

    void SetMaker(TMake make, TMadeHandler made)
    {
        m_Make = std::move(make);
        m_MadeHandler = std::move(made);
    }

    // The page of id, made now when it has not been.
    TMainPage* Of(TPageId id) const;
    // The page of id when it has been made, else null.
    template <class T = TMainPage> T* Made(TPageId id) const
    {
        // A page class is complete where it is asked for by its class.
        return static_cast<T*>(m_Pages[static_cast<std::size_t>(id)]);
    }
    // The pages made so far, in navigation order.
    QList<TMainPage*> Made() const;
    // Takes every page made out of the set (the window deletes them).
    QList<TMainPage*> TakeAll();

    // The pages the window reaches by their class, each made now when it has not been.
    TConnectionPage* Connection() const;
    TModuleListPage* ModuleManager() const;
    TServersPage* Servers() const;
    TGeneralSettingsPage* GeneralSettings() const;
    TChannelsPage* Channels() const;
    TShemasPage* Shemas() const;
    TVoiceCaptionsPage* VoiceCaptions() const;
    TModuleStatusPage* ModuleStatus() const;
    TGridPage* Events() const;
    TGridPage* DebugLog() const;
    TSettingsPage* Settings() const;

private:
    TMake m_Make;
    TMadeHandler m_MadeHandler;
    // Filled as the pages are asked for: a look-up that makes what it looks up.
    mutable std::array<TMainPage*, PageIds::Count> m_Pages{};
};
