#include "data/TTableWriter.h"

#include "connection/ModuleCommand.h"
#include "platform/TLanguageManager.h"
#include "platform/TRecordStatus.h"

#include <QHash>

namespace
{
const QString BackupSuffix = QStringLiteral(".BACKUP");
const QChar Etx = QChar(3);

// The filter off and the views quiet for the life of the object; afterwards the filter and the
// current row are as they were.
class TUnfilteredWalk
{
public:
    explicit TUnfilteredWalk(TMemData& memdata) : m_Table(memdata), m_Disabled(memdata)
    {
        m_Table.CheckBrowseMode();
        m_Filtered = m_Table.Filtered();
        if (!m_Table.IsEmpty())
            m_Bookmark = m_Table.GetBookmark();
        m_Table.SetFiltered(false);
    }
    ~TUnfilteredWalk()
    {
        try
        {
            m_Table.CheckBrowseMode();
            m_Table.SetFiltered(m_Filtered);
            if (m_Table.BookmarkValid(m_Bookmark))
                (void)m_Table.GotoBookmark(m_Bookmark);
        }
        catch (const std::exception&)
        {
            // The views still resume (m_Disabled); the cursor may have moved.
        }
    }
    TUnfilteredWalk(const TUnfilteredWalk&) = delete;
    TUnfilteredWalk& operator=(const TUnfilteredWalk&) = delete;

    // Switches the filter on at the end whatever it was (after a write the view rule applies).
    void FilterAfterwards() { m_Filtered = true; }

private:
    TMemData& m_Table;
    TControlsDisabled m_Disabled;
    bool m_Filtered = false;
    TBookmark m_Bookmark;
};

int State(const TMemData& memdata)
{
    const TMemField* status = memdata.FindField(StatusFieldName);
    return status ? status->AsInteger() : ssNone;
}

bool Live(int state)
{
    return state == ssNone || state == ssNew || state == ssModified;
}

QString ValueText(const TMemField& field)
{
    if (field.DataType() == TFieldType::Boolean)
        return field.AsBoolean() ? QStringLiteral("1") : QStringLiteral("0");
    return field.AsString();
}

// "<name=value>" for every field whose tag passes; false with the refused field when a value cannot
// be part of an item.
bool Items(const TMemData& memdata, bool keysToo, QString& items, TTableChanges& changes)
{
    for (int i = 0; i < memdata.FieldCount(); ++i)
    {
        const TMemField& field = memdata.Field(i);
        if (!(field.Tag() == 1 || (keysToo && field.Tag() > 1)))
            continue;
        const QString value = ValueText(field);
        if (!ModuleCommand::CheckCommandValue(value, ModuleCommand::TValueKind::TableValue, changes.Reason))
        {
            changes.RefusedField = field.FieldName();
            return false;
        }
        items += "<" + field.FieldName().toLower() + "=" + value + ">";
    }
    return true;
}

// The refusal of the current row: nothing of the table is sent, and the row is named for the message.
TTableChanges Refusal(TTableChanges changes, const TMemData& memdata, const TMemField& key, int shownRow)
{
    changes.Refused = true;
    QString reason;
    const QString keyValue = key.AsString();
    if (!keyValue.isEmpty() &&
        ModuleCommand::CheckCommandValue(keyValue, ModuleCommand::TValueKind::TableValue, reason))
        changes.RefusedKey = keyValue;
    changes.RefusedRow = State(memdata) == ssDeleted ? 0 : shownRow;
    changes.Lines.clear();
    changes.Rows.clear();
    return changes;
}
} // namespace

QString TableWriter::RefusedRowText(const TTableChanges& changes)
{
    if (!changes.RefusedKey.isEmpty())
        return QString::fromUtf8("„") + changes.RefusedKey + QString::fromUtf8("”");
    if (changes.RefusedRow > 0)
        return QString::number(changes.RefusedRow) + ".";
    return LangText("TableDeletedRow");
}

QString TableWriter::KeyName(const QString& keyField)
{
    QString name = keyField;
    if (const qsizetype at = name.indexOf(BackupSuffix, 0, Qt::CaseInsensitive); at >= 0)
        name.truncate(at);
    return name.toLower();
}

