// ".mds" reader: any input either loads, and then saves to a text that loads and saves to the same
// bytes, or is refused and leaves the table's rows as they were.
#include "platform/PlatformLog.h"
#include "platform/TDBHelper.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace
{
// A sink that drops every message, so refused inputs add nothing to the fuzzer's output.
void Silent(PlatformLog::Level, const QString&, const QString&) {}

// Builds a new open table with every field type the reader parses, plus a calculated and an
// invisible field. OnCalcFields sets LENGTH from NAME, for example 4 for "kept".
std::unique_ptr<TMemData> MakeTable()
{
    auto table = std::make_unique<TMemData>("mdFuzz");
    table->AddField("ID", TFieldType::Integer, 0, 1);
    table->AddField("NAME", TFieldType::String, 20, 1);
    table->AddField("FLAG", TFieldType::Boolean);
    table->AddField("RATE", TFieldType::Float);
    table->AddField("STAMP", TFieldType::DateTime);
    table->AddCalculatedField("LENGTH", TFieldType::Integer);
    table->AddField("HIDDEN", TFieldType::String, 5).SetVisible(false);
    table->OnNewRecord = [](TMemData& t) { TDBHelper::InitFieldsOnNewRecord(t); };
    table->OnCalcFields = [](TMemData& t) {
        t.FieldByName("LENGTH").SetAsInteger(static_cast<int>(t.FieldByName("NAME").AsString().size()));
    };
    table->Open();
    return table;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PlatformLog::SetSink(&Silent);
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    auto table = MakeTable();
    // One known row gives the refused case something to compare with: a failed load must leave
    // exactly this saved text.
    table->Append();
    table->FieldByName("NAME").SetAsString("kept");
    table->Post();
    const QByteArray before = TDBHelper::SaveMemdataToBytes(*table);

    if (!TDBHelper::LoadMemdataFromBytes(*table, input, "HIDDEN"))
    {
        if (TDBHelper::SaveMemdataToBytes(*table) != before)
            __builtin_trap();
        return 0;
    }
    // The saved text is loaded into a second, new table and saved again. Both saves must give
    // equal bytes, so whatever the writer produces, the reader takes back unchanged.
    const QByteArray saved = TDBHelper::SaveMemdataToBytes(*table);
    auto again = MakeTable();
    if (!TDBHelper::LoadMemdataFromBytes(*again, saved, "") || TDBHelper::SaveMemdataToBytes(*again) != saved)
        __builtin_trap();
    return 0;
}
