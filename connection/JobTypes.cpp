/*
 * Turns the job, connection-mode and module-identification values into the names that log lines
 * print. Each function indexes a static table of names laid out in the order of the enumerators. A
 * value beyond the table falls back to the plain number, so a cast value or an enumerator added
 * without a name still gives a readable line instead of a read past the table.
 */
#include "connection/JobTypes.h"

#include <array>

QString ConnectionModeName(TConnectionMode mode)
{
    // The entries must stay in the order of TConnectionMode: the value cast to an index picks its
    // name, so cmUDP (5) reads names[5].
    static const std::array<const char*, 6> names = {"cmNone", "cmUSB", "cmYUX", "cmVORNMon", "cmVornApi", "cmUDP"};
    const auto index = static_cast<size_t>(mode);
    // A value outside the table, such as a mode cast from 9, prints as "9".
    return index < names.size() ? QString::fromLatin1(names[index]) : QString::number(static_cast<int>(mode));
}

QString ModuleIdentificationName(TModuleIdentification value)
{
    static const std::array<const char*, 4> names = {"miNone", "miYes", "miNo", "miMaybe"};
    const auto index = static_cast<size_t>(value);
    return index < names.size() ? QString::fromLatin1(names[index]) : QString::number(static_cast<int>(value));
}

QString JobTypeName(TJobType type)
{
    // There are twenty-two names, one per TJobType enumerator from jtNone (0) to jtDisarm (21). A
    // job type added to the enumeration without its name here logs as a number.
    static const std::array<const char*, 22> names = {"jtNone",
                                                      "jtRead",
                                                      "jtWrite",
                                                      "jtSelect",
                                                      "jtAdd",
                                                      "jtModify",
                                                      "jtDelete",
                                                      "jtReset",
                                                      "jtCount",
                                                      "jtFollow",
                                                      "jtStopFollow",
                                                      "jtMultiTodo",
                                                      "jtCheckPassword",
                                                      "jtChangePasswords",
                                                      "jtFirmwareUpload",
                                                      "jtGetStatus",
                                                      "jtRunCustomCommand",
                                                      "jtGetDebugLog",
                                                      "jtVoiceUpload",
                                                      "jtDeleteVoice",
                                                      "jtArm",
                                                      "jtDisarm"};
    const auto index = static_cast<size_t>(type);
    return index < names.size() ? QString::fromLatin1(names[index]) : QString::number(static_cast<int>(type));
}
