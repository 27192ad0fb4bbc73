#pragma once

#include "ui/dialogs/TfrmEventDlgBase.h"

class TdmUevCfg;

// The SMS-command dialog ("SMS parancs"): the command is a name without white space, unique among
// the live commands (compared exactly), with what it does to the arming state.
class TfrmUevCfgDlg : public TfrmEventDlgBase
{
    Q_OBJECT
public:
    explicit TfrmUevCfgDlg(TMainWindowModes* mainWindow, QWidget* parent = nullptr);
    ~TfrmUevCfgDlg() override;

protected:
    void CreateTrigger(QGridLayout* grid, int row) override;
    void CreateOwnGroups(QLayout* data) override;
    TMemData& QualifierList() override;
    void FillOwnValidationArray() override;
    bool IsUniqueEvent() const override;

private:
    TdmUevCfg& m_UevCfg;
};

extern TfrmUevCfgDlg* frmUevCfgDlg;
