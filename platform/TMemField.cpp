/*
 * Converts values between what callers give a table field and what the table's columns store, and
 * writes and reads the text forms shared with the rest of the table. Dates and times are stored as
 * TWallClock milliseconds, with no time zone. The field readers fetch the active row's cell
 * through the table's CellValue. MemDataValue::Public turns a stored TWallClock into a local
 * QDateTime, and ConvertTo turns the value into the type the reader asked for. Writes pass the
 * value to the table's SetCellValue. A value a type cannot take throws EMemDataError, whose text
 * names the field, its type and the kind of value, never the value itself.
 */
#include "platform/TMemField.h"

#include "platform/TMemData.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <limits>

// ---------------------------------------------------------------------------------------------
// Text forms

QChar MemDataText::DecimalSeparator()
{
    // In Qt 6 the locale gives the decimal point as a string; when that string is empty, '.' is
    // used.
    const QString point = QLocale().decimalPoint();
    return point.isEmpty() ? QChar('.') : point.front();
}

namespace
{
qint64 FloorDiv(qint64 a, qint64 b)
{
    // Division that rounds toward minus infinity, so times before Julian day 0 still fall on the
    // right day. For example, -1 / 86400000 truncates to 0, but the remainder -1 is not zero and
    // the signs differ, so the result is -1.
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}
} // namespace

TWallClock TWallClock::Of(const QDate& date, const QTime& time)
{
    // For example, a date of Julian day d at 14:05:09 gives d * 86400000 + 50709000.
    return TWallClock{date.toJulianDay() * MillisecondsPerDay + time.msecsSinceStartOfDay()};
}

QDate TWallClock::Date() const
{
    // Floor division keeps Date and Time consistent for negative ms. For example, -1 gives day -1.
    return QDate::fromJulianDay(FloorDiv(ms, MillisecondsPerDay));
}

QTime TWallClock::Time() const
{
    // The remainder after the floor is always in 0..86399999. For example, ms = -1 gives 86399999,
    // which is 23:59:59.999.
    return QTime::fromMSecsSinceStartOfDay(
        static_cast<int>(ms - FloorDiv(ms, MillisecondsPerDay) * MillisecondsPerDay));
}

QString TWallClock::Text() const
{
    const QDate date = Date();
    const QTime time = Time();
    // Zero-padded and dot-terminated, such as "2024.05.01.". Years outside 0..9999 still print,
    // but then they no longer fit the four-digit pattern that Parse reads.
    QString text = QString::asprintf("%04d.%02d.%02d.", date.year(), date.month(), date.day());
    // The test counts milliseconds, so 00:00:00.500 still writes the time part " 00:00:00".
    // Seconds are cut off, not rounded.
    if (time.msecsSinceStartOfDay() != 0)
        text += QString::asprintf(" %02d:%02d:%02d", time.hour(), time.minute(), time.second());
    return text;
}

bool TWallClock::Parse(const QString& text, TWallClock* wall)
{
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{4})\\.(\\d{1,2})\\.(\\d{1,2})\\.(?: (\\d{1,2}):(\\d{1,2}):(\\d{1,2}))?$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return false;
    // Out-of-range parts such as "2024.02.30." make an invalid QDate, and that is refused below,
    // not carried over into the next month.
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    QTime time(0, 0);
    // Without a time part the value is midnight.
    if (match.hasCaptured(4))
        time = QTime(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt());
    if (!date.isValid() || !time.isValid())
        return false;
    *wall = Of(date, time);
    return true;
}

QVariant MemDataValue::Public(TFieldType type, const QVariant& stored)
{
    // Null passes through unchanged. QDateTime(Date(), Time()) is in local time.
    if (type == TFieldType::DateTime && stored.isValid())
        return stored.value<TWallClock>().DateTime();
    return stored;
}

QString MemDataText::DateTimeText(const QDateTime& value)
{
    // Uses the QDateTime's own date and time parts, with no zone conversion. An invalid value
    // gives an empty text.
    return value.isValid() ? TWallClock::Of(value.date(), value.time()).Text() : QString();
}

