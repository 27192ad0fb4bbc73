/*
 * Turns an in-memory table's stored fields and rows into a little-endian byte form, and reads that
 * form back into a TImage the table can take. Write lists the non-calculated fields. Then, for
 * each row in the row store's order, it writes a null flag byte and, when the value is present,
 * the value in a fixed layout per type. Read walks the same layout through TBinaryReader, which
 * refuses any read past the end. It checks counts against the bytes left and against optional
 * limits, maps each file field to a table field by name, and fills the image only after the whole
 * input has been read and found good.
 */
#include "platform/TMemDataBinary.h"

#include "platform/TMemData.h"
#include "platform/TMemRowStore.h"

#include <QSet>
#include <QStringDecoder>
#include <QtEndian>

#include <cstring>
#include <limits>

namespace
{
// Every file starts with these four bytes; Read refuses input that does not.
constexpr char BinaryMagic[4] = {'K', 'M', 'D', 'T'};
// Read accepts only this exact number, so any change to the layout needs a new value here.
constexpr quint16 BinaryVersion = 1;

// Appends exactly sizeof(T) bytes, lowest first, whatever the machine's byte order: one byte for
// quint8, eight for qint64.
template <class T> void PutLE(QByteArray& out, T value)
{
    char bytes[sizeof(T)];
    qToLittleEndian(value, bytes);
    out.append(bytes, sizeof(T));
}

// The length counts UTF-8 bytes, not characters: a text of 'a' and 'é' gives a length of 3 (1 + 2
// bytes).
void PutText(QByteArray& out, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    PutLE<quint32>(out, static_cast<quint32>(utf8.size()));
    out.append(utf8);
}

// Reads the binary form without ever reading past its end.
class TBinaryReader
{
public:
    // Holds a reference, so the array must outlive the reader; Read's own data parameter does.
    explicit TBinaryReader(const QByteArray& data) : m_Data(data) {}

    // m_Pos only advances after a successful size check, so it never passes the end and this never
    // goes negative.
    qint64 Remaining() const { return m_Data.size() - m_Pos; }
    bool AtEnd() const { return m_Pos == m_Data.size(); }

    // On a failed check neither *value nor the position changes. Example: with 3 bytes left,
    // getting a quint32 returns false.
    template <class T> bool Get(T* value)
    {
        if (Remaining() < static_cast<qint64>(sizeof(T)))
            return false;
        *value = qFromLittleEndian<T>(m_Data.constData() + m_Pos);
        m_Pos += sizeof(T);
        return true;
    }

    bool GetBytes(qint64 size, QByteArray* bytes)
    {
        // A negative size, or one longer than what is left, is refused before mid copies anything.
        if (size < 0 || Remaining() < size)
            return false;
        *bytes = m_Data.mid(m_Pos, size);
        m_Pos += size;
        return true;
    }

    // UTF-8 text with a 32-bit length; false when cut short or not UTF-8.
    bool GetText(QString* text, qint64 lengthBytes = 4)
    {
        // A lengthBytes of 2 reads a 16-bit length (the field names in the header); any other
        // value reads 32 bits (the text values).
        quint32 length = 0;
        if (lengthBytes == 2)
        {
            quint16 shortLength = 0;
            if (!Get(&shortLength))
                return false;
            length = shortLength;
        }
        else if (!Get(&length))
            return false;
        QByteArray utf8;
        if (!GetBytes(length, &utf8))
            return false;
        // Stateless decoding checks each text on its own. Invalid UTF-8 sets hasError and the call
        // reports false, though *text has already been replaced.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        *text = decoder(utf8);
        return !decoder.hasError();
    }

private:
    const QByteArray& m_Data;
    qint64 m_Pos = 0;
};

// Lets every failure be a single return statement; errorText may be null when the caller only
// wants the outcome.
bool Refuse(QString* errorText, const QString& text)
{
    if (errorText)
        *errorText = text;
    return false;
}
} // namespace

