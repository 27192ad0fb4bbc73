/*
 * Builds the SMS-command editor on the shared event-dialog base. The base gets this dialog's
 * traits and the SMS-command data module; this class adds the command field, a group holding the
 * action lookup, the qualifier list and the uniqueness check. FillOwnValidationArray snapshots
 * each record into m_ValidationArray, and IsUniqueEvent later compares the edited row's command
 * against that snapshot.
 */
#include "ui/dialogs/TfrmUevCfgDlg.h"

#include "data/TdmMain.h"
#include "data/TdmUevCfg.h"
#include "ui/widgets/TFieldBinding.h"
#include "ui/widgets/TTextRules.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

#include <stdexcept>

TfrmUevCfgDlg* frmUevCfgDlg = nullptr;

namespace
{
// Throws std::logic_error when dmUevCfg is null. A dialog built before the data module exists
// therefore fails in its constructor rather than dereferencing a null pointer.
TdmUevCfg& UevCfg()
{
    if (!dmUevCfg)
        throw std::logic_error("the SMS-command data module does not exist");
    return *dmUevCfg;
}

const TEventDlgTraits UevCfgTraits{"frmUevCfgDlg", "SMS parancs", "CMD", "UevCfgIsNotUnique"};
} // namespace

// UevCfg() is called twice, once for the base and once for m_UevCfg, and both calls return the
// same module. When there is none, the first call throws before the base is built.
TfrmUevCfgDlg::TfrmUevCfgDlg(TMainWindowModes* mainWindow, QWidget* parent)
    : TfrmEventDlgBase(UevCfgTraits, UevCfg(), mainWindow, parent), m_UevCfg(UevCfg())
{
}

TfrmUevCfgDlg::~TfrmUevCfgDlg()
{
    // Clears the global only when it points at this instance, so destroying any other instance
    // leaves it untouched.
    if (frmUevCfgDlg == this)
        frmUevCfgDlg = nullptr;
}

void TfrmUevCfgDlg::CreateTrigger(QGridLayout* grid, int row)
{
    QWidget* parent = grid->parentWidget();
    QLineEdit* command = NewLineEdit(parent, "dbmeCommand", "CMD");
    // The name's rule, and no white space: the module reads the command up to the first blank.
    QString pattern = TextRules::TextPattern(TReservedSet::Name).pattern();
    // Puts \s right after the opening of the negated class, so white space joins the refused
    // characters; for example ^[^X becomes ^[^\sX. A pattern that does not start with ^[^ is left
    // unchanged.
    pattern.replace("^[^", "^[^\\s");
    command->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), command));
    SetKeyFilter(command, &TfrmBase::FilterApostropheKey);
    grid->addWidget(NewBuddyLabel(command), row, 0);
    AddCaptions({{command, "Parancs"}});
    grid->addWidget(command, row, 1);
}

void TfrmUevCfgDlg::CreateOwnGroups(QLayout* data)
{
    auto* group = new QGroupBox(lgDialogData);
    group->setObjectName("lgIncomingCal");
    auto* grid = new QGridLayout(group);
    TLookupCombo* ecm = NewLookup(group, "dblcEcm", "ECM", &dmMain->mdEcmTypes, "ID", "CAPTION");
    grid->addWidget(NewBuddyLabel(ecm), 0, 0);
    AddCaptions({
        {group, "Egyéb"},
        {ecm, "Művelet", TCaptionRole::Text, "EventDlg.dblcEcm.Caption"},
    });
    grid->addWidget(ecm, 0, 1);
    data->addWidget(group);
}

TMemData& TfrmUevCfgDlg::QualifierList()
{
    return m_UevCfg.mdEventTypes;
}

void TfrmUevCfgDlg::FillOwnValidationArray()
{
    const int cmd = m_Table.FieldByName("CMD").Index();
    const int ctype = m_Table.FieldByName("CTYPE").Index();
    // Appends one entry per record, numbered row + 1, with the command and type as displayed;
    // three records give entries 1, 2 and 3.
    for (int row = 0; row < m_Table.RecordCount(); ++row)
        m_ValidationArray.append({row + 1, m_Table.ViewText(row, cmd), m_Table.ViewText(row, ctype), {}});
}

bool TfrmUevCfgDlg::IsUniqueEvent() const
{
    // The current record number excludes the row's own entry, so keeping an unchanged command is
    // not a duplicate. The text comparison is exact and case-sensitive.
    const int recNo = m_Table.RecNo();
    const QString command = RowValue("CMD");
    for (const TValidationRecord& entry : m_ValidationArray)
        if (entry.OutherId == command && entry.InnerId != recNo)
            return false;
    return true;
}
