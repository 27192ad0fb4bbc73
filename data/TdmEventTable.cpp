// The event tables' shared shape: fields, relay-program sync, editing, recipient columns, text form.
#include "data/TdmEventTable.h"

#include "data/RowState.h"
#include "data/TdmMain.h"

#include "platform/TDBHelper.h"
#include "platform/TLanguageManager.h"

#include <QRegularExpression>

#include <algorithm>
#include <stdexcept>

// The previous importing state is saved and restored rather than cleared. Example: when holds
// nest, the inner one restores true, so the outer import goes on.
TImportingHold::TImportingHold(TdmMain& main) : m_Main(main), m_Was(main.Importing())
{
    m_Main.SetImporting(true);
}

TImportingHold::~TImportingHold()
{
    m_Main.SetImporting(m_Was);
}

namespace RelayProgram
{
namespace
{
// word is what the display column shows. program is what RP1 or RP2 receives when that word is
// picked.
struct TMode
{
    const char* word;
    const char* program;
    bool prefix; // a program beginning with the word shows it
};
// The first entry that matches wins. Example: "mono, 3000" begins with "mono" and shows "mono".
// "on" and "off" must match exactly, so "on " with a trailing space shows an empty word.
const TMode Modes[] = {
    {"on", "on", false},
    {"off", "off", false},
    {"mono", "mono, 1500", true},
    {"switch", "switch", true},
    {"pulse", "pulse, 10 100 1 5", true},
};
} // namespace

QString ModeWord(const QString& program)
{
    for (const TMode& mode : Modes)
        if (mode.prefix ? program.startsWith(QLatin1String(mode.word)) : program == QLatin1String(mode.word))
            return QString::fromLatin1(mode.word);
    return QString();
}

// Gives the default program of a word. An empty or unknown word gives an empty program, so
// clearing the display word clears the program.
QString ProgramOf(const QString& modeWord)
{
    for (const TMode& mode : Modes)
        if (modeWord == QLatin1String(mode.word))
            return QString::fromLatin1(mode.program);
    return QString();
}
} // namespace RelayProgram

namespace
{
// The fields every event table has, with their shape.
const TdmEventTable::TField* SharedField(const QString& name)
{
    // The list is built once, on the first call, and the pointers returned into it stay valid. By
    // the table writer's rules, tag 1 fields go into both "ADD" and "MOD" lines, tag 2 (UID) only
    // into "ADD" lines, and tag 0 fields are never sent.
    static const QList<TdmEventTable::TField> fields = [] {
        using F = TdmEventTable::TField;
        QList<F> list = {
            {"STATUS", TFieldType::Integer, 0, 0},
            {"INID", TFieldType::Integer, 0, 1, "ColumnInput", "Bemenet"},
            {"NAME", TFieldType::String, 31, 1, "ColumnName", "Név"},
            {"CCODE", TFieldType::String, 4, 1, "ColumnCidCode", "Kód"},
            {"CTYPE", TFieldType::String, 4, 1, "ColumnCidType", "Típus"},
            {"CPART", TFieldType::String, 4, 1, "ColumnCidPartition", "Partíció"},
            {"CZONE", TFieldType::String, 4, 1, "ColumnCidZone", "Zóna"},
            {"SNAME", TFieldType::String, 20, 1, "ColumnShema", "Értesítési sablon"},
            {"MSG", TFieldType::String, 45, 1, "ColumnMessage", "Üzenet"},
            {"RP1", TFieldType::String, 100, 1},
            {"RP1.DISPLAY", TFieldType::String, 10, 0, "ColumnRelay1Mode", "1. Relé működés"},
            {"UID", TFieldType::String, 11, 2},
            {"CAM", TFieldType::String, 5, 1, "ColumnCamera", "Kamera"},
            {"RP2", TFieldType::String, 100, 1},
            // Its caption names output 2 by the module's input count (the main data module sets it).
            {"RP2.DISPLAY", TFieldType::String, 50, 0},
            {"VI", TFieldType::Integer, 0, 1, "ColumnVoice", "Hang"},
        };
        // The recipient columns take the recipients' names (the main data module sets them).
        for (const auto& [prefix, count] : {std::pair<const char*, int>{"S", 10}, {"T", 10}, {"E", 4}, {"P", 4}})
            for (int n = 1; n <= count; ++n)
                list.append({prefix + QString::number(n), TFieldType::Integer, 0, 1});
        return list;
    }();
    for (const TdmEventTable::TField& field : fields)
        if (field.Name == name)
            return &field;
    return nullptr;
}

bool IsRecipientColumn(const QString& name)
{
    // Matches S1–S10, T1–T10, E1–E4 and P1–P4 exactly. "S11", "E5" and "s1" do not match.
    static const QRegularExpression pattern(R"(^(?:[ST](?:[1-9]|10)|[EP][1-4])$)");
    return pattern.match(name).hasMatch();
}
} // namespace