QByteArray MemDataBinary::Write(const TMemData& table, const TMemRowStore& rows)
{
    // Calculated fields are left out of both the header and the rows, so reading back never brings
    // values for them.
    std::vector<const TMemField*> stored;
    for (int index = 0; index < table.FieldCount(); ++index)
        if (!table.Field(index).Calculated())
            stored.push_back(&table.Field(index));
    QByteArray out;
    out.append(BinaryMagic, sizeof(BinaryMagic));
    PutLE<quint16>(out, BinaryVersion);
    // Counts only the stored fields, which is the count Read expects before the definitions.
    PutLE<quint32>(out, static_cast<quint32>(stored.size()));
    for (const TMemField* field : stored)
    {
        const QByteArray name = field->FieldName().toUtf8();
        // Names carry a 16-bit byte length, matching the GetText call with 2 in Read.
        PutLE<quint16>(out, static_cast<quint16>(name.size()));
        out.append(name);
        PutLE<quint8>(out, static_cast<quint8>(field->DataType()));
        // Read refuses any size above the qint32 maximum.
        PutLE<quint32>(out, static_cast<quint32>(field->Size()));
    }
    PutLE<quint32>(out, static_cast<quint32>(rows.Order().size()));
    for (const int row : rows.Order())
        for (const TMemField* field : stored)
        {
            const QVariant value = rows.Value(row, field->Index());
            // A present value is the flag 1 followed by its payload; a null is the flag 0 alone,
            // so a row of three null fields takes three bytes.
            PutLE<quint8>(out, value.isValid() ? 1 : 0);
            if (!value.isValid())
                continue;
            switch (field->DataType())
            {
            case TFieldType::Integer:
                PutLE<qint32>(out, value.toInt());
                break;
            case TFieldType::String:
                PutText(out, value.toString());
                break;
            case TFieldType::Boolean:
                PutLE<quint8>(out, value.toBool() ? 1 : 0);
                break;
            case TFieldType::Float: {
                const double number = value.toDouble();
                quint64 bits = 0;
                // The double's bits are copied unchanged, so every value, NaN and infinities
                // included, reads back exactly.
                std::memcpy(&bits, &number, sizeof(bits));
                PutLE<quint64>(out, bits);
                break;
            }
            case TFieldType::DateTime: {
                const TWallClock wall = value.value<TWallClock>();
                // The date is written as its Julian day in 64 bits and the time as milliseconds
                // since midnight; Read checks both against the QDate range and MillisecondsPerDay.
                PutLE<qint64>(out, wall.Date().toJulianDay());
                PutLE<quint32>(out, static_cast<quint32>(wall.Time().msecsSinceStartOfDay()));
                break;
            }
            }
        }
    return out;
}

