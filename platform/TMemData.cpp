#include "platform/TMemData.h"

#include "platform/PlatformLog.h"
#include "platform/PrivateFile.h"

#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

// ---------------------------------------------------------------------------------------------
// Text forms

QChar MemDataText::DecimalSeparator()
{
    const QString point = QLocale().decimalPoint();
    return point.isEmpty() ? QChar('.') : point.front();
}

namespace
{
constexpr qint64 MillisecondsPerDay = 86400000;

qint64 FloorDiv(qint64 a, qint64 b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

TWallClock WallOf(const QDate& date, const QTime& time)
{
    return TWallClock{date.toJulianDay() * MillisecondsPerDay + time.msecsSinceStartOfDay()};
}

QDate DateOf(TWallClock wall)
{
    return QDate::fromJulianDay(FloorDiv(wall.ms, MillisecondsPerDay));
}

QTime TimeOf(TWallClock wall)
{
    return QTime::fromMSecsSinceStartOfDay(
        static_cast<int>(wall.ms - FloorDiv(wall.ms, MillisecondsPerDay) * MillisecondsPerDay));
}

QString WallText(TWallClock wall)
{
    const QDate date = DateOf(wall);
    const QTime time = TimeOf(wall);
    QString text = QString::asprintf("%04d.%02d.%02d.", date.year(), date.month(), date.day());
    if (time.msecsSinceStartOfDay() != 0)
        text += QString::asprintf(" %02d:%02d:%02d", time.hour(), time.minute(), time.second());
    return text;
}

// Reads what WallText writes; false when the text is not of that form.
bool ParseWall(const QString& text, TWallClock* wall)
{
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{4})\\.(\\d{1,2})\\.(\\d{1,2})\\.(?: (\\d{1,2}):(\\d{1,2}):(\\d{1,2}))?$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return false;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    QTime time(0, 0);
    if (match.hasCaptured(4))
        time = QTime(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt());
    if (!date.isValid() || !time.isValid())
        return false;
    *wall = WallOf(date, time);
    return true;
}

QDateTime DateTimeOf(TWallClock wall)
{
    return QDateTime(DateOf(wall), TimeOf(wall));
}

// A stored value as the fields hand it out.
QVariant PublicValue(TFieldType type, const QVariant& stored)
{
    if (type == TFieldType::DateTime && stored.isValid())
        return DateTimeOf(stored.value<TWallClock>());
    return stored;
}
} // namespace

QString MemDataText::DateTimeText(const QDateTime& value)
{
    return value.isValid() ? WallText(WallOf(value.date(), value.time())) : QString();
}

QDateTime MemDataText::ParseDateTime(const QString& text)
{
    TWallClock wall;
    return ParseWall(text, &wall) ? DateTimeOf(wall) : QDateTime();
}

QString MemDataText::FloatText(double value)
{
    QString text = QString::number(value, 'g', 15);
    const QChar separator = DecimalSeparator();
    if (separator != QChar('.'))
        text.replace(QChar('.'), separator);
    return text;
}

bool MemDataText::ParseFloat(const QString& text, double* value)
{
    QString normalised = text.trimmed();
    normalised.replace(QChar(','), QChar('.'));
    bool ok = false;
    const double parsed = normalised.toDouble(&ok);
    if (ok && value)
        *value = parsed;
    return ok;
}

// ---------------------------------------------------------------------------------------------
// Conversions

namespace
{
const char* TypeName(TFieldType type)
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
    return "unknown";
}

[[noreturn]] void CannotTake(const QString& fieldName, TFieldType type, const char* what)
{
    throw EMemDataError(QString("Field %1 (%2) cannot take %3").arg(fieldName, TypeName(type), what).toStdString());
}

bool IsNumberType(int typeId)
{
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
    const bool isText = typeId == QMetaType::QString || typeId == QMetaType::QByteArray;
    const QString text = isText ? value.toString() : QString();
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
            if (typeId == QMetaType::ULongLong || typeId == QMetaType::ULong)
                ok = ok && value.toULongLong() <= static_cast<qulonglong>(std::numeric_limits<qint32>::max());
            if (!ok || number < std::numeric_limits<qint32>::min() || number > std::numeric_limits<qint32>::max())
                CannotTake(fieldName, type, "a number outside the 32-bit range");
            return static_cast<qint32>(number);
        }
        if (isFloat)
        {
            const double number = value.toDouble();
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
            return WallText(value.value<TWallClock>());
        break;
    case TFieldType::Boolean:
        if (isText)
        {
            const QString t = text.trimmed();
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
        if (IsNumberType(typeId) || isFloat)
            return value.toDouble();
        break;
    case TFieldType::DateTime:
        if (isText)
        {
            TWallClock wall;
            if (!ParseWall(text.trimmed(), &wall))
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
            const QDateTime local = dateTime.timeSpec() == Qt::LocalTime ? dateTime : dateTime.toLocalTime();
            return QVariant::fromValue(WallOf(local.date(), local.time()));
        }
        if (typeId == QMetaType::QDate)
            return value.toDate().isValid() ? QVariant::fromValue(WallOf(value.toDate(), QTime(0, 0))) : QVariant();
        break;
    }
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
    if (m_DisplayLabel == label)
        return;
    m_DisplayLabel = label;
    m_Table->ForListeners([](TMemDataListener* listener) { listener->MemDataHeaderChanged(); });
}

void TMemField::SetVisible(bool visible)
{
    if (m_Visible == visible)
        return;
    // Columns come and go: the listeners start over.
    m_Table->BeginReset();
    m_Visible = visible;
    m_Table->EndReset();
}

