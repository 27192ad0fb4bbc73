#include "data/TTableReply.h"

#include "Common/TLogger.h"
#include "platform/TRecordStatus.h"

#include <utility>

namespace
{
QList<QStringList> Split(QString text, QChar removed, QChar separator)
{
    text.remove(removed);
    // The module ends its lines with CR LF; the data slot hands them over without the LF. Either way
    // a line starts with its opening character, so no value shifts into the index's place.
    text.remove(QLatin1Char('\n'));
    // The lines and their values are looked at in place; only the values are copied.
    QList<QStringView> lines = QStringView(text).split(QLatin1Char('\r'));
    lines.removeLast(); // what follows the last CR is not a row
    QList<QStringList> rows;
    rows.reserve(lines.size());
    for (const QStringView line : lines)
    {
        if (line.isEmpty())
            continue; // a blank line of the answer is no row
        QStringList pieces;
        pieces.reserve(line.count(separator));
        bool index = true; // the module's row index comes first
        for (const QStringView piece : line.mid(1).tokenize(separator))
            if (!std::exchange(index, false))
                pieces.append(piece.toString());
        rows.append(std::move(pieces));
    }
    return rows;
}
} // namespace

QList<QStringList> TableReply::Rows(const QString& resultText)
{
    return Split(resultText, QLatin1Char('>'), QLatin1Char('<'));
}

QList<QStringList> TableReply::Records(const QString& resultText)
{
    return Split(resultText, QLatin1Char('<'), QLatin1Char('>'));
}

int TableReply::Fill(TMemData& memdata, const QList<QStringList>& rows, const QStringList& fieldNames,
                     const QString& sender)
{
    TControlsDisabled disabled(memdata);
    memdata.Close();
    memdata.Open();
    std::vector<TMemField*> fields;
    for (const QString& name : fieldNames)
        fields.push_back(&memdata.FieldByName(name));
    TMemField* status = memdata.FindField(StatusFieldName);
    int appended = 0;
    for (const QStringList& row : rows)
    {
        memdata.Append();
        for (qsizetype i = 0; i < row.size() && i < qsizetype(fields.size()); ++i)
        {
            try
            {
                TMemField& field = *fields[size_t(i)];
                // The module gives yes/no as "1" and "0", as the table writer sends them.
                if (field.DataType() == TFieldType::Boolean &&
                    (row[i] == QLatin1String("1") || row[i] == QLatin1String("0")))
                    field.SetAsBoolean(row[i] == QLatin1String("1"));
                else
                    field.SetAsString(row[i]);
            }
            catch (const EMemDataError& e)
            {
                LogLine(ltWarning, sender,
                        memdata.Name() + "." + fieldNames[i] + " of reply row " + QString::number(appended + 1) +
                            " skipped: " + QString::fromUtf8(e.what()));
            }
        }
        if (status)
            status->SetAsInteger(ssNone);
        memdata.Post();
        ++appended;
    }
    memdata.First();
    return appended;
}
