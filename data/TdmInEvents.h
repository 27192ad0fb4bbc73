#pragma once

#include "data/TdmEventTable.h"
#include "data/TdmInputs.h"

// The module's input events (table "INEV", key "UID"): what the module reports and does when an
// input goes into alarm or returns to normal. INID names the input; changing it sets the input's
// Contact ID code "130", partition "01" and zone (input 3: "003").
class TdmInEvents : public TdmEventTable, public TInputsReadLink
{
public:
    // inputs: the input module whose rows make the input lookup and which calls InitIns after a read.
    TdmInEvents(TdmMain& main, TdmInputs* inputs, TdmShemas* shemas);
    ~TdmInEvents() override;

    void Init() override;

    void InitInEvents() { InitTable(); }
    // One row per input of the main data module's input table: ID "1", CAPTION "IN1" ...
    void InitIns() override;
    void InitInEventTypes() { FillEventTypes(mdInEventTypes); }
    void ReadInEvents() { Read(); }
    void RefreshInEvents() { Refresh(); }
    void AppendInEvents() { AppendEvent(); }
    bool CloneInEvent() { return CloneEvent(); }
    bool ModifyInEvent() { return ModifyEvent(); }
    void DeleteInEvent() { DeleteEvent(); }
    void PostInEvent(TRecordStatus status) { PostEvent(status); }
    void CancelInEvent() { CancelEvent(); }
    // True when a shown row reports the input.
    bool HasInEvent(int index);
    // Every shown row of the input is deleted (marked 3, or removed when the module never had it).
    void DeleteInEvents(int index);

    TMemData mdInEvents{"mdInEvents"};
    TMemData mdInEventTypes{"mdInEventTypes"};
    TMemData mdIns{"mdIns"};

    static void RegisterTexts();

private:
    void NewRecordDefaults(TMemData& table) override;
    void LocalizeLookups() override;
    void mdInEventsINIDChange(TMemField& field);

    TdmInputs* m_Inputs;
};

extern TdmInEvents* dmInEvents;
