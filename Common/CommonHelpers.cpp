/*
 * Gathers small helpers used across the program: type names, the MAC address, hexadecimal and
 * variant conversions, substring search, ANSI bytes, a child-process runner, and settings writers
 * and loaders. RunInCommandLine starts a QProcess and polls it in short slices against its time
 * limit and a cancel callback. It sends each piece of merged output through a stateful decoder and
 * the secret mask into the log. The settings writers get their file names from
 * g_ApplicationManager and refuse to write when it is absent or the file does not exist.
 */
#include "Common/CommonHelpers.h"

#include "Common/CRC.h"
#include "Common/TApplicationManager.h"
#include "Common/TLogMask.h"
#include "Common/TLogger.h"
#include "Common/TSecrets.h"
#include "platform/Folders.h"
#include "platform/TCodePage.h"
#include "platform/TIniFile.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QNetworkInterface>
#include <QProcess>
#include <QStringDecoder>

#include <cmath>
#include <cstdlib>
#include <cxxabi.h>
#include <limits>
#include <memory>
#include <stdexcept>

namespace
{
// This is the sender name for every log line the runner and its output logging write.
const char* const RunSender = "RunInCommandLine";
// The child's output is logged in pieces of at most this many bytes.
constexpr qint64 OutputPieceSize = 255;
// How long a killed child is given to go away.
constexpr int KillWaitMs = 3000;

bool HasLineBreak(const QString& text)
{
    return text.contains('\r') || text.contains('\n');
}

// The command as one line for the log, each part quoted when it holds a blank or a quote.
QString CommandText(const QString& program, const QStringList& arguments)
{
    QStringList parts;
    for (const QString& part : QStringList{program} + arguments)
    {
        // Empty parts are quoted too, so they show in the log line as "".
        if (!part.isEmpty() && !part.contains(' ') && !part.contains('"') && !part.contains('\t'))
            parts.append(part);
        else
            parts.append('"' + QString(part).replace('"', "\\\"") + '"');
    }
    return parts.join(' ');
}

void LogOutput(QProcess& process, QStringDecoder& decoder)
{
    // The loop reads until the buffer is empty. The decoder keeps an incomplete multibyte sequence
    // from one piece and finishes it with the next, so a character split at the 255-byte edge is
    // not garbled.
    while (process.bytesAvailable() > 0)
    {
        const QByteArray piece = process.read(OutputPieceSize);
        if (piece.isEmpty())
            break;
        const QString text = decoder(piece);
        // A piece that only began a multibyte character decodes to nothing and is skipped.
        if (!text.isEmpty())
            LogLine(ltDebug, RunSender, TLogMask::MaskSecrets(text));
    }
}
} // namespace

QString BoolText(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

QString TypeName(const std::type_info& type)
{
    int status = 0;
    // __cxa_demangle returns a malloc'd buffer, so a unique_ptr owns it and frees it with
    // std::free. On failure status is nonzero and the raw compiler name is used instead.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return QString::fromLatin1(status == 0 && name ? name.get() : type.name());
}

QString GetMacAddress()
{
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& item : interfaces)
    {
        if (item.type() == QNetworkInterface::Loopback)
            continue;
        const QString address = item.hardwareAddress();
        // Only Ethernet-style six-byte addresses; tunnels and the like report none or other forms.
        if (address.size() != 17 || address == "00:00:00:00:00:00")
            continue;
        // The first qualifying interface in the order Qt lists them wins.
        return address.toLower();
    }
    return "00:00:00:00:00:00";
}

std::optional<QByteArray> HexToBytes(const QString& text)
{
    bool ok = false;
    QByteArray bytes = HexTextToBytes(text, &ok);
    if (!ok)
        return std::nullopt;
    return bytes;
}

