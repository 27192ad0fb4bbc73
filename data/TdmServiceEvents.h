#pragma once

#include "data/TdmEventTable.h"

// The module's service events (table "SRVEV", key "UID"): reports of what is not an input (faults,
// arming, test reports, incoming calls ...). ETYPE is a CODE of mdErrorTypes, the types the
// connected module's edition and variant offer; changing it sets the qualifier and the type's
// Contact ID code, zone and partition, and empties the incoming-call columns EVQ and ECM unless the
// type is "MTC".
class TdmServiceEvents : public TdmEventTable
{
public:
    TdmServiceEvents(TdmMain& main, TdmShemas* shemas);

    void Init() override;

    void InitServiceEvents() { InitTable(); }
    // The types for the edition (IS_PRO_VERSION) and variant (IS_WIFI_VERSION) now set.
    void InitErrorTypes();
    void InitServiceEventTypes() { FillEventTypes(mdEventTypes); }
    void InitEcmTypes();
    void ReadServiceEvents() { Read(); }
    void RefreshServiceEvents() { Refresh(); }
    void AppendServiceEvents() { AppendEvent(); }
    bool CloneServiceEvent() { return CloneEvent(); }
    bool ModifyServiceEvent() { return ModifyEvent(); }
    void DeleteServiceEvent() { DeleteEvent(); }
    void PostServiceEvent(TRecordStatus status) { PostEvent(status); }
    void CancelServiceEvent() { CancelEvent(); }

    // TModuleEditionLink: the edition or variant changed.
    void InitServiceEventErrorTypes() override { InitErrorTypes(); }

    TMemData mdServiceEvents{"mdServiceEvents"};
    TMemData mdErrorTypes{"mdErrorTypes"};
    TMemData mdEventTypes{"mdEventTypes"};
    TMemData mdEcmTypes{"mdEcmTypes"};

    static void RegisterTexts();

private:
    void NewRecordDefaults(TMemData& table) override;
    void LocalizeLookups() override;
    void mdServiceEventsETYPEChange(TMemField& field);
};

extern TdmServiceEvents* dmServiceEvents;
