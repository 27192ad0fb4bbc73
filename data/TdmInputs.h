#pragma once

#include "data/TDeviceTable.h"
#include "data/TdmBase.h"
#include "platform/TMemData.h"

class TdmMain;

// What the input-event module rebuilds after the inputs are read: its input lookup.
class TInputsReadLink
{
public:
    virtual ~TInputsReadLink() = default;
    virtual void InitIns() = 0;
};

// The module's alarm inputs (table "INCF", sorted by ID, written addressed by ID: names need not be
// unique), the polarity lookup and the configured IP cameras. ISEN and OSEN are quantities in
// milliseconds with a shown value and unit (TdmMain's quantity rules).
class TdmInputs : public TdmBase, public TDeviceTable
{
public:
    explicit TdmInputs(TdmMain& main);
    ~TdmInputs() override;

    void Init() override;
    void Localize() override;

    void ReadInputs() { Read(); }
    void RefreshInputs() { Refresh(); }
    // Rows IN1..IN<inputCount> with defaults (the offline configurator); STATUS stays 0.
    void ConfigureInputs(int inputCount);
    bool ModifyInput() { return Modify(); }
    void PostInput(TRecordStatus status) { Post(status); }
    void CancelInput() { Cancel(); }
    // The "(None)" row, then one row per camera whose address is set.
    void InitIpCam();
    void InitInputPolarities();

    void SetReadLink(TInputsReadLink* link) { m_ReadLink = link; }

    TMemData mdInputs{"mdInputs"};
    TMemData mdInputPolarities{"mdInputPolarities"};
    TMemData mdIpCam{"mdIpCam"};

    static void RegisterTexts();

private:
    void DeclareTables();
    void mdInputsNewRecord(TMemData& table);
    void AfterRead() override;

    TInputsReadLink* m_ReadLink = nullptr;
};

extern TdmInputs* dmInputs;
