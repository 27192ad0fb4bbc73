/*
 * Builds the editor of one row of mdInputs: each field is bound through m_Binder, polarity and the
 * two time units are lookups, and the sensitivities and delays get validators. A sensitivity is
 * checked in milliseconds, which is its number times the rate of its unit's key. When it is out of
 * range, the unit and the number are written back into the table. OK commits the editors and then
 * posts the row. Cancelling calls CancelInput, and the destructor releases the editors.
 */
#include "ui/dialogs/TfrmInputDlg.h"

#include "data/TGuard.h"
#include "data/TdmInputs.h"
#include "data/TdmMain.h"
#include "platform/TLanguageManager.h"
#include "ui/dialogs/Messages.h"
#include "ui/widgets/TFieldBinding.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include <tuple>

TfrmInputDlg* frmInputDlg = nullptr;

namespace
{
// Millisecond and Minute are the unit keys written into ISEN.ME or OSEN.ME when a sensitivity is
// corrected to 100 ms or to 10 minutes.
constexpr int Millisecond = 1;
constexpr int Minute = 3;
// 10 minutes in the Minute unit is MaximumSensitivityMs, 600000 ms.
constexpr int MinutesAtMaximum = 10;
} // namespace

TfrmInputDlg::TfrmInputDlg(TMainWindowModes* mainWindow, TdmMain& main, TdmInputs& inputs, QWidget* parent)
    : TfrmRecordDlg(mainWindow, parent), m_Main(main), m_Inputs(inputs)
{
    RegisterTexts();
    setObjectName("frmInputDlg");
    AddCaptions({
        {this, "Bemenet"},
        {actClose, "Mégse", TCaptionRole::Text, "DialogCancel"},
    });
    TMemData& table = m_Inputs.mdInputs;
    AddGroup("lgGeneral", "Általános");
    dbmeName = NewEdit("dbmeName", "Név", &table, "ID");
    dbmeName->setReadOnly(true);
    dblcPolatity = NewLookup("dblcPolatity", "Polaritás", m_Inputs.mdInputPolarities, "ID", "CAPTION", &table, "POL");
    // Each number edit is bound to its table field and accepts at most the given number of digits.
    auto numberEdit = [this, &table](const char* name, const char* field, int digits) {
        auto* edit = new QLineEdit(lgDialogData);
        edit->setObjectName(name);
        m_Binder->Bind(edit, table, field);
        SetNumberInput(edit, {digits});
        return edit;
    };
    // A number with its unit beside it on one row, named by the number's caption.
    auto unitRow = [this](const char* caption, QWidget* number, QWidget* unit) {
        auto* layout = new QHBoxLayout;
        layout->addWidget(number, 1);
        layout->addWidget(unit);
        AddRow(caption, layout, number);
    };
    dbceIsen = numberEdit("dbceIsen", "ISEN.DISPLAY", 4);
    AddRow("Érzékenység", dbceIsen);
    dblcIsenME = NewLookup("dblcIsenME", "ME", m_Main.mdMeasurements, "ID", "NAME", &table, "ISEN.ME");
    dbceOsen = numberEdit("dbceOsen", "OSEN.DISPLAY", 4);
    AddRow("Visszaállás-érzékenység", dbceOsen);
    dblcOsenME = NewLookup("dblcOsenME", "ME", m_Main.mdMeasurements, "ID", "NAME", &table, "OSEN.ME");

    AddGroup("lgDelays", "Késleltetés");
    // A delay takes three digits, and its validator below limits it to 0..MaximumDelay.
    dbceEntryDelay = numberEdit("dbceEntryDelay", "ED", 3);
    dbceLeaveDelay = numberEdit("dbceLeaveDelay", "LD", 3);
    for (const auto& [edit, caption, unit] : {std::tuple{dbceEntryDelay, "Belépési", "lblEntryDelayUnit"},
                                              std::tuple{dbceLeaveDelay, "Kilépési", "lblLeaveDelayUnit"}})
    {
        auto* seconds = new QLabel(lgDialogData);
        seconds->setObjectName(unit);
        unitRow(caption, edit, seconds);
        AddCaptions({{seconds, "mp", TCaptionRole::Text, "UnitSeconds"}});
    }

    AddGroup("lgProperties", "Tulajdonságok");
    // A flag row has no caption of its own; the caption goes on the check box itself.
    auto check = [this, &table](TValueCheckBox*& box, const char* name, const char* caption, const char* field) {
        box = new TValueCheckBox(lgDialogData);
        box->setObjectName(name);
        AddRow(nullptr, box);
        AddCaption(FormName(), {box, caption});
        m_Binder->Bind(box, table, field);
    };
    check(dbcbH24, "dbcbH24", "24 órás zóna", "H24");
    check(dbcbForced, "dbcbForced", "Forced", "FORC");
    check(dbcbFollow, "dbcbFollow", "Follow", "FOL");
    check(dbcbLimited, "dbcbLimited", "Limited", "LIM");
    // Binds the editors to the row current now. DoBeforeShow repeats this, because the opener may
    // move the row before showing the dialog.
    m_Binder->FollowCurrentRow(table);

    SetKeyFilter(dbceIsen, &TfrmBase::FilterNumberKey);
    for (const auto& [edit, quantity] : {std::pair{dbceIsen, "ISEN"}, std::pair{dbceOsen, "OSEN"}})
        SetEditValidator(edit, [this, quantity = QString(quantity)](TEditValidation& validation) {
            validation.DisplayValue = ValidateSensitivity(quantity, validation.DisplayValue);
        });
    // A unit picked is stored first; the check then reads the unit now chosen.
    connect(dblcIsenME, &TLookupCombo::KeyPicked, this, [this] { ValidateSensitivity("ISEN", dbceIsen->text()); });
    connect(dblcOsenME, &TLookupCombo::KeyPicked, this, [this] { ValidateSensitivity("OSEN", dbceOsen->text()); });
    // These settings limit the entry and leave delays to 0..MaximumDelay, and
    // ValidateCurrencyRange applies them.
    const TEditorSettings delay{0, MaximumDelay, false, 0};
    for (QLineEdit* edit : {dbceEntryDelay, dbceLeaveDelay})
        SetEditValidator(
            edit, [this](TEditValidation& validation) { ValidateCurrencyRange(validation); }, delay);
    LocalizeCaptions();
    FormCreate();
}