QVariant TMemField::Value() const
{
    return PublicValue(m_Type, m_Table->CellValue(m_Index));
}

QVariant TMemField::Convert(const QVariant& value) const
{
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
        if (value.typeId() == qMetaTypeId<TWallClock>())
            return WallText(value.value<TWallClock>());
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
    if (m_Type == TFieldType::Float && value.isValid())
    {
        const double number = std::round(value.toDouble());
        if (!std::isfinite(number) || number < std::numeric_limits<qint32>::min() ||
            number > std::numeric_limits<qint32>::max())
            CannotTake(m_Name, TFieldType::Integer, "a number outside the 32-bit range");
        return static_cast<qint32>(number);
    }
    return ConvertTo(TFieldType::Integer, value, m_Name).toInt();
}

double TMemField::AsFloat() const
{
    return ConvertTo(TFieldType::Float, Value(), m_Name).toDouble();
}

bool TMemField::AsBoolean() const
{
    return ConvertTo(TFieldType::Boolean, Value(), m_Name).toBool();
}

QDateTime TMemField::AsDateTime() const
{
    if (m_Type == TFieldType::DateTime)
        return Value().toDateTime();
    return PublicValue(TFieldType::DateTime, ConvertTo(TFieldType::DateTime, Value(), m_Name)).toDateTime();
}

void TMemField::SetValue(const QVariant& value)
{
    m_Table->SetCellValue(*this, value);
}

// ---------------------------------------------------------------------------------------------
// TMemData: set-up

// Points the field accessors at a row for the time of a filter or calculation handler.
class TMemData::TActiveRowScope
{
public:
    TActiveRowScope(const TMemData& table, int row, TDataSetState state)
        : m_Table(const_cast<TMemData&>(table)), m_Row(m_Table.m_ScopeRow), m_State(m_Table.m_ScopeState)
    {
        m_Table.m_ScopeRow = row;
        m_Table.m_ScopeState = state;
    }
    ~TActiveRowScope()
    {
        m_Table.m_ScopeRow = m_Row;
        m_Table.m_ScopeState = m_State;
    }
    TActiveRowScope(const TActiveRowScope&) = delete;
    TActiveRowScope& operator=(const TActiveRowScope&) = delete;

private:
    TMemData& m_Table;
    int m_Row;
    TDataSetState m_State;
};

TMemData::TMemData(QString name) : m_Name(std::move(name)) {}

TMemData::~TMemData()
{
    const std::vector<TMemDataListener*> listeners = m_Listeners;
    m_Listeners.clear();
    for (TMemDataListener* listener : listeners)
        listener->MemDataDestroyed();
}

TMemField& TMemData::AddField(const QString& name, TFieldType type, int size, int tag)
{
    if (Active())
        throw EMemDataError(("Fields of " + m_Name + " can only be added while it is closed").toStdString());
    if (name.isEmpty() || m_FieldIndex.contains(name.toLower()))
        throw EMemDataError(("Field name '" + name + "' is empty or used twice in " + m_Name).toStdString());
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
    m_SortKeys.clear();
    m_SortFields.clear();
}

TMemField* TMemData::FindField(const QString& name) const
{
    const auto exact = m_FieldIndexExact.constFind(name);
    if (exact != m_FieldIndexExact.constEnd())
        return m_Fields[static_cast<size_t>(*exact)].get();
    const auto it = m_FieldIndex.constFind(name.toLower());
    return it == m_FieldIndex.constEnd() ? nullptr : m_Fields[static_cast<size_t>(*it)].get();
}

TMemField& TMemData::FieldByName(const QString& name) const
{
    if (TMemField* field = FindField(name))
        return *field;
    throw EMemDataError(("Field " + name + " not found in " + m_Name).toStdString());
}

void TMemData::CheckActive() const
{
    if (!Active())
        throw EMemDataError(("Cannot use the closed table " + m_Name).toStdString());
}

template <class TCall> void TMemData::ForListeners(TCall call)
{
    const std::vector<TMemDataListener*> listeners = m_Listeners;
    for (TMemDataListener* listener : listeners)
        if (std::find(m_Listeners.begin(), m_Listeners.end(), listener) != m_Listeners.end())
            call(listener);
}

void TMemData::AddListener(TMemDataListener* listener)
{
    if (listener && std::find(m_Listeners.begin(), m_Listeners.end(), listener) == m_Listeners.end())
        m_Listeners.push_back(listener);
}

void TMemData::RemoveListener(TMemDataListener* listener)
{
    m_Listeners.erase(std::remove(m_Listeners.begin(), m_Listeners.end(), listener), m_Listeners.end());
}

// ---------------------------------------------------------------------------------------------
// Rows and the view

void TMemData::ReserveRows(int rows)
{
    if (rows <= 0)
        return;
    m_Cells.reserve(static_cast<size_t>(rows) * m_Fields.size());
    m_Serial.reserve(static_cast<size_t>(rows));
    m_Order.reserve(static_cast<size_t>(rows));
    m_View.reserve(static_cast<size_t>(rows));
}

int TMemData::NewRow()
{
    int row;
    if (!m_FreeRows.empty())
    {
        row = m_FreeRows.back();
        m_FreeRows.pop_back();
    }
    else
    {
        row = static_cast<int>(m_Serial.size());
        m_Serial.push_back(0);
        m_Cells.resize(m_Cells.size() + m_Fields.size());
    }
    m_Serial[static_cast<size_t>(row)] = m_NextSerial++;
    return row;
}

void TMemData::FreeRow(int row)
{
    for (int f = 0; f < FieldCount(); ++f)
        Cell(row, f) = QVariant();
    m_Serial[static_cast<size_t>(row)] = 0;
    m_FreeRows.push_back(row);
}

