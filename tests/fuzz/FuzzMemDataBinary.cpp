// Binary table reader: any input either loads, and then saves to a form that loads and saves to
// the same bytes, or is refused and leaves the table's rows as they were.
#include "platform/PlatformLog.h"
#include "platform/TMemData.h"

#include <cstddef>
#include <cstdint>

namespace
{
void Silent(PlatformLog::Level, const QString&, const QString&) {}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PlatformLog::SetSink(&Silent);
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    // Into a table without fields: the fields come from the input.
    TMemData file("mdFileContent");
    if (file.LoadFromBinary(input))
    {
        const QByteArray saved = file.SaveToBinary();
        TMemData again("mdAgain");
        if (!again.LoadFromBinary(saved) || again.SaveToBinary() != saved)
            __builtin_trap();
    }

    // Into a table with fields of its own: matched by name, or refused with the rows kept.
    TMemData typed("mdTyped");
    typed.AddField("ID", TFieldType::Integer);
    typed.AddField("NAME", TFieldType::String, 10);
    typed.AddField("STAMP", TFieldType::DateTime);
    typed.Open();
    typed.Append();
    typed.FieldByName("NAME").SetAsString("kept");
    typed.Post();
    const QByteArray before = typed.SaveToBinary();
    if (!typed.LoadFromBinary(input) && typed.SaveToBinary() != before)
        __builtin_trap();
    return 0;
}
