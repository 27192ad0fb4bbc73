#pragma once

#include <QDate>
#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QTime>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <stdexcept>

// Raised by the in-memory table for a use it cannot carry out: a value its field cannot take, a
// write outside an edit, an operation on a closed table. Texts name tables and fields, never values.
class EMemDataError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

enum class TFieldType : std::uint8_t
{
    Integer = 1, // signed 32-bit
    String = 2,  // text; the size limits editors, never the stored value
    Boolean = 3,
    Float = 4,    // double
    DateTime = 5, // local date and time, whole milliseconds
};

class TMemData;

// How a table holds a date-time: the wall-clock time in milliseconds (Julian day * 86400000 plus
// the milliseconds of the day), with no time zone, so that storing, sorting and the text and
// binary forms need no time-zone look-up. The fields hand out and take QDateTime in local time.
struct TWallClock
{
    static constexpr qint64 MillisecondsPerDay = 86400000;

    qint64 ms = 0;
    friend bool operator==(const TWallClock& a, const TWallClock& b) { return a.ms == b.ms; }

    static TWallClock Of(const QDate& date, const QTime& time);
    QDate Date() const;
    QTime Time() const;
    QDateTime DateTime() const { return QDateTime(Date(), Time()); }
    // "2024.05.01. 14:05:09"; the date alone ("2024.05.01.") at midnight. 24-hour, no milliseconds.
    QString Text() const;
    // Reads what Text writes; false when the text is not of that form.
    static bool Parse(const QString& text, TWallClock* wall);
};
Q_DECLARE_METATYPE(TWallClock)

// One column of a table. Its value accessors read and write the table's active row: the current
// row, or inside a filter or calculation handler the row being handled.
class TMemField
{
public:
    TMemField(const TMemField&) = delete;
    TMemField& operator=(const TMemField&) = delete;

    const QString& FieldName() const { return m_Name; }
    TFieldType DataType() const { return m_Type; }
    int Size() const { return m_Size; }
    int Index() const { return m_Index; }
    bool Calculated() const { return m_Calculated; }
    TMemData& DataSet() const { return *m_Table; }

    int Tag() const { return m_Tag; }
    void SetTag(int tag) { m_Tag = tag; }
    // The column caption of grids; the field name when none was set.
    QString DisplayLabel() const { return m_DisplayLabel.isEmpty() ? m_Name : m_DisplayLabel; }
    void SetDisplayLabel(const QString& label);
    // Hidden fields are left out of grids and of the ".mds" text form.
    bool Visible() const { return m_Visible; }
    void SetVisible(bool visible);
    // Grids and bound editors do not change a read-only field; code still may.
    bool ReadOnly() const { return m_ReadOnly; }
    void SetReadOnly(bool readOnly) { m_ReadOnly = readOnly; }

    QVariant Value() const; // null is an invalid QVariant
    bool IsNull() const { return !Value().isValid(); }
    QString AsString() const; // the text form (see TextOf); empty for null
    qint32 AsInteger() const; // 0 for null
    double AsFloat() const;   // 0 for null
    bool AsBoolean() const;   // false for null
    QDateTime AsDateTime() const;

    // Assignments need the table in edit or insert state (calculated fields: inside OnCalcFields).
    // The value is converted to the field's type (EMemDataError when it cannot be); then OnChange
    // runs, on every assignment. The row's calculated fields are set again before they are next read
    // (or the row is posted), once for any number of assignments.
    void SetValue(const QVariant& value);
    void SetAsString(const QString& text) { SetValue(text); }
    void SetAsInteger(qint32 value) { SetValue(value); }
    void SetAsFloat(double value) { SetValue(value); }
    void SetAsBoolean(bool value) { SetValue(value); }
    void SetAsDateTime(const QDateTime& value) { SetValue(value); }
    void Clear() { SetValue(QVariant()); }
    // SetValue without OnChange, for a caller that sets the fields the change rule would derive itself
    // (a reply row that carries every field).
    void SetValueQuietly(const QVariant& value);

    // Converts a value to what this field stores (an invalid QVariant for null; a TWallClock for a
    // date-time). Text follows the text form: empty is null; integers decimal; Booleans
    // "True"/"False" in any case; floats with "." or "," as decimal separator; date-times as
    // DateTimeText writes them.
    QVariant Convert(const QVariant& value) const;
    // The text form of a value of this field (as stored or as Value gives it).
    QString TextOf(const QVariant& value) const;

    std::function<void(TMemField&)> OnChange;

private:
    friend class TMemData;
    TMemField(TMemData* table, QString name, TFieldType type, int size, int tag, bool calculated, int index);

    TMemData* m_Table;
    QString m_Name;
    TFieldType m_Type;
    int m_Size;
    int m_Tag;
    bool m_Calculated;
    int m_Index;
    QString m_DisplayLabel;
    bool m_Visible = true;
    bool m_ReadOnly = false;
};

// Text forms shared by the fields and the ".mds" form.
namespace MemDataText
{
// "2024.05.01. 14:05:09"; the date alone ("2024.05.01.") at midnight. 24-hour, no milliseconds.
QString DateTimeText(const QDateTime& value);
// Reads what DateTimeText writes; an invalid QDateTime when the text is not of that form.
QDateTime ParseDateTime(const QString& text);
// General format, up to 15 significant digits, the user's decimal separator, no thousands
// separators.
QString FloatText(double value);
// Accepts "." and "," as decimal separator; false when the text is not a number.
bool ParseFloat(const QString& text, double* value);
QChar DecimalSeparator();
} // namespace MemDataText

// Stored values of the fields' types, for the table's other pieces (its rows, its binary form).
namespace MemDataValue
{
// A stored value as the fields hand it out (a date-time as a local QDateTime).
QVariant Public(TFieldType type, const QVariant& stored);
// The type's name in error texts ("integer", "text", ...).
const char* TypeName(TFieldType type);
// Orders two stored values of one type; null sorts first.
int Compare(TFieldType type, const QVariant& a, const QVariant& b);
} // namespace MemDataValue