void TMemData::ClearRows()
{
    std::vector<QVariant>().swap(m_Cells);
    std::vector<quint64>().swap(m_Serial);
    std::vector<int>().swap(m_FreeRows);
    std::vector<int>().swap(m_Order);
    std::vector<int>().swap(m_View);
    m_ViewValid = true;
    m_Current = -1;
    m_CurPos = -1;
    m_EditingRow = -1;
    m_Inserting = false;
    m_EditBackup.clear();
    m_Eof = true;
    m_Bof = true;
}

void TMemData::RemoveFromOrder(int row)
{
    // m_Order is in the order of the serial numbers.
    const quint64 serial = m_Serial[static_cast<size_t>(row)];
    const auto it = std::lower_bound(m_Order.begin(), m_Order.end(), serial,
                                     [this](int r, quint64 s) { return m_Serial[static_cast<size_t>(r)] < s; });
    if (it != m_Order.end() && *it == row)
        m_Order.erase(it);
}

bool TMemData::Accepts(int row) const
{
    if (!m_Filtered || !OnFilterRecord)
        return true;
    TActiveRowScope scope(*this, row, TDataSetState::Filter);
    try
    {
        return OnFilterRecord(const_cast<TMemData&>(*this));
    }
    catch (const std::exception& e)
    {
        PlatformLog::Write(PlatformLog::Level::Error, "OnFilterRecord (" + m_Name + ")", QString::fromUtf8(e.what()));
        return true;
    }
}

namespace
{
int CompareCells(TFieldType type, const QVariant& a, const QVariant& b)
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
        return QString::compare(a.toString(), b.toString());
    case TFieldType::Boolean:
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
} // namespace

bool TMemData::SortsBefore(int a, int b) const
{
    for (const auto& [field, descending] : m_SortKeys)
    {
        const int c = CompareCells(m_Fields[static_cast<size_t>(field)]->m_Type, Cell(a, field), Cell(b, field));
        if (c != 0)
            return descending ? c > 0 : c < 0;
    }
    return m_Serial[static_cast<size_t>(a)] < m_Serial[static_cast<size_t>(b)];
}

void TMemData::InvalidateView()
{
    m_ViewValid = false;
}

void TMemData::EnsureView() const
{
    if (m_ViewValid)
        return;
    const int insertRow = m_Inserting ? m_EditingRow : -1;
    m_View.clear();
    m_View.reserve(m_Order.size());
    for (const int row : m_Order)
        if (row != insertRow && (row == m_EditingRow || Accepts(row)))
            m_View.push_back(row);
    if (HasSort())
        std::sort(m_View.begin(), m_View.end(), [this](int a, int b) { return SortsBefore(a, b); });
    if (insertRow >= 0)
        m_View.push_back(insertRow);
    m_ViewValid = true;
    m_CurPos = ViewPosition(m_Current);
    if (m_Current >= 0 && m_CurPos < 0)
    {
        // The cursor's row is no longer shown: the last shown row becomes current.
        m_CurPos = static_cast<int>(m_View.size()) - 1;
        m_Current = m_CurPos >= 0 ? m_View[static_cast<size_t>(m_CurPos)] : -1;
    }
}

int TMemData::ViewPosition(int row) const
{
    if (row < 0)
        return -1;
    const auto it = std::find(m_View.begin(), m_View.end(), row);
    return it == m_View.end() ? -1 : static_cast<int>(it - m_View.begin());
}

int TMemData::SortedPosition(int row) const
{
    const auto it =
        std::lower_bound(m_View.begin(), m_View.end(), row, [this](int a, int b) { return SortsBefore(a, b); });
    return static_cast<int>(it - m_View.begin());
}

void TMemData::SetCurrent(int viewPos, bool notify)
{
    m_CurPos = viewPos;
    m_Current = viewPos >= 0 ? m_View[static_cast<size_t>(viewPos)] : -1;
    if (notify)
        NotifyCurrent();
}

void TMemData::SetNoCurrent(bool notify)
{
    m_CurPos = -1;
    m_Current = -1;
    m_Eof = true;
    m_Bof = true;
    if (notify)
        NotifyCurrent();
}

void TMemData::EraseFromView(int pos)
{
    const bool notify = Notifying();
    if (notify)
        ForListeners([pos](TMemDataListener* listener) { listener->MemDataBeginRemove(pos); });
    m_View.erase(m_View.begin() + pos);
    if (notify)
        ForListeners([](TMemDataListener* listener) { listener->MemDataEndRemove(); });
    else
        MarkChanged();
}

void TMemData::NotifyCurrent()
{
    if (Notifying())
        ForListeners([this](TMemDataListener* listener) { listener->MemDataCurrentChanged(m_CurPos); });
    else if (m_DisableCount > 0)
        m_MovedWhileDisabled = true;
}

void TMemData::NotifyRowsChanged(int first, int last)
{
    if (!Notifying())
    {
        MarkChanged();
        return;
    }
    if (!m_ViewValid)
    {
        // Positions are not known until the view is built: the listeners start over.
        ForListeners([](TMemDataListener* listener) { listener->MemDataBeginReset(); });
        EnsureView();
        ForListeners([](TMemDataListener* listener) { listener->MemDataEndReset(); });
        return;
    }
    if (first >= 0 && last >= first)
        ForListeners([&](TMemDataListener* listener) { listener->MemDataRowsChanged(first, last); });
}

void TMemData::BeginReset()
{
    if (Notifying())
        ForListeners([](TMemDataListener* listener) { listener->MemDataBeginReset(); });
    else
        MarkChanged();
}

