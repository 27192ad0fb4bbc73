/*
 * Builds and runs the relay program editor. It has one group for the single on-time and one for up
 * to three sequences, where each time is a number edit with a unit list and a radio button picks
 * how many sequences are used. GetRpValue parses the program text, shows it with validation held
 * off through m_InitPhase, runs the dialog modally and, on OK, builds the text back from the
 * editors. Times become milliseconds through the chosen unit's rate from dmMain. Validators and
 * unit picks correct out-of-range times, and actOKExecute rechecks every enabled editor before
 * closing. m_CancelOnClose, set after showing and cleared by a valid OK, decides which result done
 * passes on.
 */
#include "ui/dialogs/TfrmRpEditorDlg.h"

#include "Common/TLogger.h"
#include "data/TdmMain.h"
#include "platform/TLanguageManager.h"
#include "ui/dialogs/Messages.h"
#include "ui/widgets/TFieldBinding.h"

#include <QAction>
#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <iterator>
#include <limits>
#include <stdexcept>

// The shared instance; the destructor clears it only when it still points at this dialog.
TfrmRpEditorDlg* frmRpEditorDlg = nullptr;

namespace
{
// Keys of the measurement list: the millisecond unit is used for defaults and fallbacks, the
// minute unit for the one-hour cap.
constexpr int UnitMillisecond = 1;
constexpr int UnitMinute = 3;
// A time edit takes whole numbers up to one hour in milliseconds: seven digits.
constexpr int TimeDigits = 7;
} // namespace

void TfrmRpEditorDlg::RegisterTexts()
{
    TLanguageManager::Instance().RegisterConstants({
        {"TimePeriodValidationError", "Az időszak hossza 5 ezredmásodperc és egy óra közötti lehet!"},
        {"FirstSeqRequired",
         "Az első impulzus paramétereinek megadása kötelező, kérem pótolja a hiányzó paramétereket!"},
        {"SecondSeqRequired",
         "A második impulzus paramétereinek megadása kötelező, kérem pótolja a hiányzó paramétereket!"},
        {"ThirdSeqRequired",
         "A harmadik impulzus paramétereinek megadása kötelező, kérem pótolja a hiányzó paramétereket!"},
    });
}

