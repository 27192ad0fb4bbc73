// Count answers of the module (ROWCNT and STATEX forms) and the item-list check: any answer text is
// parsed or refused with a reason, and a refused item list never passes by accident.
#include "connection/ModuleCommand.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    int count = 0;
    int max = 0;
    QString error;
    if (!ModuleCommand::ParseRowCount(text, count, max, error) && error.isEmpty())
        __builtin_trap();
    error.clear();
    if (!ModuleCommand::ParseStatex(text, count, max, error) && error.isEmpty())
        __builtin_trap();
    error.clear();
    if (ModuleCommand::CheckItemList(text, true, error) && (text.contains('\r') || text.contains('\n')))
        __builtin_trap();
    error.clear();
    if (ModuleCommand::CheckCommandValue(text, ModuleCommand::TValueKind::TableValue, error) &&
        (text.contains('<') || text.contains('>') || text.contains(QChar(3)) || text.contains(QChar(0))))
        __builtin_trap();
    return 0;
}
