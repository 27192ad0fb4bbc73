#pragma once

#include "ui/dialogs/TfrmBase.h"
#include "ui/widgets/TFieldValidators.h"

#include <QList>
#include <QString>
#include <QStringList>

class TMemData;

// The controls of the main window's pages as data: the groups, the layout items with their
// editors and the fields they are bound to, the grid views and their tables, and the validators
// and key filters of the editors. TfrmMain builds the pages from these tables and binds them.
namespace MainFields
{
enum class TFieldKind
{
    Text,     // a line edit
    Password, // a line edit showing bullets
    Number,   // a line edit for a number (a range validator corrects it)
    Lookup,   // a combo box over a look-up table, storing the key
    Combo,    // an editable combo box storing its text
    Check,    // a check box storing 1 or 0
    Label,    // a label (plain text), not bound
};

enum class TFieldSource
{
    None,             // not bound (yet)
    Settings,         // dmMain.mdSettings
    ModuleProperties, // dmMain.mdModuleProperties
    Table,            // the table named in TFieldDef::Table (a data module's one-row table)
};

// A group box and where it sits (a layout control or another group). Captions here are the
// built-in texts; the window shows them in the active language (MainCaptions).
struct TGroupDef
{
    QString Name;
    QString Parent;
    QString Caption;
};

// One layout item: the caption and the editor, placed into a group or layout control. The item
// is named "li" + the editor's name; a check box carries the item's caption itself.
struct TFieldDef
{
    QString Container;
    QString Control;
    QString Caption;
    TFieldKind Kind = TFieldKind::Text;
    TFieldSource Source = TFieldSource::None;
    QString Field = {};
    QString Lookup = {}; // look-up table (see LookupTable), with its key and caption fields
    QString LookupKey = {};
    QString LookupCaption = {};
    int Mode = -1;      // connection page: the connection mode showing the item (-1: every mode)
    QString Table = {}; // TFieldSource::Table: the table by its LookupTable name

    QString Item() const { return "li" + Control; }
};

// A grid view and the table it shows ("" while the table's data module is not there yet).
struct TGridDef
{
    QString View;
    QString Table;
};

// A grid column showing the caption of a look-up table's row in place of the key it stores.
struct TGridLookupDef
{
    QString View;
    QString Field;
    QString Lookup;
    QString LookupKey;
    QString LookupCaption;
};

enum class TValidatorKind
{
    CurrencyRange,
    YuxLfq,
    Lfq600,
    Lfq86400,
    Field, // a check of FieldValidators (TValidatorDef::Check) behind its mask
    None,
};

enum class TKeyFilterKind
{
    None,
    Number,
    Apostrophe,
};

// The validator and key filter of a set of editors, with the editors' range settings.
struct TValidatorDef
{
    QStringList Editors;
    TValidatorKind Validator;
    TKeyFilterKind KeyFilter;
    TEditorSettings Settings;
    FieldValidators::TKind Check = FieldValidators::TKind::HexIdentifier;
};

// The check of a channel's heartbeat period by its protocol: YUX counts in whole minutes up to
// 600 s, SIA IP reaches a day, every other protocol 600 s. The channels page gives the period the
// check, and the digits it takes as it is typed, of the protocol its channel holds.
struct TPeriodCheck
{
    QString Protocol; // empty: every other protocol
    TValidatorKind Validator;
    double Maximum;
};
const QList<TPeriodCheck>& PeriodChecks();
const TPeriodCheck& PeriodCheckOf(const QString& protocol);
// The validator definition of a heartbeat period editor under check.
TValidatorDef PeriodValidator(const QString& editor, const TPeriodCheck& check);

const QList<TGroupDef>& Groups();
const QList<TFieldDef>& Fields();
const QList<TGridDef>& Grids();
const QList<TGridLookupDef>& GridLookups();
const QList<TValidatorDef>& Validators();

// The definition of a control, a group, a grid, and the validator of an editor; nullptr when the
// tables have none.
const TFieldDef* FindField(const QString& control);
const TGroupDef* FindGroup(const QString& name);
const TGridDef* FindGrid(const QString& view);
const TValidatorDef* ValidatorOf(const QString& editor);

// The fields whose columns a look-up list's drop-down shows, in order, where it shows more than the
// caption it is picked by (the connection page's module and relay lists); empty for the others.
QStringList ListColumns(const QString& control);

// A table by name, "<data module>.<table>" (look-up tables, grid tables and the one-row tables
// editors are bound to); nullptr while that data module does not exist.
TMemData* LookupTable(const QString& name);
} // namespace MainFields