bool MemDataBinary::Read(const QByteArray& data, const TMemData& table, const TInputLimits* limits, TImage* image,
                         QString* errorText)
{
    TBinaryReader reader(data);
    QByteArray magic;
    // Fewer than four bytes and a wrong word both give the same refusal.
    if (!reader.GetBytes(sizeof(BinaryMagic), &magic) || magic != QByteArray(BinaryMagic, sizeof(BinaryMagic)))
        return Refuse(errorText, "Not a table file");
    quint16 version = 0;
    if (!reader.Get(&version))
        return Refuse(errorText, "The table file ends in its header");
    if (version != BinaryVersion)
        return Refuse(errorText, QString("Table file version %1 is not supported").arg(version));
    quint32 fieldCount = 0;
    if (!reader.Get(&fieldCount))
        return Refuse(errorText, "The table file ends in its header");
    // The limits are checked with zero rows before any definition is read, so a huge declared
    // field count is refused early; rows are checked once their count is known.
    if (limits && !limits->CheckTable(table.Name(), 0, fieldCount, errorText))
        return false;

    std::vector<TFieldDefinition> fileFields;
    QSet<QString> names;
    for (quint32 i = 0; i < fieldCount; ++i)
    {
        TFieldDefinition field;
        quint8 type = 0;
        quint32 size = 0;
        if (!reader.GetText(&field.name, 2) || !reader.Get(&type) || !reader.Get(&size))
            return Refuse(errorText,
                          QString("Field definition %1 of the table file is cut short or not UTF-8").arg(i + 1));
        // Names are compared lower-cased, so "Price" and "price" in one file count as a repeat.
        if (field.name.isEmpty() || names.contains(field.name.toLower()))
            return Refuse(errorText,
                          QString("Field definition %1 of the table file has an empty or repeated name").arg(i + 1));
        // Only codes from the Integer code to the DateTime code inclusive pass, which the cast to
        // TFieldType below relies on.
        if (type < static_cast<quint8>(TFieldType::Integer) || type > static_cast<quint8>(TFieldType::DateTime))
            return Refuse(errorText, "Field " + field.name + " of the table file has an unknown type");
        // Sizes above qint32's maximum are refused so that the cast to int below keeps the value.
        if (size > static_cast<quint32>(std::numeric_limits<qint32>::max()))
            return Refuse(errorText, "Field " + field.name + " of the table file has a size out of range");
        field.type = static_cast<TFieldType>(type);
        field.size = static_cast<int>(size);
        names.insert(field.name.toLower());
        fileFields.push_back(field);
    }

    // Where each stored field goes: the table's field of that name (made from the file when the
    // table has none), or nowhere.
    const bool createFields = table.FieldCount() == 0;
    // A target of -1 means that file field's values are still read but dropped, for example a
    // field the table lacks or calculates.
    std::vector<int> target(fileFields.size(), -1);
    if (!createFields)
        for (size_t i = 0; i < fileFields.size(); ++i)
        {
            const TMemField* field = table.FindField(fileFields[i].name);
            if (!field || field->Calculated())
                continue;
            // A same-named field of another type refuses the whole input rather than being
            // skipped.
            if (field->DataType() != fileFields[i].type)
                return Refuse(errorText, QString("Field %1 is %2 in the table file but %3 in %4")
                                             .arg(field->FieldName(), MemDataValue::TypeName(fileFields[i].type),
                                                  MemDataValue::TypeName(field->DataType()), table.Name()));
            // Targets are table field indexes, so each row of cells follows the table's own field
            // order, with slots for calculated fields left null.
            target[i] = field->Index();
        }
    else
        for (size_t i = 0; i < fileFields.size(); ++i)
            target[i] = static_cast<int>(i);
    // Each row takes stride slots: the file's field count when fields are created, otherwise all
    // of the table's fields, so fields missing from the file stay null.
    const size_t stride = createFields ? fileFields.size() : static_cast<size_t>(table.FieldCount());

    quint32 rowCount = 0;
    // Example for the check below: with 3 fields and 10 bytes left after the count, at most 3 rows
    // fit (10 / 3), so a declared 4 is refused.
    if (!reader.Get(&rowCount))
        return Refuse(errorText, "The table file ends before its row count");
    // Every value takes at least its null flag, so the count cannot exceed what the data can hold.
    if ((fieldCount == 0 && rowCount != 0) ||
        (fieldCount > 0 && static_cast<qint64>(rowCount) > reader.Remaining() / fieldCount))
        return Refuse(errorText, QString("The table file declares %1 rows, more than its data holds").arg(rowCount));
    // A value may take one byte: a small file may still declare millions of rows.
    if (limits && !limits->CheckTable(table.Name(), rowCount, static_cast<qint64>(std::max<size_t>(stride, fieldCount)),
                                      errorText))
        return false;

    // The count is bounded by the input's size (checked above).
    std::vector<QVariant> cells;
    // Reserving once means the per-row resize below never reallocates.
    cells.reserve(static_cast<size_t>(rowCount) * stride);
    for (quint32 row = 0; row < rowCount; ++row)
    {
        // base is this row's first slot; resize fills the row with invalid QVariants, so any field
        // not in the file or not present stays null.
        const size_t base = cells.size();
        cells.resize(base + stride);
        for (size_t i = 0; i < fileFields.size(); ++i)
        {
            const TFieldDefinition& field = fileFields[i];
            // Spelled out for an error only (the read of a large table would spend its time on it).
            const auto where = [row, &field] {
                return QString("row %1, field %2 of the table file").arg(row + 1).arg(field.name);
            };
            quint8 present = 0;
            // The flag must be exactly 0 or 1; any other byte means the data is damaged or out of
            // step.
            if (!reader.Get(&present) || present > 1)
                return Refuse(errorText, "Bad or missing null flag in " + where());
            // continue leaves the slot null.
            if (!present)
                continue;
            QVariant value;
            switch (field.type)
            {
            case TFieldType::Integer: {
                qint32 number = 0;
                if (!reader.Get(&number))
                    return Refuse(errorText, "The data ends in " + where());
                value = number;
                break;
            }
            case TFieldType::String: {
                QString text;
                if (!reader.GetText(&text))
                    return Refuse(errorText, "Text cut short or not UTF-8 in " + where());
                // An empty text is kept as null, so an empty string written by Write reads back as
                // null.
                if (!text.isEmpty())
                    value = text;
                break;
            }
            case TFieldType::Boolean: {
                quint8 flag = 0;
                if (!reader.Get(&flag) || flag > 1)
                    return Refuse(errorText, "Bad Boolean in " + where());
                // The Boolean payload follows the same 0-or-1 rule as the null flag.
                value = flag == 1;
                break;
            }
            case TFieldType::Float: {
                quint64 bits = 0;
                if (!reader.Get(&bits))
                    return Refuse(errorText, "The data ends in " + where());
                double number = 0;
                std::memcpy(&number, &bits, sizeof(number));
                value = number;
                break;
            }
            case TFieldType::DateTime: {
                qint64 day = 0;
                quint32 msecs = 0;
                if (!reader.Get(&day) || !reader.Get(&msecs))
                    return Refuse(errorText, "The data ends in " + where());
                // Static, so the bounds are worked out once across all calls; days outside QDate's
                // year 1 to year 9999 are refused.
                static const qint64 firstDay = QDate(1, 1, 1).toJulianDay();
                static const qint64 lastDay = QDate(9999, 12, 31).toJulianDay();
                const QDate date = QDate::fromJulianDay(day);
                // msecs must be below one day's count so that QTime::fromMSecsSinceStartOfDay gets
                // a time of that day.
                if (day < firstDay || day > lastDay || msecs >= TWallClock::MillisecondsPerDay)
                    return Refuse(errorText, "Bad date-time in " + where());
                value =
                    QVariant::fromValue(TWallClock::Of(date, QTime::fromMSecsSinceStartOfDay(static_cast<int>(msecs))));
                break;
            }
            }
            // The value was read even when it is dropped, so the reader stays in step with the
            // next value.
            if (target[i] >= 0)
                cells[base + static_cast<size_t>(target[i])] = std::move(value);
        }
    }
    // Input is good only when it ends exactly at the last row; trailing bytes are refused.
    if (!reader.AtEnd())
        return Refuse(errorText, QString("%1 bytes follow the last row of the table file").arg(reader.Remaining()));

    // The image is written only here, so a failed read leaves *image as the caller gave it.
    image->createFields = createFields;
    // Fields are handed over only when the table must make them; otherwise the cells follow the
    // table's fields and the list stays empty.
    image->fields = createFields ? std::move(fileFields) : std::vector<TFieldDefinition>();
    image->cells = std::move(cells);
    return true;
}