QDateTime MemDataText::ParseDateTime(const QString& text)
{
    TWallClock wall;
    return TWallClock::Parse(text, &wall) ? wall.DateTime() : QDateTime();
}

QString MemDataText::FloatText(double value)
{
    // For example, 0.1 gives "0.1" and 1e20 gives "1e+20". Fifteen significant digits survive a
    // round trip through a double's text for any decimal of that length.
    QString text = QString::number(value, 'g', 15);
    const QChar separator = DecimalSeparator();
    if (separator != QChar('.'))
        text.replace(QChar('.'), separator);
    return text;
}

bool MemDataText::ParseFloat(const QString& text, double* value)
{
    QString normalised = text.trimmed();
    // Every ',' becomes '.', so "1,5" reads as 1.5. A text with both, such as "1,000.5", turns
    // into "1.000.5" and fails.
    normalised.replace(QChar(','), QChar('.'));
    bool ok = false;
    const double parsed = normalised.toDouble(&ok);
    // The value may be null when only the check is wanted. On failure *value is left unchanged.
    if (ok && value)
        *value = parsed;
    return ok;
}

// ---------------------------------------------------------------------------------------------
// Conversions

const char* MemDataValue::TypeName(TFieldType type)
{
    switch (type)
    {
    case TFieldType::Integer:
        return "integer";
    case TFieldType::String:
        return "text";
    case TFieldType::Boolean:
        return "Boolean";
    case TFieldType::Float:
        return "float";
    case TFieldType::DateTime:
        return "date-time";
    }
    // Reached only for a value outside the enumerators.
    return "unknown";
}

