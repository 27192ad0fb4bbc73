/*
 * Manages the table's field definitions, name lookup, sort keys and listener re-enabling, plus
 * loading and saving its rows in binary form; the row work itself is handed to the cursor. Fields
 * are added only while the table is closed. Each field is indexed twice: by its exact name and by
 * its lower-case name. A load first parses the whole input into an image before any row is
 * touched. The row replacement then runs between BeginReset and EndReset, and the current row is
 * announced only after the reset ends.
 */
#include "platform/TMemData.h"

#include "platform/PrivateFile.h"
#include "platform/TMemDataBinary.h"

#include <algorithm>
#include <utility>

TMemData::TMemData(QString name) : m_Name(std::move(name)) {}

TMemData::~TMemData()
{
    // The destructor body runs before the members are destroyed, so the cursor and fields still
    // exist when the notifier is told.
    m_Notifier.Destroyed();
}

TMemField& TMemData::AddField(const QString& name, TFieldType type, int size, int tag)
{
    if (Active())
        throw EMemDataError(("Fields of " + m_Name + " can only be added while it is closed").toStdString());
    // Duplicates are checked on the lower-case key, so adding "price" after "Price" throws.
    if (name.isEmpty() || m_FieldIndex.contains(name.toLower()))
        throw EMemDataError(("Field name '" + name + "' is empty or used twice in " + m_Name).toStdString());
    // The index is taken before the push, so it equals the field's position in m_Fields.
    const int index = FieldCount();
    m_Fields.push_back(
        std::unique_ptr<TMemField>(new TMemField(this, name, type, std::max(0, size), tag, false, index)));
    m_FieldIndex.insert(name.toLower(), index);
    m_FieldIndexExact.insert(name, index);
    return *m_Fields.back();
}

TMemField& TMemData::AddCalculatedField(const QString& name, TFieldType type, int size)
{
    TMemField& field = AddField(name, type, size, 0);
    // AddField registers the field as stored; the flag and the index in m_CalcFields then mark it
    // as calculated.
    field.m_Calculated = true;
    m_CalcFields.push_back(field.m_Index);
    return field;
}

void TMemData::RemoveFields()
{
    if (Active())
        throw EMemDataError(("Fields of " + m_Name + " can only be removed while it is closed").toStdString());
    m_Fields.clear();
    m_FieldIndex.clear();
    m_FieldIndexExact.clear();
    m_CalcFields.clear();
    // Sort keys hold column indices, so they are cleared with the fields rather than left pointing
    // at fields that no longer exist.
    m_Cursor.SetSortKeys({});
    m_SortFields.clear();
}

TMemField* TMemData::FindField(const QString& name) const
{
    // Because AddField rejects names that differ only in case, an exact hit finds the same field
    // as the lower-case index would, without building a lower-case copy.
    const auto exact = m_FieldIndexExact.constFind(name);
    if (exact != m_FieldIndexExact.constEnd())
        return m_Fields[static_cast<size_t>(*exact)].get();
    const auto it = m_FieldIndex.constFind(name.toLower());
    return it == m_FieldIndex.constEnd() ? nullptr : m_Fields[static_cast<size_t>(*it)].get();
}

TMemField* TMemData::FindUtf8(QByteArrayView name) const
{
    // An ASCII name among a few fields is compared in place; anything else is looked up in the index.
    const bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return static_cast<uchar>(c) < 0x80; });
    // A non-ASCII name, or a table with more than 24 fields, goes through a QString and the hash.
    if (!ascii || m_Fields.size() > 24)
        return FindField(QString::fromUtf8(name));
    // ASCII bytes read as Latin-1 are the same characters, so names compare without conversion;
    // the exact pass runs before the case-insensitive one.
    const QLatin1StringView latin1(name.data(), name.size());
    for (const auto& field : m_Fields)
        if (field->m_Name == latin1)
            return field.get();
    for (const auto& field : m_Fields)
        if (field->m_Name.compare(latin1, Qt::CaseInsensitive) == 0)
            return field.get();
    return nullptr;
}