// Only stores its arguments; registration with main waits for Start.
TdmEventTable::TdmEventTable(TdmMain& main, TdmShemas* shemas, const QString& name, TMemData& table, TBinding binding)
    : TdmBase(name), TDeviceTable(main, table, std::move(binding)), m_Table(table), m_Shemas(shemas)
{
}

TdmEventTable::~TdmEventTable()
{
    // If Start never ran, there is nothing to undo.
    if (!m_Started)
        return;
    Main().RemoveDeviceTableModule(this);
    Main().RemoveEditionLink(this);
    Main().UnregisterRecipientTable(this);
    Main().RegisterTableStage(Binding().Table, {});
    if (m_Shemas)
        m_Shemas->RemoveUseLink(this);
}

void TdmEventTable::DeclareFields(const QString& order, const QList<TField>& own)
{
    // Order tokens are split at spaces. A token such as "S1-3" expands to S1, S2 and S3. A range
    // whose start is above its end adds nothing.
    static const QRegularExpression range(R"(^([A-Z]+)(\d+)-(\d+)$)");
    QStringList names;
    for (const QString& token : order.split(' ', Qt::SkipEmptyParts))
    {
        const QRegularExpressionMatch m = range.match(token);
        if (!m.hasMatch())
        {
            names << token;
            continue;
        }
        for (int n = m.captured(2).toInt(); n <= m.captured(3).toInt(); ++n)
            names << m.captured(1) + QString::number(n);
    }
    for (const QString& name : names)
    {
        // A table's own field replaces the shared field of the same name. A name found in neither
        // throws, and the table is left half declared.
        const auto mine = std::find_if(own.begin(), own.end(), [&](const TField& f) { return f.Name == name; });
        const TField* field = mine != own.end() ? &*mine : SharedField(name);
        if (!field)
            throw std::logic_error(("Event table " + m_Table.Name() + ": unknown field " + name).toStdString());
        m_Table.AddField(field->Name, field->Type, field->Size, field->Tag);
        if (!field->Caption.isEmpty())
            m_Captions.append({field->Name, field->Caption, field->CaptionText});
    }
    // The order must name RP1, RP2 and both display fields, since all four are looked up right
    // after. StoreLine uses the kept pointers.
    m_Programs[0] = &m_Table.FieldByName("RP1");
    m_Programs[1] = &m_Table.FieldByName("RP2");
    m_ModeWords[0] = &m_Table.FieldByName("RP1.DISPLAY");
    m_ModeWords[1] = &m_Table.FieldByName("RP2.DISPLAY");
    m_Table.FieldByName("RP1").OnChange = [this](TMemField& f) { OnProgramChange(f, "RP1.DISPLAY"); };
    m_Table.FieldByName("RP1.DISPLAY").OnChange = [this](TMemField& f) { OnModeWordChange(f, "RP1"); };
    m_Table.FieldByName("RP2").OnChange = [this](TMemField& f) { OnProgramChange(f, "RP2.DISPLAY"); };
    m_Table.FieldByName("RP2.DISPLAY").OnChange = [this](TMemField& f) { OnModeWordChange(f, "RP2"); };
    // Defaults are set with the views off, so they see one finished new row.
    m_Table.OnNewRecord = [this](TMemData& t) {
        TViewsOff off(t);
        TDBHelper::InitFieldsOnNewRecord(t);
        NewRecordDefaults(t);
    };
}

void TdmEventTable::Start()
{
    m_Started = true; // from here the destructor undoes every registration (each undo is harmless alone)
    // Computed once, after DeclareFields and with the binding known. Start must therefore follow
    // DeclareFields.
    m_LineFillsRow = LineFillsRow();
    RegisterStages();
    Init();
    Localize();
    Main().AddDeviceTableModule(this);
    Main().AddEditionLink(this);
    Main().RegisterRecipientTable(this, TRecipientTableKind::Events);
    if (m_Shemas)
        m_Shemas->AddUseLink(this);
}

void TdmEventTable::Localize()
{
    FieldCaptions::Apply(m_Table, m_Captions);
    LocalizeLookups();
}

bool TdmEventTable::Importing()
{
    return Main().Importing();
}

QStringList TdmEventTable::ReplyFields(QStringList head)
{
    // The reply's column order comes after the caller's head: 5 code and template columns, 28
    // recipient columns (S1–S10, T1–T10, E1–E4, P1–P4), then VI, MSG, RP1, RP2 and CAM. That makes
    // 38 columns beyond head.
    head << "CCODE"
         << "CTYPE"
         << "CPART"
         << "CZONE"
         << "SNAME";
    for (const auto& [prefix, count] : {std::pair<const char*, int>{"S", 10}, {"T", 10}, {"E", 4}, {"P", 4}})
        for (int n = 1; n <= count; ++n)
            head << prefix + QString::number(n);
    head << "VI"
         << "MSG"
         << "RP1"
         << "RP2"
         << "CAM";
    return head;
}

