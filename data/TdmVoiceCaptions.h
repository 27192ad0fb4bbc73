#pragma once

#include "data/TDeviceTable.h"
#include "data/TdmBase.h"

class TdmMain;

// The module's voice slots (table "VFLIST", key "NAME") in TdmMain::mdVoiceCaptions, always holding
// the slots 1 to 15: a slot the module did not report gets the default caption "Audio <n>" and
// state 1, so the next write adds it. Bad reply lines are skipped. INDEX is the slot number in two
// digits, for the grid.
class TdmVoiceCaptions : public TdmBase, public TDeviceTable
{
public:
    static constexpr int SlotCount = 15;

    explicit TdmVoiceCaptions(TdmMain& main);
    ~TdmVoiceCaptions() override;

    // Empties the list and fills it with the default slots.
    void Init() override;
    void Localize() override;

    // Adds every slot number from 1 to count that no row has, with the default caption and state 1.
    void FillUpTo(int count);
    void ReadVoiceCaptions() { Read(); }
    void RefreshVoiceCaptions() { Refresh(); }
    void ModifyVoiceCaption();
    void PostVoiceCaptions(TRecordStatus status) { Post(status); }
    void CancelVoiceCaption() { Cancel(); }
    // Erases the recording of the current slot through the data slot.
    void DeleteVoice();
    // The current slot was erased: its row gets the default caption and state "0" and is posted as
    // modified. DeleteVoice's success runs it on the erased slot's row, wherever the cursor went
    // meanwhile.
    void DeleteVoiceSucces();
    void DeleteVoiceFailed();

    static void RegisterTexts();
    // INDEX: the slot number in two digits ("07"); empty when NAME is.
    static void mdVoiceCaptionsCalcFields(TMemData& table);

private:
    void BeforeRefresh() override;
    void StoreLine(const QStringList& values) override;
    void AfterRefresh() override;
    // The current row as an erased slot: default caption, state "0", posted as modified.
    void ResetErasedRow();
};

extern TdmVoiceCaptions* dmVoiceCaptions;