TTableChanges TableWriter::Build(TMemData& memdata, const QString& keyField, TWriteMode mode, bool import)
{
    TTableChanges changes;
    if (!memdata.Active())
        return changes;
    TUnfilteredWalk walk(memdata);
    const TMemField& key = memdata.FieldByName(keyField);
    const QString keyName = KeyName(keyField);

    // How many rows the module will hold after this write under each key, and how many of them it
    // holds already (its rows as read, changed or not; none after the import's reset).
    QHash<QString, int> liveKeys;
    QHash<QString, int> heldKeys;
    for (memdata.First(); !memdata.Eof(); memdata.Next())
    {
        const int state = State(memdata);
        if (Live(state))
            ++liveKeys[key.AsString()];
        if (!import && (state == ssNone || state == ssModified))
            ++heldKeys[key.AsString()];
    }
    // The rows added by the lines so far, under each key: a deletion runs after them.
    QHash<QString, int> addedKeys;

    int shownRow = 0;
    for (memdata.First(); !memdata.Eof(); memdata.Next())
    {
        int state = State(memdata);
        if (state != ssDeleted)
            ++shownRow;
        if (import)
            state = state == ssNone || state == ssModified ? ssNew : state == ssDeleted ? ssNone : state;
        const bool add = state == ssNew && (mode == wmAll || mode == wmNew || mode == wnNewAndMod);
        const bool modify = state == ssModified && (mode == wmAll || mode == wmModify || mode == wnNewAndMod);
        const bool remove = state == ssDeleted && (mode == wmAll || mode == wmDelete);
        if (!add && !modify && !remove)
            continue;

        QString line;
        const QString keyValue = key.AsString();
        if (add)
        {
            // Another row of the key, new or the module's, would make both unchangeable.
            if (liveKeys.value(keyValue) > 1)
            {
                changes.RefusedField = keyField;
                changes.KeyRefused = true;
                changes.Reason = QStringLiteral("the key names more than one row");
                return Refusal(changes, memdata, key, shownRow);
            }
            QString items;
            if (!Items(memdata, true, items, changes))
                return Refusal(changes, memdata, key, shownRow);
            line = "ADD" + QString(Etx) + items;
            ++addedKeys[keyValue];
        }
        else
        {
            // The module changes every row of the key: a modification must name its row alone among
            // those the module holds or will hold, a deletion among those it holds when it runs (a
            // new row added after it does not count).
            const int others =
                modify ? liveKeys.value(keyValue) - 1 : heldKeys.value(keyValue) + addedKeys.value(keyValue);
            if (keyValue.isEmpty() || others > 0)
            {
                changes.RefusedField = keyField;
                changes.KeyRefused = true;
                changes.Reason = keyValue.isEmpty() ? QStringLiteral("the key is empty")
                                                    : QStringLiteral("the key names more than one row");
                return Refusal(changes, memdata, key, shownRow);
            }
            if (!ModuleCommand::CheckCommandValue(keyValue, ModuleCommand::TValueKind::TableValue, changes.Reason))
            {
                changes.RefusedField = keyField;
                return Refusal(changes, memdata, key, shownRow);
            }
            line = (modify ? "MOD" : "DEL") + QString(Etx) + "<" + keyName + "=" + keyValue + ">";
            if (modify)
            {
                QString items;
                if (!Items(memdata, false, items, changes))
                    return Refusal(changes, memdata, key, shownRow);
                line += Etx + items;
            }
        }
        changes.Lines.append(line);
        changes.Rows.push_back(memdata.GetBookmark());
    }
    return changes;
}

void TableWriter::MarkDone(TMemData& memdata, const std::vector<TBookmark>& rows, const QString& keyField)
{
    if (!memdata.Active())
        return;
    TUnfilteredWalk walk(memdata);
    walk.FilterAfterwards();
    TMemField* status = memdata.FindField(StatusFieldName);
    TMemField* backup = nullptr;
    TMemField* current = nullptr;
    if (const qsizetype at = keyField.indexOf(BackupSuffix, 0, Qt::CaseInsensitive); at >= 0)
    {
        backup = memdata.FindField(keyField);
        current = memdata.FindField(keyField.left(at));
    }
    for (const TBookmark& row : rows)
    {
        if (!memdata.BookmarkValid(row) || !memdata.GotoBookmark(row))
            continue;
        const int state = status ? status->AsInteger() : ssNone;
        if (state == ssDeleted)
        {
            memdata.Delete();
            continue;
        }
        memdata.Edit();
        if (status && (state == ssNew || state == ssModified))
            status->SetAsInteger(ssNone);
        if (backup && current)
            backup->SetValue(current->Value());
        memdata.Post();
    }
}

void TableWriter::DropDeleted(TMemData& memdata)
{
    if (!memdata.Active() || !memdata.FindField(StatusFieldName))
        return;
    TUnfilteredWalk walk(memdata);
    walk.FilterAfterwards();
    memdata.First();
    while (!memdata.Eof())
    {
        if (State(memdata) == ssDeleted)
            memdata.Delete();
        else
            memdata.Next();
    }
}
