#pragma once

#include "ui/dialogs/TRelayProgram.h"
#include "ui/dialogs/TfrmBaseDlg.h"

#include <QString>

#include <array>

class QButtonGroup;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class TLookupCombo;

// The relay program editor ("Relé működés"): one on-period ("mono") or up to three pulse sequences
// ("pulse"), each time a quantity in a unit of dmMain.mdMeasurements. Every shown time lies in
// 5 ms .. one hour: a time or unit that leaves the range is corrected with a message, and OK
// refuses a program with a time outside it. Created once, reused for every relay of every event.
class TfrmRpEditorDlg : public TfrmBaseDlg
{
    Q_OBJECT
public:
    explicit TfrmRpEditorDlg(TMainWindowModes* mainWindow, QWidget* parent = nullptr);
    ~TfrmRpEditorDlg() override;

    void DoAfterCreated() override;

    // Opens the editor for a relay of mode rpType ("mono" opens the on-period, any other word the
    // sequences) with the program current, and returns the edited program on OK, current unchanged
    // on cancel. A current text the editor cannot read opens with the defaults and is logged.
    QString GetRpValue(QWidget* popupParent, const QString& rpType, const QString& current);

    void actOKExecute();
    void rgCountOfSeqsPropertiesEditValueChanged();

    // The program the editors show now.
    TRelayProgramValue ShownValue() const;
    TRPType RPType() const { return m_RPType; }

    // Editors by sequence (0..2).
    QLineEdit* MonoValue() const { return ceMonoValue; }
    TLookupCombo* MonoUnit() const { return lcMonoValueME; }
    QLineEdit* OnEdit(int seq) const { return m_Seq[seq].On.Edit; }
    QLineEdit* OffEdit(int seq) const { return m_Seq[seq].Off.Edit; }
    QLineEdit* PauseEdit(int seq) const { return m_Seq[seq].Pause.Edit; }
    QLineEdit* RepeatEdit(int seq) const { return m_Seq[seq].Repeat; }
    TLookupCombo* OnUnit(int seq) const { return m_Seq[seq].On.Unit; }
    TLookupCombo* OffUnit(int seq) const { return m_Seq[seq].Off.Unit; }
    TLookupCombo* PauseUnit(int seq) const { return m_Seq[seq].Pause.Unit; }
    QGroupBox* SequenceGroup(int seq) const { return m_Seq[seq].Group; }
    QRadioButton* CountButton(int count) const;
    QPushButton* OkButton() const { return btnOk; }
    int SequenceCount() const;

    static void RegisterTexts();

protected:
    void DoBeforeShow() override;
    void DoAfterShow() override;

public:
    void done(int result) override;

private:
    // A time edit with its unit list.
    struct TTimePair
    {
        QLineEdit* Edit = nullptr;
        TLookupCombo* Unit = nullptr;
    };
    struct TSequenceEditors
    {
        QGroupBox* Group = nullptr;
        TTimePair On, Off, Pause;
        QLineEdit* Repeat = nullptr;
        QLabel* RepeatUnit = nullptr;
        bool AcceptEmpty = false;
    };

    TTimePair NewTimePair(QWidget* parent, const QString& editName, const QString& unitName);
    // A time and its unit list as one row of grid, each named by a label before it.
    static void AddTimeRow(QGridLayout* grid, int row, const TTimePair& pair);
    void AddRelayCaptions();
    void ShowMonoValue(const TRelayProgramValue& value);
    void ShowPulseValue(const TRelayProgramValue& value);
    void ShowTime(const TTimePair& pair, qint64 ms);
    void ShowValue(const TRelayProgramValue& value);
    // Corrects a time that lies outside 5 ms .. one hour, with a message; the unit is the one now chosen.
    void ValidateTimePeriod(const TTimePair& pair);
    void ClampRepeatCount(TEditValidation& validation, int seq);
    // The shown time in milliseconds; an empty value counts as 0.
    qint64 Milliseconds(const TTimePair& pair) const;
    int Rate(const TLookupCombo* unit) const;

    TRPType m_RPType = rptMono;
    bool m_OnTimePeriodChange = false;

    QGroupBox* lgMono = nullptr;
    QLineEdit* ceMonoValue = nullptr;
    TLookupCombo* lcMonoValueME = nullptr;
    QGroupBox* lgPulse = nullptr;
    QGroupBox* rgCountOfSeqs = nullptr;
    QButtonGroup* m_CountButtons = nullptr;
    std::array<TSequenceEditors, 3> m_Seq;
    QAction* actOK = nullptr;
    QPushButton* btnOk = nullptr;
};

extern TfrmRpEditorDlg* frmRpEditorDlg;