int MemDataValue::Compare(TFieldType type, const QVariant& a, const QVariant& b)
{
    if (!a.isValid() || !b.isValid())
        return a.isValid() ? 1 : (b.isValid() ? -1 : 0);
    switch (type)
    {
    case TFieldType::Integer: {
        const int x = a.toInt(), y = b.toInt();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case TFieldType::String:
        // Case-sensitive. The sign carries the order, but the size is not limited to 1.
        return QString::compare(a.toString(), b.toString());
    case TFieldType::Boolean:
        // false sorts before true.
        return static_cast<int>(a.toBool()) - static_cast<int>(b.toBool());
    case TFieldType::Float: {
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case TFieldType::DateTime: {
        const qint64 x = a.value<TWallClock>().ms, y = b.value<TWallClock>().ms;
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    }
    return 0;
}

namespace
{
[[noreturn]] void CannotTake(const QString& fieldName, TFieldType type, const char* what)
{
    // Marked noreturn so that ConvertTo may fall off its end after this call.
    throw EMemDataError(
        QString("Field %1 (%2) cannot take %3").arg(fieldName, MemDataValue::TypeName(type), what).toStdString());
}

bool IsNumberType(int typeId)
{
    // Integral meta types only. Bool, Double and Float are tested for separately by the callers.
    switch (typeId)
    {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

// The value as stored by a field of the given type; an invalid QVariant for null.
QVariant ConvertTo(TFieldType type, const QVariant& value, const QString& fieldName)
{
    if (!value.isValid())
        return QVariant();
    const int typeId = value.typeId();
    // A value of the very type the field stores is taken as it is.
    if ((type == TFieldType::Integer && typeId == QMetaType::Int) ||
        (type == TFieldType::Boolean && typeId == QMetaType::Bool) ||
        (type == TFieldType::Float && typeId == QMetaType::Double))
        return value;
    const bool isText = typeId == QMetaType::QString || typeId == QMetaType::QByteArray;
    const QString text = isText ? value.toString() : QString();
    // An empty text means null for every field type, QByteArray included.
    if (isText && text.isEmpty())
        return QVariant();
    const bool isFloat = typeId == QMetaType::Double || typeId == QMetaType::Float;
    const bool isWall = typeId == qMetaTypeId<TWallClock>();
    switch (type)
    {
    case TFieldType::Integer:
        if (isText)
        {
            bool ok = false;
            // Base 10 after trimming: " 42 " gives 42, while "12.0" and "0x10" are refused.
            const qint32 number = text.trimmed().toInt(&ok, 10);
            if (!ok)
                CannotTake(fieldName, type, "a text that is not a whole number");
            return number;
        }
        if (typeId == QMetaType::Bool)
            return value.toBool() ? 1 : 0;
        if (IsNumberType(typeId))
        {
            bool ok = false;
            const qlonglong number = value.toLongLong(&ok);
            // Unsigned values are also checked through toULongLong, so 3000000000u is refused
            // whatever toLongLong made of it.
            if (typeId == QMetaType::ULongLong || typeId == QMetaType::ULong)
                ok = ok && value.toULongLong() <= static_cast<qulonglong>(std::numeric_limits<qint32>::max());
            if (!ok || number < std::numeric_limits<qint32>::min() || number > std::numeric_limits<qint32>::max())
                CannotTake(fieldName, type, "a number outside the 32-bit range");
            return static_cast<qint32>(number);
        }
        if (isFloat)
        {
            const double number = value.toDouble();
            // NaN and infinities fail the isfinite test. 2.0 gives 2, while 2.5 and 3e9 are
            // refused.
            if (!std::isfinite(number) || number != std::trunc(number) || number < std::numeric_limits<qint32>::min() ||
                number > std::numeric_limits<qint32>::max())
                CannotTake(fieldName, type, "a number that is not a 32-bit whole number");
            return static_cast<qint32>(number);
        }
        break;
    case TFieldType::String:
        if (isText)
            return text;
        if (typeId == QMetaType::Bool)
            return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        if (IsNumberType(typeId))
            return value.toString();
        if (isFloat)
            return MemDataText::FloatText(value.toDouble());
        if (typeId == QMetaType::QDateTime)
            return MemDataText::DateTimeText(value.toDateTime());
        if (typeId == QMetaType::QDate)
            return MemDataText::DateTimeText(value.toDate().startOfDay());
        if (isWall)
            return value.value<TWallClock>().Text();
        break;
    case TFieldType::Boolean:
        if (isText)
        {
            const QString t = text.trimmed();
            // Any case is taken: "true", "TRUE" and " True " all give true. "1" and "yes" are
            // refused.
            if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
                return true;
            if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
                return false;
            CannotTake(fieldName, type, "a text other than True or False");
        }
        if (typeId == QMetaType::Bool)
            return value.toBool();
        if (IsNumberType(typeId) || isFloat)
            return value.toDouble() != 0.0;
        break;
    case TFieldType::Float:
        if (isText)
        {
            double number = 0;
            if (!MemDataText::ParseFloat(text, &number))
                CannotTake(fieldName, type, "a text that is not a number");
            return number;
        }
        // A Bool is not taken here; it reaches the final CannotTake.
        if (IsNumberType(typeId) || isFloat)
            return value.toDouble();
        break;
    case TFieldType::DateTime:
        if (isText)
        {
            TWallClock wall;
            // Only the form Text writes is read. Locale date formats are refused.
            if (!TWallClock::Parse(text.trimmed(), &wall))
                CannotTake(fieldName, type, "a text that is not a date-time");
            return QVariant::fromValue(wall);
        }
        if (isWall)
            return value;
        if (typeId == QMetaType::QDateTime)
        {
            const QDateTime dateTime = value.toDateTime();
            if (!dateTime.isValid())
                return QVariant();
            // A UTC or offset value is first moved to local time, so the stored wall-clock time is
            // what the user's clock showed at that instant.
            const QDateTime local = dateTime.timeSpec() == Qt::LocalTime ? dateTime : dateTime.toLocalTime();
            return QVariant::fromValue(TWallClock::Of(local.date(), local.time()));
        }
        if (typeId == QMetaType::QDate)
            return value.toDate().isValid() ? QVariant::fromValue(TWallClock::Of(value.toDate(), QTime(0, 0)))
                                            : QVariant();
        break;
    }
    // Any type the switch left, such as a Bool for a Float field, throws with its meta type name,
    // for example "bool".
    CannotTake(fieldName, type, value.metaType().name() ? value.metaType().name() : "this value");
}
} // namespace

// ---------------------------------------------------------------------------------------------
// TMemField

TMemField::TMemField(TMemData* table, QString name, TFieldType type, int size, int tag, bool calculated, int index)
    : m_Table(table), m_Name(std::move(name)), m_Type(type), m_Size(size), m_Tag(tag), m_Calculated(calculated),
      m_Index(index)
{
}

void TMemField::SetDisplayLabel(const QString& label)
{
    // An unchanged label sends no header notification.
    if (m_DisplayLabel == label)
        return;
    m_DisplayLabel = label;
    m_Table->NotifyHeaderChanged();
}

void TMemField::SetVisible(bool visible)
{
    if (m_Visible == visible)
        return;
    // Columns come and go: the listeners start over.
    m_Table->m_Notifier.BeginReset();
    // The flag changes between BeginReset and EndReset, so listeners see the old column set before
    // the reset and the new one after it.
    m_Visible = visible;
    m_Table->m_Notifier.EndReset();
}

QVariant TMemField::Value() const
{
    // Reads the table's active row at this field's column index. A stored TWallClock comes out as
    // a local QDateTime.
    return MemDataValue::Public(m_Type, m_Table->CellValue(m_Index));
}

QVariant TMemField::Convert(const QVariant& value) const
{
    // The field name is used only in error texts.
    return ConvertTo(m_Type, value, m_Name);
}

QString TMemField::TextOf(const QVariant& value) const
{
    if (!value.isValid())
        return QString();
    switch (m_Type)
    {
    case TFieldType::Integer:
        return QString::number(value.toInt());
    case TFieldType::String:
        return value.toString();
    case TFieldType::Boolean:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case TFieldType::Float:
        return MemDataText::FloatText(value.toDouble());
    case TFieldType::DateTime:
        // Both the stored form (TWallClock) and the public one (QDateTime) are taken, so callers
        // can pass what they hold.
        if (value.typeId() == qMetaTypeId<TWallClock>())
            return value.value<TWallClock>().Text();
        return MemDataText::DateTimeText(value.toDateTime());
    }
    return QString();
}

QString TMemField::AsString() const
{
    return TextOf(Value());
}

qint32 TMemField::AsInteger() const
{
    const QVariant value = Value();
    // Float values are rounded (half away from zero: 2.5 gives 3, -2.5 gives -3), where ConvertTo
    // would refuse any fraction.
    if (m_Type == TFieldType::Float && value.isValid())
    {
        const double number = std::round(value.toDouble());
        if (!std::isfinite(number) || number < std::numeric_limits<qint32>::min() ||
            number > std::numeric_limits<qint32>::max())
            CannotTake(m_Name, TFieldType::Integer, "a number outside the 32-bit range");
        return static_cast<qint32>(number);
    }
    // Null converts to an invalid QVariant, whose toInt is 0. A date-time field, whose value is a
    // QDateTime, throws, and so does a text that is not a whole number.
    return ConvertTo(TFieldType::Integer, value, m_Name).toInt();
}

double TMemField::AsFloat() const
{
    // Null gives 0.0. Texts go through ParseFloat, so "2,5" gives 2.5. A date-time field throws.
    return ConvertTo(TFieldType::Float, Value(), m_Name).toDouble();
}

bool TMemField::AsBoolean() const
{
    if (m_Type == TFieldType::Boolean)
        return m_Table->CellValue(m_Index).toBool(); // a flag or null
    // For example, a String field holding "yes" throws, while one holding "TRUE" gives true.
    return ConvertTo(TFieldType::Boolean, Value(), m_Name).toBool();
}

QDateTime TMemField::AsDateTime() const
{
    if (m_Type == TFieldType::DateTime)
        return Value().toDateTime();
    // Converts to the stored TWallClock first and then to a local QDateTime. For example, a String
    // field holding "2024.05.01." gives midnight of that day.
    return MemDataValue::Public(TFieldType::DateTime, ConvertTo(TFieldType::DateTime, Value(), m_Name)).toDateTime();
}

void TMemField::SetValue(const QVariant& value)
{
    // Per the field's contract, true lets OnChange run after the assignment.
    m_Table->SetCellValue(*this, value, true);
}

void TMemField::SetValueQuietly(const QVariant& value)
{
    // false skips OnChange.
    m_Table->SetCellValue(*this, value, false);
}