void TMemData::EndReset()
{
    if (Notifying())
        ForListeners([](TMemDataListener* listener) { listener->MemDataEndReset(); });
}

// The shown rows are built again (filter or order changed); the cursor stays on its row when that
// is still shown, else goes to the first row.
void TMemData::ChangeView()
{
    const int previous = m_Current;
    const bool notify = Notifying();
    if (notify)
        ForListeners([](TMemDataListener* listener) { listener->MemDataBeginReset(); });
    InvalidateView();
    EnsureView();
    if (m_View.empty())
        SetNoCurrent(false);
    else if (m_Current != previous || m_Current < 0)
    {
        SetCurrent(0, false);
        m_Bof = true;
        m_Eof = false;
    }
    if (notify)
        ForListeners([](TMemDataListener* listener) { listener->MemDataEndReset(); });
    else
        MarkChanged();
    NotifyCurrent();
}

void TMemData::CalculateRow(int row)
{
    if (m_CalcFields.empty() || !OnCalcFields || row < 0)
        return;
    TActiveRowScope scope(*this, row, TDataSetState::CalcFields);
    for (const int field : m_CalcFields)
        Cell(row, field) = QVariant();
    try
    {
        OnCalcFields(*this);
    }
    catch (const std::exception& e)
    {
        PlatformLog::Write(PlatformLog::Level::Error, "OnCalcFields (" + m_Name + ")", QString::fromUtf8(e.what()));
    }
}

void TMemData::RefreshCalcFields()
{
    if (!Active() || m_CalcFields.empty() || !OnCalcFields)
        return;
    for (const int row : m_Order)
        CalculateRow(row);
    if (HasSort())
    {
        ChangeView();
        return;
    }
    EnsureView();
    NotifyRowsChanged(0, static_cast<int>(m_View.size()) - 1);
}

// ---------------------------------------------------------------------------------------------
// Open, close, navigation

void TMemData::Open()
{
    if (Active())
        return;
    BeginReset();
    ClearRows();
    m_State = TDataSetState::Browse;
    EndReset();
}

void TMemData::Close()
{
    if (!Active())
        return;
    BeginReset();
    ClearRows();
    m_State = TDataSetState::Inactive;
    EndReset();
}

bool TMemData::PrepareMove()
{
    CheckActive();
    CheckBrowseMode();
    EnsureView();
    if (!m_View.empty())
        return true;
    SetNoCurrent();
    return false;
}

void TMemData::MoveTo(int viewPos, bool bof, bool eof)
{
    m_Bof = bof;
    m_Eof = eof;
    SetCurrent(viewPos);
}

void TMemData::First()
{
    if (PrepareMove())
        MoveTo(0, true, false);
}

void TMemData::Last()
{
    if (PrepareMove())
        MoveTo(static_cast<int>(m_View.size()) - 1, false, true);
}

void TMemData::Next()
{
    if (!PrepareMove())
        return;
    if (m_CurPos + 1 < static_cast<int>(m_View.size()))
        MoveTo(m_CurPos + 1, false, false);
    else
        m_Eof = true;
}

void TMemData::Prior()
{
    if (!PrepareMove())
        return;
    if (m_CurPos > 0)
        MoveTo(m_CurPos - 1, false, false);
    else
    {
        if (m_CurPos < 0)
            SetCurrent(0);
        m_Bof = true;
    }
}

int TMemData::RecNo() const
{
    if (!Active())
        return 0;
    EnsureView();
    return m_CurPos + 1;
}

void TMemData::SetRecNo(int recNo)
{
    if (PrepareMove() && recNo >= 1 && recNo <= static_cast<int>(m_View.size()))
        MoveTo(recNo - 1, false, false);
}

int TMemData::RecordCount() const
{
    if (!Active())
        return 0;
    EnsureView();
    return static_cast<int>(m_View.size());
}

bool TMemData::Locate(const QString& fieldName, const QVariant& value)
{
    return Locate(QStringList{fieldName}, QVariantList{value});
}