TMemField& TMemData::FieldByName(const QString& name) const
{
    if (TMemField* field = FindField(name))
        return *field;
    throw EMemDataError(("Field " + name + " not found in " + m_Name).toStdString());
}

void TMemData::NotifyHeaderChanged()
{
    m_Notifier.Each([](TMemDataListener* listener) { listener->MemDataHeaderChanged(); });
}

void TMemData::SetSortFields(const std::vector<TSortField>& fields)
{
    std::vector<std::pair<int, bool>> keys;
    // FieldByName throws on an unknown name before SetSortKeys runs, so the current sort is kept.
    for (const TSortField& sortField : fields)
        keys.emplace_back(FieldByName(sortField.name).m_Index, sortField.descending);
    m_Cursor.SetSortKeys(std::move(keys));
    m_SortFields = fields;
    if (Active())
        m_Cursor.ChangeView();
}

void TMemData::EnableControls()
{
    TMemDataNotifier::TMissed missed;
    // The changes collected in missed are passed on only when Enable returns true.
    if (m_Notifier.Enable(&missed))
        m_Cursor.TellMissed(missed);
}

// ---------------------------------------------------------------------------------------------
// Binary form

QByteArray TMemData::SaveToBinary()
{
    if (Active())
        CheckBrowseMode();
    return MemDataBinary::Write(*this, m_Cursor.Rows());
}

bool TMemData::LoadFromBinary(const QByteArray& data, QString* errorText)
{
    return LoadBinary(data, nullptr, errorText);
}

bool TMemData::LoadFromBinary(const QByteArray& data, const TInputLimits& limits, QString* errorText)
{
    return LoadBinary(data, &limits, errorText);
}

bool TMemData::LoadBinary(const QByteArray& data, const TInputLimits* limits, QString* errorText)
{
    MemDataBinary::TImage image;
    // On a read failure nothing in the table has changed.
    if (!MemDataBinary::Read(data, *this, limits, &image, errorText))
        return false;

    // The whole input is good: replace the rows.
    if (Active())
        CheckBrowseMode();
    m_Notifier.BeginReset();
    if (image.createFields)
    {
        // The table is closed and emptied first because AddField refuses to run on an active
        // table.
        m_Cursor.Reset(TDataSetState::Inactive);
        for (const MemDataBinary::TFieldDefinition& field : image.fields)
            AddField(field.name, field.type, field.size);
    }
    m_Cursor.Adopt(std::move(image.cells));
    m_Notifier.EndReset();
    // The current row is announced after EndReset, so listeners see it on the rebuilt rows.
    m_Cursor.NotifyCurrent();
    return true;
}

void TMemData::TakeRows(TMemRowStore&& rows)
{
    // A pending edit is posted (with its notices) before the views are told of the reset, and a
    // refusal ends the reset it began: the views never stay inside one.
    if (Active())
        CheckBrowseMode();
    m_Notifier.BeginReset();
    try
    {
        m_Cursor.TakeRows(std::move(rows));
    }
    catch (...)
    {
        m_Notifier.EndReset();
        throw;
    }
    m_Notifier.EndReset();
    m_Cursor.NotifyCurrent();
}

bool TMemData::SaveToBinaryFile(const QString& fileName, QString* errorText)
{
    return PrivateFile::Write(fileName, SaveToBinary(), errorText);
}

bool TMemData::LoadFromBinaryFile(const QString& fileName, QString* errorText, const TInputLimits& limits)
{
    QByteArray data;
    // The file's size is checked against MaxFileSize while reading, before any parse.
    if (!PrivateFile::Read(fileName, limits.MaxFileSize, &data, errorText))
        return false;
    QString error;
    if (LoadFromBinary(data, limits, &error))
        return true;
    if (errorText)
        *errorText = fileName + ": " + error;
    return false;
}
