#pragma once

#include "data/TdmEventTable.h"

// The module's SMS commands (table "UEVCFG", key "UID"): a text the module accepts in an SMS, with
// the event it raises and what it does to the arming state (ECM: empty, "a", "d", "ad"). The
// command text acts as a password: no log shows it.
class TdmUevCfg : public TdmEventTable
{
public:
    TdmUevCfg(TdmMain& main, TdmShemas* shemas);

    void Init() override { InitUevCfg(); }

    void InitUevCfg() { InitTable(); }
    void InitUevEventTypes() { FillEventTypes(mdEventTypes); }
    void ReadUevCfg() { Read(); }
    void RefreshUevCfg() { Refresh(); }
    void AppendUevCfg() { AppendEvent(); }
    bool CloneUevCfg() { return CloneEvent(); }
    bool ModifyUevCfg() { return ModifyEvent(); }
    void DeleteUevCfg() { DeleteEvent(); }
    void PostUevCfg(TRecordStatus status) { PostEvent(status); }
    void CancelUevCfg() { CancelEvent(); }

    TMemData mdUevCfg{"mdUevCfg"};
    TMemData mdEventTypes{"mdEventTypes"};

    static void RegisterTexts();

private:
    void NewRecordDefaults(TMemData& table) override;
    void LocalizeLookups() override { InitUevEventTypes(); }
};

extern TdmUevCfg* dmUevCfg;
