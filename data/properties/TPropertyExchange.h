#pragma once

#include <QString>

class TLookupLists;
class TMainSettings;
class TModuleRegistryLink;
class TPropertyRules;
class TPropertyTable;
class TStageMachine;

// The property row's exchange with the module: the read of the module's "CFG" table into the row
// and the write of the parameters changed since the mirror, each one stage of a sequence.
class TPropertyExchange
{
public:
    TPropertyExchange(TMainSettings& settings, TPropertyTable& properties, TPropertyRules& rules, TLookupLists& lists,
                      TStageMachine& stages);
    TPropertyExchange(const TPropertyExchange&) = delete;
    TPropertyExchange& operator=(const TPropertyExchange&) = delete;

    // The built-in texts of the two stages.
    static void RegisterTexts();

    // The registry, asked for the server that stands for the module's remote-access address and
    // port; without it that server stays empty.
    void SetRegistryLink(TModuleRegistryLink* link) { m_RegistryLink = link; }

    // Queues the read of "CFG"; the property views stay suspended until the read ends.
    void ReadModuleProperties();
    // Success callback of that read: the reply's values into the property row.
    void RefreshModuleProperties();
    // Queues the write of the parameters changed since the mirror (all of them while IMPORT). A
    // value that cannot be part of a module command is refused before anything is sent.
    void WriteModuleProperties();

private:
    TMainSettings& m_Settings;
    TPropertyTable& m_Properties;
    TPropertyRules& m_Rules;
    TLookupLists& m_Lists;
    TStageMachine& m_Stages;
    TModuleRegistryLink* m_RegistryLink = nullptr;
};
