// Settings-file reader: any text parses, and every key it lists reads back.
#include "platform/TIniFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TIniFile ini(QString(), false);
    ini.SetText(QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    for (const QString& section : ini.ReadSections())
        for (const QString& key : ini.ReadSection(section))
            if (!ini.ValueExists(section, key))
                __builtin_trap();
    // A written value must read back as written (trimmed, line breaks folded).
    if (!ini.WriteString("Fuzz", "Key", " value ") || ini.ReadString("Fuzz", "Key") != "value")
        __builtin_trap();
    return 0;
}