TfrmInputDlg::~TfrmInputDlg()
{
    ReleaseEditors();
    if (frmInputDlg == this)
        frmInputDlg = nullptr;
}

void TfrmInputDlg::RegisterTexts()
{
    TLanguageManager::Instance().RegisterConstants({
        {"TimePeriodValidationError1", "Az időszak hossza 100 ezredmásodperc és 10 perc közötti lehet!"},
    });
}

QString TfrmInputDlg::ValidateSensitivity(const QString& quantity, const QString& displayText)
{
    // This is skipped while loading or releasing. m_OnTimePeriodChange keeps out the nested call
    // that writing the unit and number below can start.
    if (m_InitPhase || m_OnTimePeriodChange || m_Releasing)
        return displayText;
    TGuard guard(m_OnTimePeriodChange);
    TLookupCombo* unit = quantity == "ISEN" ? dblcIsenME : dblcOsenME;
    // qint64 keeps the product from overflowing int. Take 20 in a unit with rate 60000: that is
    // 1200000 ms, above 600000, so it becomes 10 Minute. Take 50 in a unit with rate 1: that is 50
    // ms, so it becomes 100 Millisecond. 5 at rate 60000 is 300000 ms, so the text is kept.
    const qint64 milliseconds = qint64(displayText.toInt()) * m_Main.GetRate(unit->KeyValue().toInt());
    int value = 0;
    int measurement = 0;
    if (milliseconds < MinimumSensitivityMs)
    {
        value = MinimumSensitivityMs;
        measurement = Millisecond;
    }
    else if (milliseconds > MaximumSensitivityMs)
    {
        value = MinutesAtMaximum;
        measurement = Minute;
    }
    else
        return displayText;
    // The user is told before the values change, and a value inside the range shows no message.
    Messages::Show(this, mtInformation, LangText("TimePeriodValidationError1"));
    // The unit first: a unit change keeps the shown number, the number then sets the milliseconds.
    TMemData& table = m_Inputs.mdInputs;
    table.FieldByName(quantity + ".ME").SetAsInteger(measurement);
    table.FieldByName(quantity + ".DISPLAY").SetAsInteger(value);
    return QString::number(value);
}

void TfrmInputDlg::DoBeforeShow()
{
    TfrmRecordDlg::DoBeforeShow();
    m_Binder->FollowCurrentRow(m_Inputs.mdInputs);
}

void TfrmInputDlg::DoAfterShow()
{
    // Focus goes to polarity because the name edit is read-only.
    dblcPolatity->setFocus();
}

void TfrmInputDlg::actOKExecute()
{
    // The editors are committed first, so the typed values are in the row before it is posted.
    // m_CancelOnClose is cleared so the close that follows does not cancel the posted row.
    CommitEditors();
    m_CancelOnClose = false;
    m_Inputs.PostInput(ssModified);
    CloseSaved();
}

void TfrmInputDlg::CancelRecord()
{
    // This is the way out for every close except OK.
    m_Inputs.CancelInput();
}
