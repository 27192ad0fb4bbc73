#pragma once

#include "ui/dialogs/TfrmEventDlgBase.h"

class TdmInEvents;

// The input-event dialog ("Bemeneti esemény"): one event per input and qualifier. The module's arm
// mode takes its last inputs for arming: an event for such an input is refused.
class TfrmInEventDlg : public TfrmEventDlgBase
{
    Q_OBJECT
public:
    explicit TfrmInEventDlg(TMainWindowModes* mainWindow, QWidget* parent = nullptr);
    ~TfrmInEventDlg() override;

    // False when the arm mode (ARM:CFG.MODE) uses the input: mode 3 the last two inputs, modes 1 to
    // 3 the last one.
    static bool InputAvailable(int input, int armMode, int inputs);

protected:
    void CreateTrigger(QGridLayout* grid, int row) override;
    TMemData& QualifierList() override;
    void FillOwnValidationArray() override;
    bool CheckOwn() override;

private:
    bool SelectedInputAvailable() const;

    TdmInEvents& m_InEvents;
    TLookupCombo* dblcInid = nullptr;
};

extern TfrmInEventDlg* frmInEventDlg;
