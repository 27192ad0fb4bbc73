#pragma once

#include "data/TdmBase.h"
#include "platform/TMemData.h"

#include <QString>

class TdmMain;

// The mobile networks a modem module reported ("GSMState:OPL?") in mdGsmOperators: the automatic
// row first (ID empty), then one row per operator with the technologies it offers, and the
// configured operator ("MDM1:CFG.OPS" as last read) once when the module did not report it. The list
// is read as a stage of a configuration read and again after a scan the user orders.
class TdmGsmOperators : public TdmBase
{
public:
    explicit TdmGsmOperators(TdmMain& main);
    ~TdmGsmOperators() override;

    // The list from an empty text: the automatic row and the configured operator.
    void Init() override;
    void Localize() override;

    // Rebuilds the list from an operator list text "code,bits;code,bits" (bit 0: 2G, 1: 3G, 2: LTE).
    // An entry without its bit number ends the parse (logged); the rows before it stay and the
    // configured operator is still added.
    void InitGsmOperators(const QString& text);
    // Orders a scan ("MDM1:CFG.OPSE=1"); the module reports its end with a provider status line.
    void ScanGsmOperators();
    // Asks for the list. While a configuration read runs it is that read's stage (queued until the
    // data slot takes it); otherwise it is offered once and dropped when a job is pending.
    void ReadGsmOperators();
    // The reply "GSMState:OPL=<list>" (or the empty text of a failed request) into the list; a stage
    // then completes.
    void ReadGsmOperatorsSuccess(bool stage);

    TMemData mdGsmOperators{"mdGsmOperators"};

    static void RegisterTexts();

private:
    void DeclareTable();
    void AppendRow(const QString& id, const QString& caption, int bits);

    TdmMain& m_Main;
};

extern TdmGsmOperators* dmGsmOperators;
