/*
 * Reads query rows into a TMemData list through TRegistryDatabase::SelectEach: its start callback
 * gets the column names once, and its take callback gets each row's values. THandlersPaused turns
 * off three of the list's handlers for the read. After success the calculated fields are refreshed
 * once and the list moves to its first row. After a failure that came once rows had begun, the
 * earlier rows are restored from a binary snapshot. The other two functions read the server kinds
 * and fill a UID/NAME list with those that have a text in the current language.
 */
#include "registrydb/RegistryListReader.h"

#include "Common/TLogger.h"
#include "platform/TLanguageManager.h"

#include <utility>
#include <vector>

namespace
{
// The list's handlers are off while it is read, and back on every way out.
class THandlersPaused
{
public:
    // std::exchange takes each handler out and leaves null in the list. The destructor moves them
    // back, so they return even when an exception leaves the read.
    explicit THandlersPaused(TMemData& list)
        : m_List(list), m_NewRecord(std::exchange(list.OnNewRecord, nullptr)),
          m_AfterPost(std::exchange(list.AfterPost, nullptr)), m_CalcFields(std::exchange(list.OnCalcFields, nullptr))
    {
    }
    ~THandlersPaused()
    {
        m_List.OnNewRecord = std::move(m_NewRecord);
        m_List.AfterPost = std::move(m_AfterPost);
        m_List.OnCalcFields = std::move(m_CalcFields);
    }
    THandlersPaused(const THandlersPaused&) = delete;
    THandlersPaused& operator=(const THandlersPaused&) = delete;

private:
    TMemData& m_List;
    std::function<void(TMemData&)> m_NewRecord;
    std::function<void(TMemData&)> m_AfterPost;
    std::function<void(TMemData&)> m_CalcFields;
};
} // namespace

TRegistryResult ReadRegistryList(TRegistryDatabase& database, TMemData& list, const QString& table,
                                 const TSqlStatement& query, const QString& sender)
{
    TControlsDisabled quiet(list);
    // The rows are taken as they are read, one at a time; the list's rows so far come back when the
    // read fails part way.
    const bool wasActive = list.Active();
    // A snapshot is taken only of an open list with rows. An empty or closed list has nothing to
    // restore.
    const QByteArray before = wasActive && !list.IsEmpty() ? list.SaveToBinary() : QByteArray();
    bool started = false;
    std::vector<std::pair<int, TMemField*>> columns;
    QStringList names;
    int keyColumn = -1;
    int row = 0;
    TRegistryResult result;
    {
        THandlersPaused paused(list);
        // Fields are added only to a list with none. columns pairs each read column's index with
        // its field, skipping missing and calculated fields. keyColumn is -1 when there is no UID
        // column.
        const auto start = [&](const QStringList& read) {
            started = true;
            names = read;
            list.Close();
            if (list.FieldCount() == 0)
                for (const QString& column : read)
                    list.AddField(column, TFieldType::String);
            list.Open();
            for (int column = 0; column < read.size(); ++column)
                if (TMemField* field = list.FindField(read[column]); field && !field->Calculated())
                    columns.emplace_back(column, field);
            keyColumn = static_cast<int>(read.indexOf("UID"));
        };
        const auto take = [&](const QVariantList& values) {
            list.Append();
            for (const auto& [column, field] : columns)
                try
                {
                    field->SetValue(values.at(column));
                }
                catch (const EMemDataError& e)
                {
                    // Example: with no UID column, the third row is named "number 3", because row
                    // counts from 0.
                    const QString key =
                        keyColumn >= 0 ? "UID = " + values.at(keyColumn).toString() : QString("number %1").arg(row + 1);
                    LogLine(ltError, sender,
                            QString("%1, row %2, column %3: the value cannot be held by the list (%4); the row is "
                                    "kept with the value empty, the file keeps the value")
                                .arg(table, key, names[column], QString::fromUtf8(e.what())));
                }
            // The row is posted even when a value failed, so the number of rows matches the query.
            list.Post();
            ++row;
        };
        // The handlers come back when this scope ends, before the failure handling and before the
        // calculated fields are refreshed.
        result = database.SelectEach(query, start, take, sender);
    }
    if (!result)
    {
        // A failure before start leaves the list untouched. After start, the list is closed, and
        // it is reopened and refilled only if it was open before.
        if (started)
        {
            list.Close();
            if (wasActive)
            {
                list.Open();
                if (!before.isEmpty() && !list.LoadFromBinary(before))
                    LogLine(ltError, sender, table + ": the rows read before could not be put back");
            }
        }
        return result;
    }
    // The calculated fields are worked out once here, because their handler was paused for every
    // row.
    list.RefreshCalcFields();
    list.First();
    return {};
}

TRegistryResult ReadServerTypes(TRegistryDatabase& database, QStringList& types, const QString& sender)
{
    types.clear();
    TRegistryRows rows;
    // Ordering by rowid gives the file's order. types is filled only on success.
    const TRegistryResult result = database.Select({"SELECT UID FROM SERVER_TYPE ORDER BY rowid", {}}, rows, sender);
    if (result)
        for (const QVariantList& row : rows.rows)
            types.append(row.at(0).toString());
    return result;
}

void FillServerTypeList(TMemData& list, const QStringList& types)
{
    TControlsDisabled quiet(list);
    // Close then Open start the list over before it is refilled.
    list.Close();
    list.Open();
    const TLanguageManager& languages = TLanguageManager::Instance();
    for (const QString& type : types)
    {
        const QString constant = "ServerType" + type;
        // A kind without a text in the current language is skipped, so it never reaches the list.
        if (!languages.HasConstant(constant))
            continue;
        list.Append();
        list.FieldByName("UID").SetAsString(type);
        list.FieldByName("NAME").SetAsString(languages.Text(constant));
        list.Post();
    }
    list.First();
}