TfrmRpEditorDlg::TfrmRpEditorDlg(TMainWindowModes* mainWindow, QWidget* parent) : TfrmBaseDlg(mainWindow, parent)
{
    // NewTimePair reads its units from dmMain, so construction stops before any widget exists when
    // dmMain is missing.
    if (!dmMain)
        throw std::logic_error("the main data module does not exist");
    RegisterTexts();
    setObjectName("frmRpEditorDlg");

    auto* data = new QVBoxLayout(lgDialogData);
    data->setContentsMargins(0, 0, 0, 0);

    lgMono = new QGroupBox(lgDialogData);
    lgMono->setObjectName("lgMono");
    auto* mono = new QGridLayout(lgMono);
    const TTimePair monoPair = NewTimePair(lgMono, "ceMonoValue", "lcMonoValueME");
    ceMonoValue = monoPair.Edit;
    lcMonoValueME = monoPair.Unit;
    AddTimeRow(mono, 0, monoPair);
    data->addWidget(lgMono);

    lgPulse = new QGroupBox(lgDialogData);
    lgPulse->setObjectName("lgPulse");
    auto* pulse = new QVBoxLayout(lgPulse);
    rgCountOfSeqs = new QGroupBox(lgPulse);
    rgCountOfSeqs->setObjectName("rgCountOfSeqs");
    auto* counts = new QHBoxLayout(rgCountOfSeqs);
    m_CountButtons = new QButtonGroup(this);
    // Button ids equal the count they stand for, so checkedId and button(count) map straight to
    // sequence counts.
    for (int count = 1; count <= RelayProgramText::MaxSequences; ++count)
    {
        auto* button = new QRadioButton(QString::number(count), rgCountOfSeqs);
        button->setObjectName(QString("rbCountOfSeqs%1").arg(count));
        m_CountButtons->addButton(button, count);
        counts->addWidget(button);
    }
    // One sequence is checked from the start, so SequenceCount finds a checked id before any
    // program is shown.
    m_CountButtons->button(1)->setChecked(true);
    pulse->addWidget(rgCountOfSeqs);

    const char* groupNames[] = {"lgSec1", "lgSeq2", "lgSeq3"};
    for (int seq = 0; seq < RelayProgramText::MaxSequences; ++seq)
    {
        TSequenceEditors& s = m_Seq[seq];
        const QString n = QString::number(seq + 1);
        s.Group = new QGroupBox(lgPulse);
        s.Group->setObjectName(groupNames[seq]);
        auto* grid = new QGridLayout(s.Group);
        s.On = NewTimePair(s.Group, "ceOn" + n, "lcOn" + n + "Me");
        s.Off = NewTimePair(s.Group, "ceOff" + n, "lcOff" + n + "ME");
        s.Pause = NewTimePair(s.Group, "cePause" + n, "lcPause" + n + "ME");
        s.Repeat = new QLineEdit(s.Group);
        s.Repeat->setObjectName("ceRepeatCount" + n);
        // Repeat counts take at most two digits; ClampRepeatCount limits the value further.
        SetNumberInput(s.Repeat, {2});
        // Rows 0 to 2 hold On, Off and Pause, so the repeat count lands in row 3.
        int row = 0;
        for (const TTimePair* pair : {&s.On, &s.Off, &s.Pause})
            AddTimeRow(grid, row++, *pair);
        auto* repeatLabel = new QLabel(s.Group);
        repeatLabel->setBuddy(s.Repeat);
        grid->addWidget(repeatLabel, row, 0);
        grid->addWidget(s.Repeat, row, 1);
        s.RepeatUnit = new QLabel(s.Group);
        s.RepeatUnit->setObjectName("lblRepeatCount" + n + "Unit");
        grid->addWidget(s.RepeatUnit, row, 2);
        pulse->addWidget(s.Group);
    }
    data->addWidget(lgPulse);

    actOK = NewAction({"actOK", "Rendben", "DialogOk"}, [this] { actOKExecute(); });
    btnOk = AddActionButton("btnOk", actOK, true);
    AddRelayCaptions();
    LocalizeCaptions();

    // idClicked fires for clicks only, not for setChecked. With m_InitPhase set, the editors are
    // left for ShowValue and DoAfterShow to arrange.
    connect(m_CountButtons, &QButtonGroup::idClicked, this, [this] {
        if (!m_InitPhase)
            rgCountOfSeqsPropertiesEditValueChanged();
    });

    FormCreate();
    // Only unsigned whole numbers can be typed.
    for (QLineEdit* edit : {ceMonoValue, m_Seq[0].On.Edit, m_Seq[0].Off.Edit, m_Seq[0].Pause.Edit, m_Seq[1].On.Edit,
                            m_Seq[1].Off.Edit, m_Seq[1].Pause.Edit, m_Seq[2].On.Edit, m_Seq[2].Off.Edit,
                            m_Seq[2].Pause.Edit, m_Seq[0].Repeat, m_Seq[1].Repeat, m_Seq[2].Repeat})
        SetKeyFilter(edit, &TfrmBase::FilterNumberKey);
    // Cleared last so that no correction counts as running when the first validator fires.
    m_OnTimePeriodChange = false;
}

TfrmRpEditorDlg::~TfrmRpEditorDlg()
{
    // The focused editor is left while its validator can still run; it checks nothing any more.
    m_InitPhase = true;
    if (QWidget* focused = focusWidget())
        focused->clearFocus();
    if (frmRpEditorDlg == this)
        frmRpEditorDlg = nullptr;
}

