#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <chrono>
#include <functional>
#include <optional>
#include <typeinfo>

// Small shared services: the PC's MAC address, hexadecimal and byte conversions, a strict text
// split, a child-process runner that copies its output to the log, and the user's settings writer.

// "True" or "False", as log lines write a flag.
QString BoolText(bool value);

// The readable name of a type ("TUDPConnector", "std::runtime_error"); the compiler's own name
// when it cannot be turned into one.
QString TypeName(const std::type_info& type);

// The MAC address of the first network interface that has one (loopback skipped), as six pairs of
// lower-case hexadecimal digits joined by ":"; "00:00:00:00:00:00" when there is none.
QString GetMacAddress();

// Pairs of hexadecimal digits (either case) to bytes; a text of odd length ends with one byte that
// holds the last digit alone. Nothing when the text holds any other character.
std::optional<QByteArray> HexToBytes(const QString& text);

// 0 for an invalid or null variant or one whose text is empty; otherwise its integer value.
// Throws std::invalid_argument when the value is not an integer or does not fit 32 bits.
qint32 VariantToInteger(const QVariant& value);

// Clears list and fills it with the parts of text split at delimiter; only the delimiter splits
// (blanks do not), empty parts are kept, and an empty text gives an empty list.
void SplitToList(QChar delimiter, const QString& text, QStringList& list);

// The 1-based position of subText in text; 0 when either is empty, subText is longer, or it does
// not occur. The text form compares the UTF-8 bytes of both.
qsizetype PosOfBytes(const QByteArray& subText, const QByteArray& text);
qsizetype PosOfBytes(const QString& subText, const QString& text);

// The bytes of the text in the system's ANSI code page.
QByteArray AnsiToBytes(const QString& text);

// How long a child process may run before it is killed.
inline constexpr std::chrono::milliseconds DefaultCommandTimeLimit{120000};

// Why RunInCommandLine returned false.
enum class TRunFailure
{
    None,
    NotStarted, // no program, or it could not be started
    TimedOut,
    Cancelled,
    Crashed,
    ExitCode, // it ended with an exit code other than 0: it refused its work
};

// Runs program with its arguments (no shell, no standard input) in currentDirectory and copies its
// standard output and error to the log. True only when it started, ended within timeLimit and
// returned exit code 0; otherwise false with the reason in error (and its kind in failure, when
// given). A child still running at the time limit, or when cancelled (asked at least every 100 ms)
// returns true, is killed. Blocks the calling thread.
[[nodiscard]] bool RunInCommandLine(const QString& program, const QStringList& arguments,
                                    const QString& currentDirectory, QString& error,
                                    std::chrono::milliseconds timeLimit = DefaultCommandTimeLimit,
                                    const std::function<bool()>& cancelled = {}, TRunFailure* failure = nullptr);

// The user's settings file: the program's file name with ".local" in the application manager's
// AppdataPath; empty when there is no application manager.
QString UserSettingsFileName();

// The all-users settings file: the program's file name with ".common" in the application
// manager's CommonAppdataPath; empty when there is no application manager.
QString CommonSettingsFileName();

// Writes one value into the user's settings file (UserSettingsFileName), only when that file
// exists. A value, section or key holding a line break is refused. True when the value was written.
bool SaveSettingValue(const QString& section, const QString& ident, const QString& value);
// The same for a named settings file; failures are logged under sender.
bool SaveSettingValue(const QString& fileName, const QString& section, const QString& ident, const QString& value,
                      const QString& sender);

class TApplicationManager;

// The settings that must be in force before anything logs or shows text: the 8-bit code page
// ([Common] CodePage of the program's ".common" file, default windows-1250) and the site's keys and
// archive password (CommonDataPath/Secrets.ini). Refused values are logged under sender; the
// defaults stay.
void LoadSiteSettings(const TApplicationManager& manager, const QString& sender);
