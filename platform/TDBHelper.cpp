#include "platform/TDBHelper.h"

#include "platform/PlatformLog.h"
#include "platform/PrivateFile.h"
#include "platform/TCodePage.h"
#include "platform/TLanguageManager.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QUuid>

#include <algorithm>
#include <optional>

namespace
{
const QByteArray Bom("\xEF\xBB\xBF");
constexpr QChar EncodedTab(5);
constexpr QChar EncodedCr(6);
constexpr QChar EncodedLf(7);

void Log(PlatformLog::Level level, const QString& sender, const QString& text)
{
    PlatformLog::Write(level, sender, text);
}

bool Fail(QString* errorText, const QString& text)
{
    if (errorText)
        *errorText = text;
    return false;
}

// Appends a value in UTF-8, with TAB, CR and LF written as the characters 5, 6 and 7.
void AppendEncoded(QByteArray& out, QStringEncoder& utf8, QStringView value)
{
    const qsizetype start = out.size();
    // UTF-8 takes at most three bytes for each UTF-16 unit.
    const qsizetype most = start + 3 * value.size();
    if (most > out.capacity())
        out.reserve(std::max(most, 2 * out.capacity()));
    out.resize(most);
    const char* const end = utf8.appendToBuffer(out.data() + start, value);
    out.resize(end - out.constData());
    // These bytes stand for their characters only: UTF-8 never uses them inside another character.
    for (char *c = out.data() + start, *last = out.data() + out.size(); c != last; ++c)
    {
        if (*c == '\t')
            *c = char(EncodedTab.unicode());
        else if (*c == '\r')
            *c = char(EncodedCr.unicode());
        else if (*c == '\n')
            *c = char(EncodedLf.unicode());
    }
}

// UTF-8 (a byte-order mark is dropped); nullopt when the bytes are not UTF-8.
std::optional<QString> DecodeUtf8(QByteArray data)
{
    if (data.startsWith(Bom))
        data.remove(0, Bom.size());
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(data);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// Lines ended by LF or CR LF; a final line break does not start another line.
QStringList SplitLines(const QString& text)
{
    QStringList lines = text.split(QChar('\n'));
    for (QString& line : lines)
        if (line.endsWith(QChar('\r')))
            line.chop(1);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The rows and columns the text of an ".mds" file gives, counted in its bytes without building
// anything: the names of the first line, and every further line that is not empty (as ParseMds
// reads them: LF or CR LF ends a line, a byte-order mark is dropped).
void CountMds(const QByteArray& data, qint64* rows, qint64* columns)
{
    QByteArrayView text(data);
    if (text.startsWith(Bom))
        text = text.sliced(Bom.size());
    qsizetype end = text.indexOf('\n');
    QByteArrayView header = end < 0 ? text : text.first(end);
    if (header.endsWith('\r'))
        header.chop(1);
    *columns = header.count('\t') + 1;
    *rows = 0;
    while (end >= 0)
    {
        const qsizetype start = end + 1;
        end = text.indexOf('\n', start);
        qsizetype length = (end < 0 ? text.size() : end) - start;
        if (length > 0 && text[start + length - 1] == '\r')
            --length;
        if (length > 0)
            ++*rows;
    }
}

// The rows of an ".mds" text, converted to their fields' types, before any of them reaches the table:
// held as the table holds its rows, so that where no handler runs at the load they become its rows.
struct TParsedRows
{
    TMemRowStore cells;          // a row per line, a column per field of the table
    std::vector<int> columns;    // header position -> field index, -1 passed over
    std::vector<int> valueCount; // per row: how many header positions its line fills
};

// The text of an ".mds" file without its byte-order mark (the UTF-8 decoder also drops one that
// follows it).
QByteArrayView MdsText(const QByteArray& data)
{
    QByteArrayView text(data);
    for (int i = 0; i < 2 && text.startsWith(Bom); ++i)
        text = text.sliced(Bom.size());
    return text;
}

// The line of text from start up to LF (or the end), without its CR; *next is where the next begins.
QByteArrayView LineAt(QByteArrayView text, qsizetype start, qsizetype* next)
{
    qsizetype end = text.indexOf('\n', start);
    if (end < 0)
        end = text.size();
    *next = end + 1;
    QByteArrayView line = text.sliced(start, end - start);
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

// A value's bytes decoded into text (used again for each value, so that a value costs no memory of its
// own), with the characters 5, 6 and 7 back as TAB, CR and LF.
void DecodeInto(QString& text, QStringDecoder& utf8, QByteArrayView bytes)
{
    text.resize(bytes.size()); // UTF-8 takes at least one byte for each UTF-16 unit
    QChar* const begin = text.data();
    QChar* const end = utf8.appendToBuffer(begin, bytes);
    text.truncate(end - begin);
    for (QChar *c = text.data(), *last = c + text.size(); c != last; ++c)
    {
        if (*c == EncodedTab)
            *c = QChar('\t');
        else if (*c == EncodedCr)
            *c = QChar('\r');
        else if (*c == EncodedLf)
            *c = QChar('\n');
    }
}

bool ParseMds(TMemData& memdata, const QByteArray& data, const QString& exceptions, TParsedRows* rows,
              QString* errorText)
{
    const QByteArrayView text = MdsText(data);
    if (!text.isValidUtf8())
        return Fail(errorText, "The table text of " + memdata.Name() + " is not UTF-8");
    // The lines and their values are looked at in place, in their bytes; a value is decoded only to be
    // converted. A last line break starts no line, so an empty text alone has no header.
    qsizetype next = 0;
    const QByteArrayView header = LineAt(text, 0, &next);
    if (header.isEmpty() && !text.contains('\n'))
        return Fail(errorText, "The table text of " + memdata.Name() + " has no header line");

    // Each piece decoded on its own keeps a byte-order mark it starts with, as the whole text would.
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString names = utf8.decode(header);
    const QString skipped = "," + exceptions + ",";
    std::vector<int>& columns = rows->columns;
    for (const QString& name : names.split(QChar('\t')))
    {
        int target = -1;
        if (!skipped.contains("," + name + ","))
        {
            const TMemField* field = memdata.FindField(name);
            if (!field)
                Log(PlatformLog::Level::Warning, "LoadMemdataFromFile",
                    "Field " + name + " not found in " + memdata.Name());
            else if (!field->Calculated()) // calculated values are made again, not loaded
                target = field->Index();
        }
        columns.push_back(target);
    }

    std::vector<TFieldType> types;
    for (int index = 0; index < memdata.FieldCount(); ++index)
        types.push_back(memdata.Field(index).DataType());
    rows->cells.Reset(std::move(types));
    const qsizetype lineCount = text.count('\n') + 1;
    rows->cells.Reserve(static_cast<int>(lineCount));
    rows->valueCount.reserve(static_cast<size_t>(lineCount));
    QString value;
    for (qsizetype n = 1, start = next; start < text.size(); ++n, start = next)
    {
        const QByteArrayView line = LineAt(text, start, &next);
        if (line.isEmpty())
            continue;
        const int row = rows->cells.Add();
        size_t column = 0;
        for (qsizetype from = 0; from <= line.size() && column < columns.size();)
        {
            qsizetype to = line.indexOf('\t', from);
            if (to < 0)
                to = line.size();
            const int target = columns[column++];
            const QByteArrayView bytes = line.sliced(from, to - from);
            from = to + 1;
            if (target < 0)
                continue;
            const TMemField& field = memdata.Field(target);
            try
            {
                DecodeInto(value, utf8, bytes);
                rows->cells.SetValue(row, target, field.Convert(value));
            }
            catch (const EMemDataError& e)
            {
                return Fail(errorText, QString("Line %1 of the table text of %2: %3")
                                           .arg(n + 1)
                                           .arg(memdata.Name(), QString::fromUtf8(e.what())));
            }
        }
        rows->valueCount.push_back(static_cast<int>(column));
    }
    return true;
}

// No handler of the table runs when its rows are loaded: no new-row defaults, no change rule of a
// loaded field, nothing after a post (the calculated fields are worked out all the same).
bool LoadsWithoutHandlers(const TMemData& memdata, const std::vector<int>& columns)
{
    if (memdata.OnNewRecord || memdata.AfterPost)
        return false;
    return std::none_of(columns.begin(), columns.end(),
                        [&](int target) { return target >= 0 && memdata.Field(target).OnChange; });
}

// Text of a key-value import line for the import log, and the same without the line for the
// application log.
struct TLineEntry
{
    QString information;
    QString logText;
};

TLineEntry LineEntry(const char* constant, qsizetype n, const QString& line)
{
    const QString head = TLanguageManager::Instance().TextOr(constant, constant) + ": #" + QString::number(n);
    return {head + " | " + line, head};
}

void Report(TImportLogSink& importLog, TImportLogType type, const char* constant, qsizetype n, const QString& line)
{
    const TLineEntry entry = LineEntry(constant, n, line);
    importLog.AddToImportLog(entry.information, type, entry.logText);
}

bool IsTrue(const TMemField* field)
{
    return field && !field->IsNull() && field->DataType() == TFieldType::Boolean && field->AsBoolean();
}
} // namespace

void TDBHelper::RegisterTexts()
{
    TLanguageManager::Instance().RegisterConstants({
        {"NotImportedLine", "Hibás sor"},
        {"DataRepetitionNotChanged", "Ismétlődő adat, nem változott"},
        {"DataRepetitionChanged", "Ismétlődő adat, módosítva"},
        {"ImportedData", "Importált adat"},
    });
}

void TDBHelper::InitFieldsOnNewRecord(TMemData& dataSet)
{
    for (int i = 0; i < dataSet.FieldCount(); ++i)
    {
        TMemField& field = dataSet.Field(i);
        if (field.Calculated())
            continue;
        switch (field.DataType())
        {
        case TFieldType::Integer:
            field.SetAsInteger(0);
            break;
        case TFieldType::String:
            field.SetAsString(QString());
            break;
        case TFieldType::Boolean:
            field.SetAsBoolean(false);
            break;
        case TFieldType::Float:
        case TFieldType::DateTime:
            break;
        }
    }
}

void TDBHelper::CloneRecord(TMemData& memdata)
{
    std::vector<QVariant> values;
    for (int i = 0; i < memdata.FieldCount(); ++i)
        values.push_back(memdata.Field(i).Value());
    memdata.Append();
    for (int i = 0; i < memdata.FieldCount(); ++i)
        if (!memdata.Field(i).Calculated())
            memdata.Field(i).SetValue(values[static_cast<size_t>(i)]);
    if (TMemField* status = memdata.FindField(StatusFieldName))
        status->SetAsInteger(ssNew);
    if (TMemField* fromModule = memdata.FindField("FROM.MODULE"))
        fromModule->SetAsBoolean(false);
    if (TMemField* uid = memdata.FindField("UID"))
        uid->SetAsString(GetNewGuidAsIdentifier());
}

QString TDBHelper::GetNewGuidAsIdentifier()
{
    QString text = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
    text.remove(QChar('{')).remove(QChar('}')).remove(QChar('-'));
    return text.left(10);
}

void TDBHelper::ResetOperationStatus(TMemData& memdata)
{
    Log(PlatformLog::Level::Debug, "ResetOperationStatus (dmBase)", "MemData = " + memdata.Name());
    memdata.CheckBrowseMode();
    TControlsDisabled disabled(memdata);
    memdata.SetFiltered(false);
    const TBookmark bookmark = memdata.IsEmpty() ? TBookmark() : memdata.GetBookmark();
    if (TMemField* status = memdata.FindField(StatusFieldName))
    {
        memdata.First();
        while (!memdata.Eof())
        {
            const int state = status->AsInteger();
            if (state == ssNew || state == ssModified)
            {
                memdata.Edit();
                status->SetAsInteger(ssNone);
                memdata.Post();
                memdata.Next();
            }
            else if (state == ssDeleted)
                memdata.Delete();
            else
                memdata.Next();
        }
    }
    if (memdata.BookmarkValid(bookmark))
        memdata.GotoBookmark(bookmark);
    memdata.SetFiltered(true);
}

bool TDBHelper::CopyMemdata(TMemData& source, TMemData& target, QString* errorText)
{
    return target.LoadFromBinary(source.SaveToBinary(), errorText);
}

QByteArray TDBHelper::SaveMemdataToBytes(TMemData& memdata)
{
    memdata.CheckBrowseMode();
    const int last = memdata.FieldCount() - 1;
    std::vector<std::pair<int, bool>> written; // field index, a text field
    QString header;
    for (int i = 0; i <= last; ++i)
    {
        const TMemField& field = memdata.Field(i);
        if (!field.Visible())
        {
            if (field.FieldName() != "RecId")
                Log(PlatformLog::Level::Debug, "SaveMemdataToFile", "Skipped field = " + field.FieldName());
            continue;
        }
        written.emplace_back(i, field.DataType() == TFieldType::String);
        header += field.FieldName();
        if (i != last)
            header += QChar('\t');
    }
    header += "\r\n";
    QByteArray text = Bom + header.toUtf8();
    // The shown rows in their order, read without moving the cursor; a text is written from its
    // place in the table, not copied out first.
    QStringEncoder utf8(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    const int rows = memdata.RecordCount();
    for (int row = 0; row < rows; ++row)
    {
        for (const auto& [i, isText] : written)
        {
            if (isText)
                AppendEncoded(text, utf8, memdata.ViewString(row, i));
            else
                AppendEncoded(text, utf8, memdata.ViewText(row, i));
            if (i != last)
                text += '\t';
        }
        text += "\r\n";
    }
    return text;
}

bool TDBHelper::SaveMemdataToFile(TMemData& memdata, const QString& fileName, QString* errorText)
{
    return PrivateFile::Write(fileName, SaveMemdataToBytes(memdata), errorText);
}

bool TDBHelper::CheckMemdataText(const QString& tableName, const QByteArray& data, int fieldCount,
                                 const TInputLimits& limits, QString* errorText)
{
    qint64 rows = 0;
    qint64 columns = 0;
    CountMds(data, &rows, &columns);
    return limits.CheckTable(tableName, rows, std::max<qint64>(columns, fieldCount), errorText);
}

bool TDBHelper::LoadMemdataFromBytes(TMemData& memdata, const QByteArray& data, const QString& exceptions,
                                     QString* errorText, const TInputLimits& limits)
{
    TParsedRows rows;
    QString error;
    // The size first: a few bytes of an archive may unpack to millions of rows.
    if (!CheckMemdataText(memdata.Name(), data, memdata.FieldCount(), limits, &error) ||
        !ParseMds(memdata, data, exceptions, &rows, &error))
    {
        Log(PlatformLog::Level::Error, "LoadMemdataFromFile", error);
        return Fail(errorText, error);
    }

    // Every value fits its field. Where no handler has anything to do, the parsed rows become the
    // table's rows as they are.
    if (LoadsWithoutHandlers(memdata, rows.columns))
    {
        TControlsDisabled disabled(memdata);
        memdata.Close();
        memdata.Open();
        memdata.TakeRows(std::move(rows.cells));
        return true;
    }
    // Else the rows go in through the table's handlers. Should a handler fail all the same, the table
    // gets its old rows back.
    const bool wasActive = memdata.Active();
    const QByteArray previous = wasActive ? memdata.SaveToBinary() : QByteArray();
    TControlsDisabled disabled(memdata);
    try
    {
        memdata.Close();
        memdata.Open();
        memdata.ReserveRows(static_cast<int>(rows.valueCount.size()));
        for (size_t r = 0; r < rows.valueCount.size(); ++r)
        {
            memdata.Append();
            // The values in the order of the line's header positions.
            for (int position = 0; position < rows.valueCount[r]; ++position)
                if (const int target = rows.columns[static_cast<size_t>(position)]; target >= 0)
                    memdata.Field(target).SetValue(rows.cells.Value(static_cast<int>(r), target));
            memdata.Post();
        }
    }
    catch (const std::exception& e)
    {
        error = QString("Loading %1: %2").arg(memdata.Name(), QString::fromUtf8(e.what()));
        Log(PlatformLog::Level::Error, "LoadMemdataFromFile", error);
        memdata.Cancel();
        QString restoreError;
        if (!wasActive)
            memdata.Close();
        else if (!memdata.LoadFromBinary(previous, &restoreError))
            Log(PlatformLog::Level::Error, "LoadMemdataFromFile", restoreError);
        return Fail(errorText, error);
    }
    return true;
}

bool TDBHelper::LoadMemdataFromFile(TMemData& memdata, const QString& fileName, const QString& exceptions,
                                    QString* errorText, const TInputLimits& limits)
{
    if (!QFileInfo::exists(fileName))
        return true;
    QByteArray data;
    QString error;
    if (!PrivateFile::Read(fileName, limits.MaxFileSize, &data, &error))
    {
        Log(PlatformLog::Level::Error, "LoadMemdataFromFile", error);
        return Fail(errorText, error);
    }
    if (!LoadMemdataFromBytes(memdata, data, exceptions, &error, limits))
        return Fail(errorText, fileName + ": " + error);
    return true;
}

int TDBHelper::LoadMemdataFromKeyValueFile(TMemData& memdata, const QString& fileName, const QString& keyField,
                                           const TFieldInfos& fieldInfos, TImportLogSink& importLog,
                                           const TInputLimits& limits)
{
    const QString sender = "LoadMemdataFromKeyValueFile";
    if (!QFileInfo::exists(fileName))
        return 0;
    RegisterTexts();
    qsizetype n = 0;
    QString line;
    bool opened = false;
    try
    {
        QByteArray data;
        QString error;
        if (!PrivateFile::Read(fileName, limits.MaxFileSize, &data, &error))
            throw EMemDataError(error.toStdString());
        opened = true;
        // Each line after the header may add a row: their number is checked before they are split.
        const qint64 lineCount = data.count('\n') + (data.endsWith('\n') ? 0 : 1);
        if (!limits.CheckTable(memdata.Name(), lineCount - 1, memdata.FieldCount(), &error))
            throw EMemDataError(error.toStdString());
        std::optional<QString> text = DecodeUtf8(data);
        QStringList lines = text ? SplitLines(*text) : QStringList();
        if (lines.isEmpty())
            lines = SplitLines(TCodePage::FromAnsi(data));

        // Fields and patterns are checked once, before any line.
        TMemField& key = memdata.FieldByName(keyField);
        std::vector<std::pair<TMemField*, QRegularExpression>> targets;
        for (const TFieldInfo& info : fieldInfos)
        {
            QRegularExpression pattern(info.Regex);
            if (!pattern.isValid())
                throw EMemDataError(("Pattern of field " + info.Name + " is not valid").toStdString());
            targets.emplace_back(&memdata.FieldByName(info.Name), std::move(pattern));
        }
        TMemField* status = memdata.FindField(StatusFieldName);
        TMemField* fromModule = memdata.FindField("FROM_MODULE");
        if (!fromModule)
            fromModule = memdata.FindField("FROM.MODULE");

        memdata.CheckBrowseMode();
        const TBookmark bookmark = memdata.GetBookmark();
        {
            TControlsDisabled disabled(memdata);
            for (n = 1; n < lines.size(); ++n)
            {
                line = lines[n];
                const QStringList values = line.split(QChar(';'));
                if (values.first().isEmpty())
                {
                    Report(importLog, iltError, "NotImportedLine", n, line);
                    continue;
                }
                try
                {
                    const bool existed = memdata.Locate(key.FieldName(), values.first());
                    if (!existed)
                        memdata.Append();
                    // Every value is checked before anything is assigned.
                    std::vector<std::pair<TMemField*, QString>> changes;
                    bool failed = false;
                    for (size_t i = 0; i < fieldInfos.size() && !failed; ++i)
                    {
                        const TFieldInfo& info = fieldInfos[i];
                        TMemField* field = targets[i].first;
                        if (info.Index < 0 || info.Index >= values.size())
                        {
                            Log(PlatformLog::Level::Debug, sender,
                                QString("Missing value: #%1 | %2").arg(n).arg(field->FieldName()));
                            failed = true;
                            break;
                        }
                        const QString& value = values[info.Index];
                        if (field->AsString() == value)
                            continue;
                        qsizetype matches = 0;
                        for (auto it = targets[i].second.globalMatch(value); it.hasNext() && matches < 2; it.next())
                            ++matches;
                        if (matches != 1)
                        {
                            Log(PlatformLog::Level::Debug, sender,
                                QString("Regular expression is not match: #%1 | %2 | %3")
                                    .arg(n)
                                    .arg(field->FieldName(), info.Regex));
                            failed = true;
                            break;
                        }
                        changes.emplace_back(field, value);
                    }
                    if (failed)
                    {
                        memdata.Cancel();
                        Report(importLog, iltError, "NotImportedLine", n, line);
                        continue;
                    }
                    if (existed && changes.empty())
                    {
                        Report(importLog, iltDefault, "DataRepetitionNotChanged", n, line);
                        continue;
                    }
                    if (existed)
                        memdata.Edit();
                    for (const auto& [field, value] : changes)
                        field->SetValue(value);
                    if (!existed && key.AsString() != values.first())
                        key.SetValue(values.first());
                    if (status)
                    {
                        // A row added here stays an addition; a row the module has becomes a change.
                        const int state = existed ? status->AsInteger() : ssNew;
                        if (!existed)
                            status->SetAsInteger(ssNew);
                        else if (state == ssNone || (state == ssNew && IsTrue(fromModule)))
                            status->SetAsInteger(ssModified);
                    }
                    memdata.Post();
                    if (existed)
                        Report(importLog, iltWarning, "DataRepetitionChanged", n, line);
                    else
                        Report(importLog, iltDefault, "ImportedData", n, line);
                }
                catch (const std::exception& e)
                {
                    Log(PlatformLog::Level::Error, sender,
                        QString("Line %1: %2").arg(n).arg(QString::fromUtf8(e.what())));
                    memdata.Cancel();
                    Report(importLog, iltError, "NotImportedLine", n, line);
                }
            }
        }
        if (memdata.BookmarkValid(bookmark))
            memdata.GotoBookmark(bookmark);
        importLog.AddSummaryToImportLog();
        return 0;
    }
    catch (const std::exception& e)
    {
        Log(PlatformLog::Level::Error, sender, QString::fromUtf8(e.what()));
        Report(importLog, iltError, "NotImportedLine", n, line);
        return opened ? 2 : 1;
    }
}
