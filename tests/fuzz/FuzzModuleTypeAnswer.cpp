// The module-type answer: any text gives one kind, and only a "Quarl4_K" description is taken for
// this program's module, with a plausible input count.
#include "connection/ModuleCommand.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const ModuleCommand::TModuleTypeAnswer answer = ModuleCommand::ParseModuleType(text);
    using TKind = ModuleCommand::TModuleTypeAnswer::TKind;
    if (answer.Kind == TKind::Kandros && !answer.Description.contains(QLatin1String("Quarl4_K")))
        __builtin_trap();
    if (answer.Kind == TKind::Kandros && (answer.Inputs < 0 || answer.Inputs > 9))
        __builtin_trap();
    if (answer.Kind != TKind::Unusable && (answer.Description.isEmpty() || !text.contains(answer.Description)))
        __builtin_trap();
    return 0;
}
