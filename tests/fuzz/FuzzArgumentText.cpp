// Argument text of both programs: any text parses, and what ToString writes parses back the same.
#include "Common/TArgumentManager.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const TArgumentManager parsed(text);
    const TArgumentManager again(parsed.ToString());
    if (again.ToString() != parsed.ToString())
        __builtin_trap();
    TArgumentManager::FromToolArgument(text);
    return 0;
}