void TfrmRpEditorDlg::AddRelayCaptions()
{
    AddCaptions({
        {this, "Relé működés"},
        {actClose, "Mégse", TCaptionRole::Text, "DialogCancel"},
        {lgMono, "Monostabil működés"},
        {ceMonoValue, "Bekapcsolási idő"},
        {lcMonoValueME, "Mértékegység", TCaptionRole::Text, "frmRpEditorDlg.lcOn1Me.Caption"},
        {rgCountOfSeqs, "Impulzusok sorozatok száma"},
        {m_Seq[0].Group, "Első impulzus sorozat"},
        {m_Seq[1].Group, "Második impulzus sorozat"},
        {m_Seq[2].Group, "Harmadik impulzus sorozat"},
    });
    // The three sequences show the same captions as the first.
    for (int seq = 1; seq <= RelayProgramText::MaxSequences; ++seq)
    {
        // Only the first sequence gives built-in texts. The others pass nullptr with the first
        // sequence's language keys, so all three show the same translated captions.
        const bool first = seq == 1;
        const TSequenceEditors& s = m_Seq[seq - 1];
        QObject* const controls[] = {s.On.Edit,    s.On.Unit,    s.Off.Edit, s.Off.Unit,
                                     s.Pause.Edit, s.Pause.Unit, s.Repeat,   s.RepeatUnit};
        const std::pair<const char*, const char*> captions[] = {
            {"Be", "frmRpEditorDlg.ceOn1.Caption"},
            {"Mértékegység", "frmRpEditorDlg.lcOn1Me.Caption"},
            {"Ki", "frmRpEditorDlg.ceOff1.Caption"},
            {"Mértékegység", "frmRpEditorDlg.lcOn1Me.Caption"},
            {"Szünet", "frmRpEditorDlg.cePause1.Caption"},
            {"Mértékegység", "frmRpEditorDlg.lcOn1Me.Caption"},
            {"Ismétlések száma", "frmRpEditorDlg.ceRepeatCount1.Caption"},
            {"db", "UnitPieces"},
        };
        // controls and captions are parallel arrays of eight entries; index i pairs a control with
        // its text and its key.
        for (size_t i = 0; i < std::size(controls); ++i)
            AddCaption(FormName(),
                       {controls[i], first ? captions[i].first : nullptr, TCaptionRole::Text, captions[i].second});
    }
}

void TfrmRpEditorDlg::AddTimeRow(QGridLayout* grid, int row, const TTimePair& pair)
{
    // A time and its unit, each named by the label before it.
    QWidget* parent = grid->parentWidget();
    auto* timeLabel = new QLabel(parent);
    timeLabel->setBuddy(pair.Edit);
    auto* unitLabel = new QLabel(parent);
    unitLabel->setBuddy(pair.Unit);
    // Columns: 0 time label, 1 time edit, 2 unit label, 3 unit list.
    grid->addWidget(timeLabel, row, 0);
    grid->addWidget(pair.Edit, row, 1);
    grid->addWidget(unitLabel, row, 2);
    grid->addWidget(pair.Unit, row, 3);
}

TfrmRpEditorDlg::TTimePair TfrmRpEditorDlg::NewTimePair(QWidget* parent, const QString& editName,
                                                        const QString& unitName)
{
    TTimePair pair;
    pair.Edit = new QLineEdit(parent);
    pair.Edit->setObjectName(editName);
    SetNumberInput(pair.Edit, {TimeDigits});
    pair.Unit = new TLookupCombo(parent);
    pair.Unit->setObjectName(unitName);
    // Unit keys come from the ID field of mdMeasurements; Rate turns them into millisecond
    // factors.
    pair.Unit->SetLookup(&dmMain->mdMeasurements, "ID", "NAME");
    return pair;
}

void TfrmRpEditorDlg::DoAfterCreated()
{
    TfrmBaseDlg::DoAfterCreated();
    // The mono pair comes first, then On, Off and Pause of each sequence: ten pairs in all.
    std::vector<TTimePair> pairs{{ceMonoValue, lcMonoValueME}};
    for (const TSequenceEditors& s : m_Seq)
        pairs.insert(pairs.end(), {s.On, s.Off, s.Pause});
    for (const TTimePair& pair : pairs)
    {
        // The pair is captured by value (two pointers), so each lambda keeps its own editors after
        // this local vector is gone.
        SetEditValidator(pair.Edit, [this, pair](TEditValidation& validation) {
            // The validator never rejects: an out-of-range time is rewritten by
            // ValidateTimePeriod, and the corrected text becomes the display value.
            validation.Error = false;
            ValidateTimePeriod(pair);
            validation.DisplayValue = pair.Edit->text();
        });
        // A unit change alone can move a valid quantity out of range, so the pair is checked again
        // on each pick. For example, 90 kept while the unit changes from seconds to minutes
        // exceeds one hour.
        connect(pair.Unit, &TLookupCombo::KeyPicked, this, [this, pair] { ValidateTimePeriod(pair); });
    }
    for (int seq = 0; seq < RelayProgramText::MaxSequences; ++seq)
        SetEditValidator(m_Seq[seq].Repeat,
                         [this, seq](TEditValidation& validation) { ClampRepeatCount(validation, seq); });
}

