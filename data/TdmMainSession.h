#pragma once

#include <QString>

// What the other data modules rebuild when the connected module's edition (PRO or base) or variant
// (Wi-Fi or modem) becomes known, and when the captions are reloaded. A data module registers with
// the main data module (TdmMain::AddEditionLink) for its life; every call does nothing unless the
// module overrides it. All calls run on the main thread.
class TModuleEditionLink
{
public:
    virtual ~TModuleEditionLink() = default;

    // The scheme channel list (the variant changed).
    virtual void InitChannels() {}
    // The service-event error types (the edition or the variant changed).
    virtual void InitServiceEventErrorTypes() {}
    // The status tree (the variant changed).
    virtual void InitModuleStatus2() {}
    // The display label of the relay output mode field RP2_DISPLAY of the module's tables.
    virtual void SetOutputModeCaption(const QString& caption) { (void)caption; }
};