qint32 VariantToInteger(const QVariant& value)
{
    // Invalid, null or empty values count as 0 rather than as an error.
    if (!value.isValid() || value.isNull())
        return 0;
    const QString text = value.toString();
    if (text.isEmpty())
        return 0;
    qint64 number = 0;
    bool ok = false;
    // Strings are parsed strictly in base 10 after trimming, so " 42 " gives 42 but "0x10" or
    // "4.2" throws. Other types use QVariant's own conversion.
    const int type = value.typeId();
    if (type == QMetaType::Double || type == QMetaType::Float)
    {
        const double d = value.toDouble();
        // The 1e18 bound keeps the cast to qint64 defined. The range check below then rejects
        // anything outside 32 bits.
        ok = std::isfinite(d) && std::fabs(d) < 1e18;
        // For example, 2.5 becomes 2 and 3.5 becomes 4.
        if (ok)
            number = static_cast<qint64>(std::nearbyint(d)); // to nearest, ties to even
    }
    else if (type == QMetaType::QString || type == QMetaType::QByteArray)
        number = text.trimmed().toLongLong(&ok, 10);
    else
        number = value.toLongLong(&ok);
    // Values out of range, such as 3000000000, throw rather than wrap.
    if (!ok || number < std::numeric_limits<qint32>::min() || number > std::numeric_limits<qint32>::max())
        throw std::invalid_argument("'" + text.toStdString() + "' is not a 32-bit integer");
    return static_cast<qint32>(number);
}

void SplitToList(QChar delimiter, const QString& text, QStringList& list)
{
    list.clear();
    // Without this check, QString::split of an empty text would return one empty part.
    if (text.isEmpty())
        return;
    list = text.split(delimiter, Qt::KeepEmptyParts);
}

qsizetype PosOfBytes(const QByteArray& subText, const QByteArray& text)
{
    // The early 0 keeps an empty subText from becoming position 1 through the +1 below. For
    // example, "bc" in "abc" gives indexOf 1 and so position 2; when absent, -1 becomes 0.
    if (subText.isEmpty() || text.isEmpty() || subText.size() > text.size())
        return 0;
    return text.indexOf(subText) + 1;
}

qsizetype PosOfBytes(const QString& subText, const QString& text)
{
    // Positions count UTF-8 bytes, not characters: an "é" before the match moves it two places,
    // not one.
    return PosOfBytes(subText.toUtf8(), text.toUtf8());
}

QByteArray AnsiToBytes(const QString& text)
{
    return TCodePage::ToAnsi(text);
}

bool RunInCommandLine(const QString& program, const QStringList& arguments, const QString& currentDirectory,
                      QString& error, std::chrono::milliseconds timeLimit, const std::function<bool()>& cancelled,
                      TRunFailure* failure)
{
    // failure is reset first, so a success leaves it at None.
    if (failure)
        *failure = TRunFailure::None;
    auto fail = [&](TRunFailure kind, const QString& reason) {
        // Each failure path logs the masked reason, stores the reason in error, records the kind
        // and returns false in a single statement.
        LogLine(ltError, RunSender, TLogMask::MaskSecrets(reason));
        error = reason;
        if (failure)
            *failure = kind;
        return false;
    };

    LogLine(ltDebug, RunSender, "Command: " + TLogMask::MaskSecrets(CommandText(program, arguments)));
    if (program.isEmpty())
        return fail(TRunFailure::NotStarted, "No program to run");

    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (!currentDirectory.isEmpty())
        process.setWorkingDirectory(currentDirectory);
    // Merged channels send standard error into the same read buffer, so both streams are logged in
    // the order the child wrote them.
    process.setProcessChannelMode(QProcess::MergedChannels);
    // With a null standard input, a child that reads input sees end of file instead of waiting.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QIODevice::ReadOnly);
    // The start wait is bounded by the same limit. The timer below starts only once the child
    // runs, so starting time is not counted against the run.
    if (!process.waitForStarted(static_cast<int>(timeLimit.count())))
        return fail(TRunFailure::NotStarted, "Cannot start " + program + ": " + process.errorString());

    // The child's output is decoded as the system's local 8-bit encoding.
    QStringDecoder decoder(QStringDecoder::System);
    QElapsedTimer timer;
    timer.start();
    bool timedOut = false;
    bool stopped = false;
    while (process.state() != QProcess::NotRunning)
    {
        // left bounds each wait, so the last slice ends at the limit instead of up to 100 ms past
        // it.
        const qint64 left = timeLimit.count() - timer.elapsed();
        if (left <= 0)
        {
            timedOut = true;
            break;
        }
        if (cancelled && cancelled())
        {
            stopped = true;
            break;
        }
        // Short slices, so the time limit and a cancel are seen even when the child writes nothing.
        if (process.waitForReadyRead(static_cast<int>(qMin<qint64>(left, 100))))
            LogOutput(process, decoder);
    }
    if (timedOut || stopped)
    {
        // After the kill, the code waits for the end and drains what the child wrote before it
        // died, so its last output still reaches the log.
        process.kill();
        process.waitForFinished(KillWaitMs);
        LogOutput(process, decoder);
        if (stopped)
            return fail(TRunFailure::Cancelled, program + " was stopped: cancelled");
        return fail(TRunFailure::TimedOut,
                    QString("%1 did not end within %2 ms and was stopped").arg(program).arg(timeLimit.count()));
    }
    // This final read catches output that arrived between the last slice and the exit.
    LogOutput(process, decoder);
    // A killed or crashed child reports CrashExit, and its exit code means nothing then, so the
    // status is checked before the code.
    if (process.exitStatus() != QProcess::NormalExit)
        return fail(TRunFailure::Crashed, program + " ended abnormally: " + process.errorString());
    if (process.exitCode() != 0)
        return fail(TRunFailure::ExitCode, QString("%1 ended with exit code %2").arg(program).arg(process.exitCode()));
    LogLine(ltDebug, RunSender, "Processing completed successfully.");
    return true;
}