QRadioButton* TfrmRpEditorDlg::CountButton(int count) const
{
    // qobject_cast yields nullptr for an id with no button, such as 0 or 4.
    return qobject_cast<QRadioButton*>(m_CountButtons->button(count));
}

int TfrmRpEditorDlg::SequenceCount() const
{
    const int id = m_CountButtons->checkedId();
    // checkedId is -1 when nothing is checked, and that case counts as one sequence.
    return id < 1 ? 1 : id;
}

int TfrmRpEditorDlg::Rate(const TLookupCombo* unit) const
{
    const QVariant key = unit->KeyValue();
    // A unit with nothing picked asks GetRate for key 0.
    return dmMain->GetRate(key.isValid() ? key.toInt() : 0);
}

qint64 TfrmRpEditorDlg::Milliseconds(const TTimePair& pair) const
{
    // At most seven digits times at most 60000: no overflow in 64 bits.
    return pair.Edit->text().trimmed().toLongLong() * Rate(pair.Unit);
}

void TfrmRpEditorDlg::ShowTime(const TTimePair& pair, qint64 ms)
{
    // Only a positive value that fits in int goes to OptimizeTimeMeValue, which picks a quantity
    // and a unit. Zero, negative or larger values are shown as plain milliseconds.
    if (ms > 0 && ms <= std::numeric_limits<int>::max())
    {
        const TTimeQuantity best = TdmMain::OptimizeTimeMeValue(static_cast<int>(ms));
        pair.Edit->setText(QString::number(best.Quantity));
        pair.Unit->SetKeyValue(best.Measurement);
        return;
    }
    pair.Edit->setText(QString::number(ms));
    pair.Unit->SetKeyValue(UnitMillisecond);
}

void TfrmRpEditorDlg::ShowMonoValue(const TRelayProgramValue& value)
{
    ShowTime({ceMonoValue, lcMonoValueME}, value.OnTime);
}

void TfrmRpEditorDlg::ShowPulseValue(const TRelayProgramValue& value)
{
    // The count is clamped to 1..MaxSequences for the button: a count of 5 checks the button of 3,
    // and 0 checks the button of 1. The loop also stops at MaxSequences, so m_Seq is never indexed
    // past its end.
    m_CountButtons->button(std::clamp(value.Count, 1, RelayProgramText::MaxSequences))->setChecked(true);
    for (int seq = 0; seq < value.Count && seq < RelayProgramText::MaxSequences; ++seq)
    {
        const TRelaySequence& s = value.Sequences[seq];
        ShowTime(m_Seq[seq].On, s.On);
        ShowTime(m_Seq[seq].Off, s.Off);
        ShowTime(m_Seq[seq].Pause, s.Pause);
        m_Seq[seq].Repeat->setText(QString::number(s.Repeat));
    }
}

void TfrmRpEditorDlg::ShowValue(const TRelayProgramValue& value)
{
    // Validation stays off while the stored values are shown.
    const bool initPhase = m_InitPhase;
    m_InitPhase = true;
    if (value.Type == rptMono)
        ShowMonoValue(value);
    else
    {
        ShowPulseValue(value);
        // Sequences the text does not hold are cleared, a reused dialog shows nothing of the last one.
        rgCountOfSeqsPropertiesEditValueChanged();
    }
    // The previous phase is restored rather than cleared, so a call made while the dialog is still
    // in its init phase leaves it on for DoBeforeShow to end.
    m_InitPhase = initPhase;
}