QString TdmEventTable::NewUid()
{
    return TDBHelper::GetNewGuidAsIdentifier();
}

void TdmEventTable::FillEventTypes(TMemData& types)
{
    // The table is emptied first, so repeated calls (on each language change) give exactly the two
    // rows, "1" and "3", with their captions in the current language.
    TViewsOff off(types);
    types.Close();
    types.Open();
    for (const auto& [id, text] : {std::pair<const char*, const char*>{"1", "Alarm"}, {"3", "Recovery"}})
    {
        types.Append();
        types.FieldByName("ID").SetAsString(id);
        types.FieldByName("CAPTION").SetAsString(LangText(text));
        types.Post();
    }
    types.First();
}

// ---------------------------------------------------------------------------------------------
// Relay-program sync

void TdmEventTable::OnProgramChange(TMemField& field, const QString& display)
{
    // While importing, programs and display words stay as loaded. The flag stops the two handlers
    // from bouncing. Example: the user enters RP1 "mono, 3000", and RP1.DISPLAY becomes "mono".
    // Without the flag, the word handler would write "mono, 1500" back over RP1.
    if (Importing() || m_OnRP1Change)
        return;
    m_OnRP1Change = true;
    m_Table.FieldByName(display).SetAsString(RelayProgram::ModeWord(field.AsString()));
    m_OnRP1Change = false;
}

void TdmEventTable::OnModeWordChange(TMemField& field, const QString& program)
{
    // Picking a word writes its default program. Example: "pulse" sets "pulse, 10 100 1 5".
    if (Importing() || m_OnRP1Change)
        return;
    m_OnRP1Change = true;
    m_Table.FieldByName(program).SetAsString(RelayProgram::ProgramOf(field.AsString()));
    m_OnRP1Change = false;
}

// ---------------------------------------------------------------------------------------------
// Reading and editing

bool TdmEventTable::LineFillsRow() const
{
    const QStringList& pieces = Binding().Fields;
    // The line can fill a row only when the binding demands as many values as it has fields. Every
    // stored field other than STATUS and the display words must also be one of those fields.
    // Example: 3 fields with MinValues 2 gives false.
    if (Binding().MinValues < pieces.size())
        return false;
    for (int i = 0; i < m_Table.FieldCount(); ++i)
    {
        const QString& name = m_Table.Field(i).FieldName();
        if (!m_Table.Field(i).Calculated() && !pieces.contains(name) && name != StatusFieldName &&
            name != QLatin1String("RP1.DISPLAY") && name != QLatin1String("RP2.DISPLAY"))
            return false;
    }
    return true;
}

void TdmEventTable::StoreLine(const QStringList& values)
{
    // Where the line sets every field, each change rule sets fields that come later in the same line
    // (the codes from INID or ETYPE) or the mode words: the new-row defaults and the rules' work would
    // all be overwritten. So the row starts empty, takes the pieces without the rules, and the mode
    // words are set once from the programs, as the program rules leave them.
    const bool rules = !m_LineFillsRow;
    // When the line fills the row, values are set quietly, so no change handler runs.
    const auto set = [rules](TMemField& field, const QVariant& value) {
        if (rules)
            field.SetValue(value);
        else
            field.SetValueQuietly(value);
    };
    // Append runs the new-row defaults; AppendBlank starts the row empty.
    if (rules)
        m_Table.Append();
    else
        m_Table.AppendBlank();
    const QStringList& fields = Binding().Fields;
    for (qsizetype n = 0; n < values.size() && n < fields.size(); ++n)
    {
        TMemField* field = LineField(n);
        // A piece with no field is skipped, and pieces beyond the binding's fields are ignored.
        if (!field)
            continue;
        // A blank integer piece becomes null rather than going through PieceValue.
        if (field->DataType() == TFieldType::Integer && values[n].trimmed().isEmpty())
            set(*field, QVariant());
        else
            set(*field, PieceValue(*field, values[n]));
    }
    // The display words are set once from the stored programs, unless importing, where the loaded
    // values stand.
    if (!rules && !Importing())
        for (int i = 0; i < 2; ++i)
            m_ModeWords[i]->SetValueQuietly(RelayProgram::ModeWord(m_Programs[i]->AsString()));
    set(StatusField() ? *StatusField() : m_Table.FieldByName(StatusFieldName), int(ssNone));
    m_Table.Post();
}

void TdmEventTable::InitTable()
{
    TViewsOff off(m_Table);
    m_Table.Close();
    m_Table.Open();
    RowState::UseViewRule(m_Table);
}