bool TMemData::Locate(const QStringList& fieldNames, const QVariantList& values)
{
    CheckActive();
    CheckBrowseMode();
    if (fieldNames.size() != values.size())
        throw EMemDataError(("Locate in " + m_Name + ": as many values as fields are needed").toStdString());
    std::vector<std::pair<int, QVariant>> keys;
    for (qsizetype i = 0; i < fieldNames.size(); ++i)
    {
        const TMemField& field = FieldByName(fieldNames[i]);
        try
        {
            keys.emplace_back(field.m_Index, field.Convert(values[i]));
        }
        catch (const EMemDataError&)
        {
            return false; // a value the field cannot hold matches no row
        }
    }
    EnsureView();
    for (size_t pos = 0; pos < m_View.size(); ++pos)
    {
        const int row = m_View[pos];
        const bool match = std::all_of(keys.begin(), keys.end(), [&](const std::pair<int, QVariant>& key) {
            const QVariant& cell = Cell(row, key.first);
            return cell.isValid() == key.second.isValid() && (!cell.isValid() || cell == key.second);
        });
        if (match)
        {
            MoveTo(static_cast<int>(pos), false, false);
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Editing

QVariant TMemData::CellValue(int fieldIndex) const
{
    CheckActive();
    const int row = ActiveRow();
    return row < 0 ? QVariant() : Cell(row, fieldIndex);
}

void TMemData::SetCellValue(TMemField& field, const QVariant& value)
{
    CheckActive();
    const TDataSetState state = State();
    if (field.m_Calculated)
    {
        if (state != TDataSetState::CalcFields)
            throw EMemDataError(("Field " + field.m_Name + " of " + m_Name + " is calculated").toStdString());
        Cell(ActiveRow(), field.m_Index) = field.Convert(value);
        return;
    }
    if (state != TDataSetState::Edit && state != TDataSetState::Insert)
        throw EMemDataError(
            ("Field " + field.m_Name + ": " + m_Name + " is not in edit or insert state").toStdString());
    QVariant converted = field.Convert(value); // fails before anything changes
    const int row = m_Current;
    Cell(row, field.m_Index) = std::move(converted);
    CalculateRow(row);
    NotifyRowsChanged(m_CurPos, m_CurPos);
    if (field.OnChange)
        field.OnChange(field);
}

void TMemData::CheckBrowseMode()
{
    if (Editing())
        Post();
}

void TMemData::Append()
{
    CheckActive();
    CheckBrowseMode();
    const bool notify = Notifying();
    if (notify)
        EnsureView();
    m_RowBeforeInsert = m_Current;
    m_SerialBeforeInsert = m_Current >= 0 ? m_Serial[static_cast<size_t>(m_Current)] : 0;
    const int row = NewRow();
    m_Order.push_back(row);
    m_EditingRow = row;
    m_Inserting = true;
    m_State = TDataSetState::Insert;
    if (m_ViewValid)
    {
        const int pos = static_cast<int>(m_View.size());
        if (notify)
            ForListeners([pos](TMemDataListener* listener) { listener->MemDataBeginInsert(pos); });
        m_View.push_back(row);
        if (notify)
            ForListeners([](TMemDataListener* listener) { listener->MemDataEndInsert(); });
        else
            MarkChanged();
        m_CurPos = pos;
    }
    else
        MarkChanged();
    m_Current = row;
    m_Bof = false;
    m_Eof = false;
    NotifyCurrent();
    try
    {
        if (OnNewRecord)
            OnNewRecord(*this);
        CalculateRow(row);
    }
    catch (...)
    {
        Cancel();
        throw;
    }
}

void TMemData::Edit()
{
    CheckActive();
    if (Editing())
        return;
    if (m_Current < 0)
    {
        EnsureView();
        if (m_Current < 0)
        {
            Append();
            return;
        }
    }
    m_EditBackup.assign(m_Cells.begin() + static_cast<qsizetype>(m_Current) * FieldCount(),
                        m_Cells.begin() + static_cast<qsizetype>(m_Current + 1) * FieldCount());
    m_EditingRow = m_Current;
    m_Inserting = false;
    m_State = TDataSetState::Edit;
}

void TMemData::Post()
{
    if (!Editing())
        return;
    const int row = m_Current;
    const bool wasInsert = m_State == TDataSetState::Insert;
    const bool notify = Notifying();
    // Built while the row still counts as being edited, so it keeps its place in the view.
    if (notify || !wasInsert)
        EnsureView();
    m_State = TDataSetState::Browse;
    m_EditingRow = -1;
    m_Inserting = false;
    m_EditBackup.clear();
    CalculateRow(row);
    PlaceAfterPost(row, wasInsert, notify);
    if (AfterPost)
        AfterPost(*this);
}

void TMemData::PlaceAfterPost(int row, bool wasInsert, bool notify)
{
    if (!m_ViewValid)
    {
        MarkChanged(); // placed when the view is next built
        return;
    }
    const int pos = m_CurPos;
    if (pos < 0 || m_View[static_cast<size_t>(pos)] != row)
    {
        BeginReset();
        InvalidateView();
        EndReset();
        return;
    }
    if (!Accepts(row))
    {
        EraseFromView(pos);
        if (m_View.empty())
            SetNoCurrent();
        else
            SetCurrent(std::min(pos, static_cast<int>(m_View.size()) - 1));
        return;
    }
    if (HasSort())
    {
        if (wasInsert && !notify)
        {
            // Rows added in bulk are sorted once, when the view is next needed.
            InvalidateView();
            MarkChanged();
            return;
        }
        // Mostly the row is still in order where it stands.
        const bool afterPrevious = pos == 0 || SortsBefore(m_View[static_cast<size_t>(pos) - 1], row);
        const bool beforeNext =
            pos + 1 == static_cast<int>(m_View.size()) || SortsBefore(row, m_View[static_cast<size_t>(pos) + 1]);
        int to = pos;
        if (!afterPrevious || !beforeNext)
        {
            m_View.erase(m_View.begin() + pos);
            to = SortedPosition(row);
            m_View.insert(m_View.begin() + pos, row);
        }
        if (to != pos)
        {
            if (notify)
                ForListeners([pos, to](TMemDataListener* listener) { listener->MemDataBeginMove(pos, to); });
            m_View.erase(m_View.begin() + pos);
            m_View.insert(m_View.begin() + to, row);
            m_CurPos = to;
            if (notify)
                ForListeners([](TMemDataListener* listener) { listener->MemDataEndMove(); });
            else
                MarkChanged();
            NotifyRowsChanged(to, to);
            NotifyCurrent();
            return;
        }
    }
    NotifyRowsChanged(pos, pos);
}

void TMemData::RestoreEditBackup()
{
    if (m_EditBackup.size() == static_cast<size_t>(FieldCount()))
        std::copy(m_EditBackup.begin(), m_EditBackup.end(),
                  m_Cells.begin() + static_cast<qsizetype>(m_Current) * FieldCount());
    m_EditBackup.clear();
}

void TMemData::Cancel()
{
    if (!Editing())
        return;
    const int row = m_Current;
    if (m_State == TDataSetState::Edit)
    {
        RestoreEditBackup();
        m_State = TDataSetState::Browse;
        m_EditingRow = -1;
        CalculateRow(row);
        NotifyRowsChanged(m_CurPos, m_CurPos);
        return;
    }
    const bool notify = Notifying();
    if (notify)
        EnsureView();
    m_State = TDataSetState::Browse;
    m_EditingRow = -1;
    m_Inserting = false;
    if (m_ViewValid && m_CurPos >= 0)
    {
        const int pos = m_CurPos;
        EraseFromView(pos);
    }
    else
        InvalidateView();
    RemoveFromOrder(row);
    FreeRow(row);
    m_Current = -1;
    m_CurPos = -1;
    // Back to the row that was current before the insert.
    const bool backValid = m_RowBeforeInsert >= 0 && m_Serial[static_cast<size_t>(m_RowBeforeInsert)] != 0 &&
                           m_Serial[static_cast<size_t>(m_RowBeforeInsert)] == m_SerialBeforeInsert;
    m_Current = backValid ? m_RowBeforeInsert : -1;
    EnsureView();
    m_CurPos = ViewPosition(m_Current);
    if (m_CurPos < 0 && !m_View.empty())
        m_CurPos = static_cast<int>(m_View.size()) - 1;
    if (m_CurPos < 0)
        SetNoCurrent();
    else
        MoveTo(m_CurPos, false, false);
}

void TMemData::Delete()
{
    CheckActive();
    if (m_State == TDataSetState::Insert)
    {
        Cancel();
        return;
    }
    EnsureView();
    if (m_Current < 0)
        throw EMemDataError(("Cannot delete from the empty table " + m_Name).toStdString());
    if (m_State == TDataSetState::Edit)
    {
        RestoreEditBackup();
        m_State = TDataSetState::Browse;
        m_EditingRow = -1;
    }
    const int row = m_Current;
    const int pos = m_CurPos;
    EraseFromView(pos);
    RemoveFromOrder(row);
    FreeRow(row);
    const int size = static_cast<int>(m_View.size());
    if (size == 0)
        SetNoCurrent();
    else
        MoveTo(std::min(pos, size - 1), false, pos >= size);
}

// ---------------------------------------------------------------------------------------------
// Bookmarks, filter, sort, controls

TBookmark TMemData::GetBookmark() const
{
    if (!Active() || m_Current < 0)
        return TBookmark();
    return TBookmark{m_Current, m_Serial[static_cast<size_t>(m_Current)]};
}

bool TMemData::BookmarkValid(const TBookmark& bookmark) const
{
    return ViewRow(bookmark) >= 0;
}

int TMemData::ViewRow(const TBookmark& bookmark) const
{
    if (!Active() || bookmark.IsNull() || bookmark.row >= static_cast<int>(m_Serial.size()) ||
        m_Serial[static_cast<size_t>(bookmark.row)] != bookmark.serial)
        return -1;
    EnsureView();
    return ViewPosition(bookmark.row);
}

bool TMemData::GotoBookmark(const TBookmark& bookmark)
{
    CheckActive();
    CheckBrowseMode();
    if (!BookmarkValid(bookmark))
        return false;
    MoveTo(ViewPosition(bookmark.row), false, false);
    return true;
}

void TMemData::SetFiltered(bool filtered)
{
    if (!Active())
    {
        m_Filtered = filtered;
        return;
    }
    CheckBrowseMode();
    if (m_Filtered == filtered)
        return;
    m_Filtered = filtered;
    ChangeView();
}

void TMemData::Refilter()
{
    if (!Active())
        return;
    CheckBrowseMode();
    ChangeView();
}

void TMemData::SetSortFields(const std::vector<TSortField>& fields)
{
    std::vector<std::pair<int, bool>> keys;
    for (const TSortField& sortField : fields)
        keys.emplace_back(FieldByName(sortField.name).m_Index, sortField.descending);
    if (Active())
        CheckBrowseMode();
    m_SortKeys = std::move(keys);
    m_SortFields = fields;
    if (Active())
        ChangeView();
}

void TMemData::DisableControls()
{
    ++m_DisableCount;
}

void TMemData::EnableControls()
{
    if (m_DisableCount == 0)
        return;
    if (--m_DisableCount > 0)
        return;
    const bool changed = std::exchange(m_ChangedWhileDisabled, false);
    const bool moved = std::exchange(m_MovedWhileDisabled, false);
    if (m_Listeners.empty())
        return;
    if (changed)
    {
        ForListeners([](TMemDataListener* listener) { listener->MemDataBeginReset(); });
        EnsureView();
        ForListeners([](TMemDataListener* listener) { listener->MemDataEndReset(); });
    }
    if (changed || moved)
    {
        EnsureView();
        ForListeners([this](TMemDataListener* listener) { listener->MemDataCurrentChanged(m_CurPos); });
    }
}

QVariant TMemData::ViewValue(int viewRow, int fieldIndex) const
{
    if (!Active() || fieldIndex < 0 || fieldIndex >= FieldCount())
        return QVariant();
    EnsureView();
    if (viewRow < 0 || viewRow >= static_cast<int>(m_View.size()))
        return QVariant();
    return PublicValue(m_Fields[static_cast<size_t>(fieldIndex)]->m_Type,
                       Cell(m_View[static_cast<size_t>(viewRow)], fieldIndex));
}

QString TMemData::ViewText(int viewRow, int fieldIndex) const
{
    if (!Active() || fieldIndex < 0 || fieldIndex >= FieldCount())
        return QString();
    EnsureView();
    if (viewRow < 0 || viewRow >= static_cast<int>(m_View.size()))
        return QString();
    return m_Fields[static_cast<size_t>(fieldIndex)]->TextOf(Cell(m_View[static_cast<size_t>(viewRow)], fieldIndex));
}

TBookmark TMemData::ViewBookmark(int viewRow) const
{
    if (!Active())
        return TBookmark();
    EnsureView();
    if (viewRow < 0 || viewRow >= static_cast<int>(m_View.size()))
        return TBookmark();
    const int row = m_View[static_cast<size_t>(viewRow)];
    return TBookmark{row, m_Serial[static_cast<size_t>(row)]};
}

int TMemData::CurrentViewRow() const
{
    if (!Active())
        return -1;
    EnsureView();
    return m_CurPos;
}

// ---------------------------------------------------------------------------------------------
// Binary form

namespace
{
constexpr char BinaryMagic[4] = {'K', 'M', 'D', 'T'};
constexpr quint16 BinaryVersion = 1;

template <class T> void PutLE(QByteArray& out, T value)
{
    char bytes[sizeof(T)];
    qToLittleEndian(value, bytes);
    out.append(bytes, sizeof(T));
}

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
    explicit TBinaryReader(const QByteArray& data) : m_Data(data) {}

    qint64 Remaining() const { return m_Data.size() - m_Pos; }
    bool AtEnd() const { return m_Pos == m_Data.size(); }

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
        if (size < 0 || Remaining() < size)
            return false;
        *bytes = m_Data.mid(m_Pos, size);
        m_Pos += size;
        return true;
    }

    // UTF-8 text with a 32-bit length; false when cut short or not UTF-8.
    bool GetText(QString* text, qint64 lengthBytes = 4)
    {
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
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        *text = decoder(utf8);
        return !decoder.hasError();
    }

private:
    const QByteArray& m_Data;
    qint64 m_Pos = 0;
};

struct TBinaryField
{
    QString name;
    TFieldType type = TFieldType::Integer;
    int size = 0;
};

bool Fail(QString* errorText, const QString& text)
{
    if (errorText)
        *errorText = text;
    return false;
}
} // namespace

QByteArray TMemData::SaveToBinary()
{
    if (Active())
        CheckBrowseMode();
    std::vector<int> stored;
    for (const auto& field : m_Fields)
        if (!field->m_Calculated)
            stored.push_back(field->m_Index);
    QByteArray out;
    out.append(BinaryMagic, sizeof(BinaryMagic));
    PutLE<quint16>(out, BinaryVersion);
    PutLE<quint32>(out, static_cast<quint32>(stored.size()));
    for (const int index : stored)
    {
        const TMemField& field = *m_Fields[static_cast<size_t>(index)];
        const QByteArray name = field.m_Name.toUtf8();
        PutLE<quint16>(out, static_cast<quint16>(name.size()));
        out.append(name);
        PutLE<quint8>(out, static_cast<quint8>(field.m_Type));
        PutLE<quint32>(out, static_cast<quint32>(field.m_Size));
    }
    PutLE<quint32>(out, static_cast<quint32>(m_Order.size()));
    for (const int row : m_Order)
        for (const int index : stored)
        {
            const QVariant& value = Cell(row, index);
            PutLE<quint8>(out, value.isValid() ? 1 : 0);
            if (!value.isValid())
                continue;
            switch (m_Fields[static_cast<size_t>(index)]->m_Type)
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
                std::memcpy(&bits, &number, sizeof(bits));
                PutLE<quint64>(out, bits);
                break;
            }
            case TFieldType::DateTime: {
                const TWallClock wall = value.value<TWallClock>();
                PutLE<qint64>(out, DateOf(wall).toJulianDay());
                PutLE<quint32>(out, static_cast<quint32>(TimeOf(wall).msecsSinceStartOfDay()));
                break;
            }
            }
        }
    return out;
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
    TBinaryReader reader(data);
    QByteArray magic;
    if (!reader.GetBytes(sizeof(BinaryMagic), &magic) || magic != QByteArray(BinaryMagic, sizeof(BinaryMagic)))
        return Fail(errorText, "Not a table file");
    quint16 version = 0;
    if (!reader.Get(&version))
        return Fail(errorText, "The table file ends in its header");
    if (version != BinaryVersion)
        return Fail(errorText, QString("Table file version %1 is not supported").arg(version));
    quint32 fieldCount = 0;
    if (!reader.Get(&fieldCount))
        return Fail(errorText, "The table file ends in its header");
    if (limits && !limits->CheckTable(m_Name, 0, fieldCount, errorText))
        return false;

    std::vector<TBinaryField> fileFields;
    QSet<QString> names;
    for (quint32 i = 0; i < fieldCount; ++i)
    {
        TBinaryField field;
        quint8 type = 0;
        quint32 size = 0;
        if (!reader.GetText(&field.name, 2) || !reader.Get(&type) || !reader.Get(&size))
            return Fail(errorText,
                        QString("Field definition %1 of the table file is cut short or not UTF-8").arg(i + 1));
        if (field.name.isEmpty() || names.contains(field.name.toLower()))
            return Fail(errorText,
                        QString("Field definition %1 of the table file has an empty or repeated name").arg(i + 1));
        if (type < static_cast<quint8>(TFieldType::Integer) || type > static_cast<quint8>(TFieldType::DateTime))
            return Fail(errorText, "Field " + field.name + " of the table file has an unknown type");
        if (size > static_cast<quint32>(std::numeric_limits<qint32>::max()))
            return Fail(errorText, "Field " + field.name + " of the table file has a size out of range");
        field.type = static_cast<TFieldType>(type);
        field.size = static_cast<int>(size);
        names.insert(field.name.toLower());
        fileFields.push_back(field);
    }

    // Where each stored field goes: the table's field of that name (made from the file when the
    // table has none), or nowhere.
    const bool createFields = m_Fields.empty();
    std::vector<int> target(fileFields.size(), -1);
    if (!createFields)
        for (size_t i = 0; i < fileFields.size(); ++i)
        {
            const TMemField* field = FindField(fileFields[i].name);
            if (!field || field->m_Calculated)
                continue;
            if (field->m_Type != fileFields[i].type)
                return Fail(errorText,
                            QString("Field %1 is %2 in the table file but %3 in %4")
                                .arg(field->m_Name, TypeName(fileFields[i].type), TypeName(field->m_Type), m_Name));
            target[i] = field->m_Index;
        }
    else
        for (size_t i = 0; i < fileFields.size(); ++i)
            target[i] = static_cast<int>(i);
    const size_t stride = createFields ? fileFields.size() : m_Fields.size();

    quint32 rowCount = 0;
    if (!reader.Get(&rowCount))
        return Fail(errorText, "The table file ends before its row count");
    // Every value takes at least its null flag, so the count cannot exceed what the data can hold.
    if ((fieldCount == 0 && rowCount != 0) ||
        (fieldCount > 0 && static_cast<qint64>(rowCount) > reader.Remaining() / fieldCount))
        return Fail(errorText, QString("The table file declares %1 rows, more than its data holds").arg(rowCount));
    // A value may take one byte: a small file may still declare millions of rows.
    if (limits &&
        !limits->CheckTable(m_Name, rowCount, static_cast<qint64>(std::max<size_t>(stride, fieldCount)), errorText))
        return false;

    // The count is bounded by the input's size (checked above).
    std::vector<QVariant> cells;
    cells.reserve(static_cast<size_t>(rowCount) * stride);
    for (quint32 row = 0; row < rowCount; ++row)
    {
        const size_t base = cells.size();
        cells.resize(base + stride);
        for (size_t i = 0; i < fileFields.size(); ++i)
        {
            const TBinaryField& field = fileFields[i];
            const QString where = QString("row %1, field %2 of the table file").arg(row + 1).arg(field.name);
            quint8 present = 0;
            if (!reader.Get(&present) || present > 1)
                return Fail(errorText, "Bad or missing null flag in " + where);
            if (!present)
                continue;
            QVariant value;
            switch (field.type)
            {
            case TFieldType::Integer: {
                qint32 number = 0;
                if (!reader.Get(&number))
                    return Fail(errorText, "The data ends in " + where);
                value = number;
                break;
            }
            case TFieldType::String: {
                QString text;
                if (!reader.GetText(&text))
                    return Fail(errorText, "Text cut short or not UTF-8 in " + where);
                if (!text.isEmpty())
                    value = text;
                break;
            }
            case TFieldType::Boolean: {
                quint8 flag = 0;
                if (!reader.Get(&flag) || flag > 1)
                    return Fail(errorText, "Bad Boolean in " + where);
                value = flag == 1;
                break;
            }
            case TFieldType::Float: {
                quint64 bits = 0;
                if (!reader.Get(&bits))
                    return Fail(errorText, "The data ends in " + where);
                double number = 0;
                std::memcpy(&number, &bits, sizeof(number));
                value = number;
                break;
            }
            case TFieldType::DateTime: {
                qint64 day = 0;
                quint32 msecs = 0;
                if (!reader.Get(&day) || !reader.Get(&msecs))
                    return Fail(errorText, "The data ends in " + where);
                static const qint64 firstDay = QDate(1, 1, 1).toJulianDay();
                static const qint64 lastDay = QDate(9999, 12, 31).toJulianDay();
                const QDate date = QDate::fromJulianDay(day);
                if (day < firstDay || day > lastDay || msecs >= MillisecondsPerDay)
                    return Fail(errorText, "Bad date-time in " + where);
                value = QVariant::fromValue(WallOf(date, QTime::fromMSecsSinceStartOfDay(static_cast<int>(msecs))));
                break;
            }
            }
            if (target[i] >= 0)
                cells[base + static_cast<size_t>(target[i])] = std::move(value);
        }
    }
    if (!reader.AtEnd())
        return Fail(errorText, QString("%1 bytes follow the last row of the table file").arg(reader.Remaining()));

    // The whole input is good: replace the rows.
    if (Active())
        CheckBrowseMode();
    BeginReset();
    if (createFields)
    {
        m_State = TDataSetState::Inactive;
        ClearRows();
        for (const TBinaryField& field : fileFields)
            AddField(field.name, field.type, field.size);
    }
    ClearRows();
    m_State = TDataSetState::Browse;
    const size_t rows = stride == 0 ? 0 : cells.size() / stride;
    m_Cells = std::move(cells);
    m_Serial.resize(rows);
    m_Order.resize(rows);
    for (size_t row = 0; row < rows; ++row)
    {
        m_Serial[row] = m_NextSerial++;
        m_Order[row] = static_cast<int>(row);
        CalculateRow(static_cast<int>(row));
    }
    InvalidateView();
    EnsureView();
    if (m_View.empty())
        SetNoCurrent(false);
    else
    {
        SetCurrent(0, false);
        m_Bof = true;
        m_Eof = false;
    }
    EndReset();
    NotifyCurrent();
    return true;
}

bool TMemData::SaveToBinaryFile(const QString& fileName, QString* errorText)
{
    return PrivateFile::Write(fileName, SaveToBinary(), errorText);
}

bool TMemData::LoadFromBinaryFile(const QString& fileName, QString* errorText, const TInputLimits& limits)
{
    QByteArray data;
    if (!PrivateFile::Read(fileName, limits.MaxFileSize, &data, errorText))
        return false;
    QString error;
    if (LoadFromBinary(data, limits, &error))
        return true;
    return Fail(errorText, fileName + ": " + error);
}