QString TfrmRpEditorDlg::GetRpValue(QWidget* popupParent, const QString& rpType, const QString& current)
{
    // Any text but "mono" opens the sequences.
    m_RPType = rpType == QLatin1String("mono") ? rptMono : rptPulse;
    TRelayProgramValue value;
    QString reason;
    if (!RelayProgramText::Parse(m_RPType, current, value, &reason))
    {
        LogLine(ltWarning, "GetRpValue (" + FormName() + ")",
                "The relay program \"" + current + "\" cannot be read (" + reason +
                    "); the editor opens with defaults");
        value = RelayProgramText::Defaults(m_RPType);
    }
    ShowValue(value);
    // Cancel returns current unchanged, even when it could not be read and defaults were shown.
    if (ShowModal(popupParent) != mrOk)
        return current;
    return RelayProgramText::Build(ShownValue());
}

TRelayProgramValue TfrmRpEditorDlg::ShownValue() const
{
    TRelayProgramValue value;
    value.Type = m_RPType;
    if (m_RPType == rptMono)
    {
        // A mono value carries only OnTime; Count and Sequences stay as default-constructed.
        value.OnTime = Milliseconds({ceMonoValue, lcMonoValueME});
        return value;
    }
    value.Count = SequenceCount();
    // Only the checked number of sequences is read; the disabled ones were cleared by
    // rgCountOfSeqsPropertiesEditValueChanged.
    for (int seq = 0; seq < value.Count; ++seq)
    {
        const TSequenceEditors& s = m_Seq[seq];
        value.Sequences[seq] = {Milliseconds(s.On), Milliseconds(s.Off), s.Repeat->text().trimmed().toLongLong(),
                                Milliseconds(s.Pause)};
    }
    return value;
}

void TfrmRpEditorDlg::DoBeforeShow()
{
    TfrmBaseDlg::DoBeforeShow();
    // The last close started the init phase; the validators work again while the editor is shown.
    m_InitPhase = false;
    lgMono->setVisible(m_RPType == rptMono);
    lgPulse->setVisible(m_RPType == rptPulse);
    // Groups are enabled from the count shown; DoAfterShow then fills defaults into the enabled
    // ones.
    m_Seq[1].Group->setEnabled(SequenceCount() >= 2);
    m_Seq[2].Group->setEnabled(SequenceCount() == 3);
    FitToContents();
}

void TfrmRpEditorDlg::DoAfterShow()
{
    if (m_RPType == rptMono)
        ceMonoValue->setFocus();
    else
    {
        m_Seq[0].On.Edit->setFocus();
        // The count handler runs with validation off, so filling defaults into empty enabled
        // sequences raises no range message.
        const bool initPhase = m_InitPhase;
        m_InitPhase = true;
        rgCountOfSeqsPropertiesEditValueChanged();
        m_InitPhase = initPhase;
    }
    // From here on, a close other than a valid OK passes its own result through done.
    m_CancelOnClose = true;
}

void TfrmRpEditorDlg::rgCountOfSeqsPropertiesEditValueChanged()
{
    const int count = SequenceCount();
    for (int seq = 0; seq < RelayProgramText::MaxSequences; ++seq)
    {
        TSequenceEditors& s = m_Seq[seq];
        // For example, a count of 2 enables sequences 0 and 1 and clears sequence 2.
        const bool enabled = seq < count;
        s.Group->setEnabled(enabled);
        for (const TTimePair* pair : {&s.On, &s.Off, &s.Pause})
        {
            if (!enabled)
            {
                pair->Edit->clear();
                // An invalid QVariant clears the unit selection.
                pair->Unit->SetKeyValue(QVariant());
                continue;
            }
            // An empty or zero time gets the default in milliseconds, and a nonzero time with no
            // unit gets milliseconds, so no enabled time is left without a unit.
            if (pair->Edit->text().trimmed().toLongLong() == 0)
            {
                pair->Edit->setText(QString::number(RelayProgramText::DefaultTime));
                pair->Unit->SetKeyValue(UnitMillisecond);
            }
            else if (!pair->Unit->KeyValue().isValid())
                pair->Unit->SetKeyValue(UnitMillisecond);
        }
        if (!enabled)
            s.Repeat->clear();
        else if (s.Repeat->text().trimmed().toLongLong() == 0)
            s.Repeat->setText(QString::number(RelayProgramText::DefaultRepeat));
        // The editors of a sequence that is off may stay empty.
        s.AcceptEmpty = !enabled;
    }
}