QString UserSettingsFileName()
{
    // A missing manager gives an empty name, not an exception.
    return g_ApplicationManager ? g_ApplicationManager->UserSettingsFileName(".local") : QString();
}

QString CommonSettingsFileName()
{
    return g_ApplicationManager ? g_ApplicationManager->CommonSettingsFileName(".common") : QString();
}

bool SaveSettingValue(const QString& section, const QString& ident, const QString& value)
{
    if (!g_ApplicationManager)
    {
        LogLine(ltError, "SaveSettingValue", "No application manager");
        return false;
    }
    return SaveSettingValue(UserSettingsFileName(), section, ident, value, "SaveSettingValue");
}

bool SaveSettingValue(const QString& fileName, const QString& section, const QString& ident, const QString& value,
                      const QString& sender)
{
    // A line break would split the INI line and let the value start a new key or section. So all
    // three are checked before any file is touched.
    if (HasLineBreak(section) || HasLineBreak(ident) || HasLineBreak(value))
    {
        LogLine(ltError, sender,
                "A line break in [" + EscapeLineBreaks(section) + "] " + EscapeLineBreaks(ident) +
                    " is refused; the value was not written");
        return false;
    }
    // A missing file is neither created nor logged; the caller sees only false.
    if (!QFileInfo::exists(fileName))
        return false;
    TIniFile ini(fileName);
    if (!ini.Loaded())
    {
        LogLine(ltError, sender, "Cannot read " + fileName);
        return false;
    }
    if (!ini.WriteString(section, ident, value))
    {
        LogLine(ltError, sender, ini.ErrorText());
        return false;
    }
    return true;
}

void LoadSiteSettings(const TApplicationManager& manager, const QString& sender)
{
    // A missing key gives TCodePage::DefaultCodePage.
    const TIniFile common(manager.CommonSettingsFileName(".common"), false);
    const QString codePage = common.ReadString("Common", "CodePage", TCodePage::DefaultCodePage);
    // The code page is set before the secrets are loaded. A refused name leaves the previous code
    // page in force.
    if (!TCodePage::SetCodePage(codePage))
        LogLine(ltError, sender, "Unknown code page " + codePage + "; keeping " + TCodePage::CodePage());
    QString secretsError;
    // Secrets.ini is read from CommonDataPath, the brand's shared Common folder, not from the
    // program's own folder.
    if (!TSecrets::LoadFrom(manager.CommonDataPath() + "/Secrets.ini", secretsError))
        LogLine(ltError, sender, "Secrets.ini: " + secretsError);
}
