/*
 * Builds the input-event dialog on the shared event-dialog base, which is given the traits below
 * and the input-event data module. The trigger row is a lookup of the module's inputs, and the
 * qualifiers come from its input-event types. The base fills the validation array and calls
 * CheckOwn when OK is pressed. The array holds every input with types "1" and "3" and marks the
 * pairs the table already holds. An input the arm mode uses is reported when it is picked and
 * refused when OK is pressed.
 */
#include "ui/dialogs/TfrmInEventDlg.h"

#include "data/TdmInEvents.h"
#include "data/TdmMain.h"
#include "platform/TLanguageManager.h"
#include "ui/dialogs/Messages.h"
#include "ui/widgets/TFieldBinding.h"

#include <QGridLayout>
#include <QLabel>

#include <stdexcept>

TfrmInEventDlg* frmInEventDlg = nullptr;

namespace
{
// The constructor calls this both for the base and for m_InEvents, so a missing module throws
// before any part of the dialog is built.
TdmInEvents& InEvents()
{
    if (!dmInEvents)
        throw std::logic_error("the input-event data module does not exist");
    return *dmInEvents;
}

// These traits give the form name, the caption, the key field INID and the message key that
// reports a duplicate event.
const TEventDlgTraits InEventTraits{"frmInEventDlg", "Bemeneti esemény", "INID", "InEventIsNotUnique"};
} // namespace

TfrmInEventDlg::TfrmInEventDlg(TMainWindowModes* mainWindow, QWidget* parent)
    : TfrmEventDlgBase(InEventTraits, InEvents(), mainWindow, parent), m_InEvents(InEvents())
{
}

TfrmInEventDlg::~TfrmInEventDlg()
{
    if (frmInEventDlg == this)
        frmInEventDlg = nullptr;
}

void TfrmInEventDlg::CreateTrigger(QGridLayout* grid, int row)
{
    QWidget* parent = grid->parentWidget();
    dblcInid = NewLookup(parent, "dblcInid", "INID", &m_InEvents.mdIns, "ID", "CAPTION");
    grid->addWidget(NewBuddyLabel(dblcInid), row, 0);
    AddCaptions({{dblcInid, "Bemenet"}});
    grid->addWidget(dblcInid, row, 1);
    // An input the arm mode uses is named at once; the value stays, OK refuses it.
    connect(dblcInid, &TLookupCombo::KeyPicked, this, [this] {
        // m_InitPhase keeps the message quiet while the dialog is loading its row.
        if (!m_InitPhase && !SelectedInputAvailable())
            Messages::Show(this, mtError, LangText("NotAvailableInput"));
    });
}

TMemData& TfrmInEventDlg::QualifierList()
{
    return m_InEvents.mdInEventTypes;
}

// With 8 inputs and arm mode 3, inputs 7 and 8 are refused. With mode 1 or 2, only input 8 is
// refused. With mode 0 or 4, every input is allowed.
bool TfrmInEventDlg::InputAvailable(int input, int armMode, int inputs)
{
    if (armMode == 3 && input == inputs - 1)
        return false;
    return !(armMode >= 1 && armMode <= 3 && input == inputs);
}

bool TfrmInEventDlg::SelectedInputAvailable() const
{
    // The input is read from the current row's INID, the mode from the module property, and the
    // count from the connected module.
    return InputAvailable(RowValue("INID").toInt(), Property("ARM:CFG.MODE").toInt(), dmMain->ConnectedModuleInputs());
}

void TfrmInEventDlg::FillOwnValidationArray()
{
    TMemData& inputs = m_InEvents.mdIns;
    // Each input adds two entries, types "1" and "3", with InnerId -1. A closed input list adds
    // none.
    for (int row = 0; inputs.Active() && row < inputs.RecordCount(); ++row)
        for (const char* type : {"1", "3"})
            m_ValidationArray.append({-1, inputs.ViewText(row, inputs.FieldByName("ID").Index()), type, {}});
    const int inid = m_Table.FieldByName("INID").Index();
    const int ctype = m_Table.FieldByName("CTYPE").Index();
    // An entry's InnerId becomes the 1-based row holding the same input and type. An entry with no
    // such row keeps -1, and with duplicate rows the last one wins.
    for (int row = 0; row < m_Table.RecordCount(); ++row)
        for (TValidationRecord& entry : m_ValidationArray)
            if (entry.OutherId == m_Table.ViewText(row, inid) && entry.EventType == m_Table.ViewText(row, ctype))
                entry.InnerId = row + 1;
}

// This runs as the dialog's own check before saving, and it repeats the message KeyPicked showed,
// because the refused value stays in the field.
bool TfrmInEventDlg::CheckOwn()
{
    if (SelectedInputAvailable())
        return true;
    Messages::Show(this, mtError, LangText("NotAvailableInput"));
    return false;
}