void TfrmRpEditorDlg::ValidateTimePeriod(const TTimePair& pair)
{
    // Skipped while values are being shown, and while this method's own setText and SetKeyValue
    // calls run, because they may re-enter it through the validator or KeyPicked.
    if (m_InitPhase || m_OnTimePeriodChange)
        return;
    // The unit now chosen counts, also when it is the unit that has just changed.
    const qint64 ms = Milliseconds(pair);
    if (RelayProgramText::TimeInRange(ms))
        return;
    Messages::Show(this, mtInformation, LangText("TimePeriodValidationError"));
    m_OnTimePeriodChange = true;
    // A time that is too long is set to the top of the range, 60 in the minute unit. A time that
    // is too short, including 0, is set to MinTime milliseconds.
    if (ms > RelayProgramText::MaxTime)
    {
        pair.Edit->setText("60");
        pair.Unit->SetKeyValue(UnitMinute);
    }
    else
    {
        pair.Edit->setText(QString::number(RelayProgramText::MinTime));
        pair.Unit->SetKeyValue(UnitMillisecond);
    }
    m_OnTimePeriodChange = false;
}

void TfrmRpEditorDlg::ClampRepeatCount(TEditValidation& validation, int seq)
{
    // The repeat count is never rejected, only rewritten.
    validation.Error = false;
    const QString text = validation.DisplayValue.trimmed();
    // An empty entry is kept only in a disabled sequence. Elsewhere empty parses as 0 and is
    // raised to MinRepeat, and so is text that is not a number.
    if (m_Seq[seq].AcceptEmpty && text.isEmpty())
        return;
    const qint64 count = std::clamp(text.toLongLong(), RelayProgramText::MinRepeat, RelayProgramText::MaxRepeat);
    validation.DisplayValue = QString::number(count);
}

void TfrmRpEditorDlg::actOKExecute()
{
    if (m_RPType == rptMono)
    {
        if (!RelayProgramText::TimeInRange(Milliseconds({ceMonoValue, lcMonoValueME})))
        {
            Messages::Show(this, mtInformation, LangText("TimePeriodValidationError"));
            ceMonoValue->setFocus();
            return;
        }
    }
    else
    {
        const int count = SequenceCount();
        const char* required[] = {"FirstSeqRequired", "SecondSeqRequired", "ThirdSeqRequired"};
        // First pass: a missing or zero time in any enabled sequence names that sequence. For
        // example, an empty Off time in the second sequence gives SecondSeqRequired.
        for (int seq = 0; seq < count; ++seq)
        {
            const TSequenceEditors& s = m_Seq[seq];
            if (Milliseconds(s.On) <= 0 || Milliseconds(s.Off) <= 0 || Milliseconds(s.Pause) <= 0)
            {
                Messages::Show(this, mtWarning, LangText(required[seq]));
                return;
            }
        }
        for (int seq = 0; seq < count; ++seq)
        {
            const TSequenceEditors& s = m_Seq[seq];
            // The repeat count's validator is run here as well, so its clamp applies to text that
            // has not been validated yet.
            ValidateEdit(s.Repeat);
            for (const TTimePair* pair : {&s.On, &s.Off, &s.Pause})
                if (!RelayProgramText::TimeInRange(Milliseconds(*pair)))
                {
                    Messages::Show(this, mtInformation, LangText("TimePeriodValidationError"));
                    // Only the first out-of-range time is reported; focus goes to it and the
                    // dialog stays open.
                    pair->Edit->setFocus();
                    return;
                }
        }
    }
    // Cleared before done so that the override forwards mrOk.
    m_CancelOnClose = false;
    done(mrOk);
}

void TfrmRpEditorDlg::done(int result)
{
    // While m_CancelOnClose is set, the given result passes through; otherwise it becomes mrOk.
    TfrmBaseDlg::done(m_CancelOnClose ? result : mrOk);
}
