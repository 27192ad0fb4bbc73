#pragma once

#include "ui/dialogs/TfrmRecordDlg.h"

#include <QString>

class QLineEdit;
class TLookupCombo;
class TValueCheckBox;
class TdmInputs;
class TdmMain;

// The editor of one alarm input: the current row of the inputs table, which the opener has put into
// edit. Polarity, the trigger and restore sensitivities with their time units, the entry and leave
// delays and four flags. OK posts the row as modified; any other way out cancels it.
//
// A sensitivity lies between 100 milliseconds and 10 minutes: a value outside is corrected to the
// nearer bound (100 ms or 10 minutes) with an information, checked with the unit chosen now.
class TfrmInputDlg : public TfrmRecordDlg
{
    Q_OBJECT
public:
    static constexpr int MinimumSensitivityMs = 100;
    static constexpr int MaximumSensitivityMs = 600000;
    static constexpr int MaximumDelay = 600;

    TfrmInputDlg(TMainWindowModes* mainWindow, TdmMain& main, TdmInputs& inputs, QWidget* parent = nullptr);
    ~TfrmInputDlg() override;

    static void RegisterTexts();

protected:
    void DoBeforeShow() override;
    void DoAfterShow() override;
    void actOKExecute() override;
    void CancelRecord() override;

private:
    // Checks the sensitivity quantity ("ISEN" or "OSEN") whose number is displayText, in the unit its
    // list shows now, and corrects the pair when it lies outside the range. The corrected number.
    QString ValidateSensitivity(const QString& quantity, const QString& displayText);

    TdmMain& m_Main;
    TdmInputs& m_Inputs;
    bool m_OnTimePeriodChange = false;

    QLineEdit* dbmeName = nullptr;
    TLookupCombo* dblcPolatity = nullptr;
    QLineEdit* dbceIsen = nullptr;
    TLookupCombo* dblcIsenME = nullptr;
    QLineEdit* dbceOsen = nullptr;
    TLookupCombo* dblcOsenME = nullptr;
    QLineEdit* dbceEntryDelay = nullptr;
    QLineEdit* dbceLeaveDelay = nullptr;
    TValueCheckBox* dbcbH24 = nullptr;
    TValueCheckBox* dbcbForced = nullptr;
    TValueCheckBox* dbcbFollow = nullptr;
    TValueCheckBox* dbcbLimited = nullptr;
};

extern TfrmInputDlg* frmInputDlg;