void TdmEventTable::AppendEvent()
{
    m_Table.CheckBrowseMode();
    m_Names.Init(m_Table, "NAME");
    m_Table.Append();
}

bool TdmEventTable::CloneEvent()
{
    if (!m_Table.Active() || m_Table.IsEmpty())
        return false;
    m_Table.CheckBrowseMode();
    m_Names.Init(m_Table, "NAME");
    // During a clone, the copied programs and display words are taken as they are, not recomputed.
    // Both flags are reset before an exception goes on.
    m_OnRP1Change = true;
    m_Cloning = true;
    try
    {
        TDBHelper::CloneRecord(m_Table);
    }
    catch (...)
    {
        m_OnRP1Change = false;
        m_Cloning = false;
        throw;
    }
    m_OnRP1Change = false;
    m_Cloning = false;
    return true;
}

bool TdmEventTable::ModifyEvent()
{
    if (!m_Table.Active() || m_Table.IsEmpty())
        return false;
    m_Table.CheckBrowseMode();
    m_Names.Init(m_Table, "NAME");
    m_Table.Edit();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Recipient columns and lookups

void TdmEventTable::ClearField(const QString& column)
{
    // Only recipient columns are cleared; a closed table or a column the table lacks does nothing.
    if (!IsRecipientColumn(column) || !m_Table.Active() || !m_Table.FindField(column))
        return;
    m_Table.CheckBrowseMode();
    if (m_Table.IsEmpty())
        return;
    TViewsOff off(m_Table);
    const TBookmark at = m_Table.GetBookmark();
    TMemField& field = m_Table.FieldByName(column);
    TMemField& status = m_Table.FieldByName(StatusFieldName);
    for (m_Table.First(); !m_Table.Eof(); m_Table.Next())
    {
        // Rows with 0 or null keep their value. A changed row read from the module (STATUS 0)
        // becomes 2, so the writer sends a "MOD" line; a row with any other status keeps it.
        // Example: S3 = 5 with STATUS 0 becomes S3 null, STATUS 2.
        if (field.AsInteger() == 0)
            continue;
        m_Table.Edit();
        field.Clear();
        if (status.AsInteger() == ssNone)
            status.SetAsInteger(ssModified);
        m_Table.Post();
    }
    // The cursor goes back to the row it was on before the walk.
    m_Table.GotoBookmark(at);
}

void TdmEventTable::SetColumnLabel(const QString& column, const QString& label)
{
    // A column the table lacks is ignored.
    if (TMemField* field = m_Table.FindField(column))
        field->SetDisplayLabel(label);
}

void TdmEventTable::SetOutputModeCaption(const QString& caption)
{
    m_Table.FieldByName("RP2.DISPLAY").SetDisplayLabel(caption);
}

// Walks the rows the table yields with its filter as it is. The walk stops at the first match and
// returns to the row it started from; a closed or empty table gives false.
bool TdmEventTable::AnyShownRow(const std::function<bool(TMemData&)>& match)
{
    if (!m_Table.Active())
        return false;
    m_Table.CheckBrowseMode();
    if (m_Table.IsEmpty())
        return false;
    TViewsOff off(m_Table);
    const TBookmark at = m_Table.GetBookmark();
    bool found = false;
    for (m_Table.First(); !m_Table.Eof() && !found; m_Table.Next())
        found = match(m_Table);
    m_Table.GotoBookmark(at);
    return found;
}

bool TdmEventTable::IsUsedShema(const QString& shemaName)
{
    // The match on the template name is exact and case-sensitive.
    return AnyShownRow([&](TMemData& t) { return t.FieldByName("SNAME").AsString() == shemaName; });
}

// ---------------------------------------------------------------------------------------------
// Text form

QByteArray TdmEventTable::SaveToText()
{
    // Any pending edit is ended before the rows are saved.
    m_Table.CheckBrowseMode();
    return TDBHelper::SaveMemdataToBytes(m_Table);
}

bool TdmEventTable::LoadFromText(const QByteArray& text, QString* errorText)
{
    // The importing hold keeps the relay-program handlers from rewriting the loaded values, and it
    // is lifted on return. A closed table is opened first, so the loader gets an open table.
    TImportingHold importing(Main());
    TViewsOff off(m_Table);
    if (!m_Table.Active())
        InitTable();
    return TDBHelper::LoadMemdataFromBytes(m_Table, text, QString(), errorText);
}

bool TdmEventTable::LoadFromFile(const QString& fileName, QString* errorText)
{
    TImportingHold importing(Main());
    TViewsOff off(m_Table);
    if (!m_Table.Active())
        InitTable();
    return TDBHelper::LoadMemdataFromFile(m_Table, fileName, QString(), errorText);
}
