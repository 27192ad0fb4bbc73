#pragma once

#include "platform/PlatformLog.h"
#include "platform/TMemData.h"

#include <QStringList>

#include <memory>
#include <vector>

// A table with one field of every type: ID integer, NAME text 20, ACTIVE Boolean, RATE float,
// STAMP date-time, STATUS integer.
inline std::unique_ptr<TMemData> MakeTypedTable(const QString& name = "mdTest")
{
    auto table = std::make_unique<TMemData>(name);
    table->AddField("ID", TFieldType::Integer, 0, 1);
    table->AddField("NAME", TFieldType::String, 20, 1);
    table->AddField("ACTIVE", TFieldType::Boolean, 0, 1);
    table->AddField("RATE", TFieldType::Float, 0, 1);
    table->AddField("STAMP", TFieldType::DateTime, 0, 1);
    table->AddField("STATUS", TFieldType::Integer);
    table->Open();
    return table;
}

// Appends and posts one row of ID and NAME (STATUS 0).
inline void AddRow(TMemData& table, int id, const QString& name, int status = 0)
{
    table.Append();
    table.FieldByName("ID").SetAsInteger(id);
    table.FieldByName("NAME").SetAsString(name);
    table.FieldByName("STATUS").SetAsInteger(status);
    table.Post();
}

// The values of one field over the shown rows, in order, as text.
inline QStringList Column(const TMemData& table, const QString& fieldName)
{
    const TMemField& field = table.FieldByName(fieldName);
    QStringList values;
    for (int row = 0; row < table.RecordCount(); ++row)
        values << field.TextOf(table.ViewValue(row, field.Index()));
    return values;
}

// Collects what the platform layer logs while the object lives.
class TPlatformLogCapture
{
public:
    struct TLine
    {
        PlatformLog::Level level;
        QString sender;
        QString text;
    };

    TPlatformLogCapture()
    {
        Lines().clear();
        PlatformLog::SetSink(&Sink);
    }
    ~TPlatformLogCapture() { PlatformLog::SetSink(nullptr); }

    static std::vector<TLine>& Lines()
    {
        static std::vector<TLine> lines;
        return lines;
    }
    // Every logged text joined, for "nothing of this value was logged" checks.
    static QString AllText()
    {
        QString all;
        for (const TLine& line : Lines())
            all += line.sender + " | " + line.text + "\n";
        return all;
    }
    static int Count(PlatformLog::Level level, const QString& sender, const QString& textPart)
    {
        int count = 0;
        for (const TLine& line : Lines())
            if (line.level == level && line.sender == sender && line.text.contains(textPart))
                ++count;
        return count;
    }

private:
    static void Sink(PlatformLog::Level level, const QString& sender, const QString& text)
    {
        Lines().push_back({level, sender, text});
    }
};
