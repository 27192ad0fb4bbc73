/*
 * Helpers for firmware and voice transfers to the module: chunk sizes per connection mode,
 * fixed-width hexadecimal texts, checks of firmware images, voice slot addressing and captions,
 * and turning an audio file into G.726 sound bytes. Settings are shared process-wide behind a
 * mutex, and every reader takes a copy. ConvertVoiceFile runs ffmpeg through RunInCommandLine into
 * a temporary work folder, waits for its output, then extracts the last "data" chunk of the
 * resulting WAV with ReadWaveData.
 */
#include "connection/FlashTransfer.h"

#include "Common/CommonHelpers.h"
#include "Common/TApplicationManager.h"
#include "Common/TLogger.h"
#include "connection/ModuleCommand.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <mutex>
#include <thread>

namespace FlashTransfer
{
namespace
{
std::mutex g_SettingsLock;
TFlashTransferSettings g_Settings;

// A WAV file is read whole; a converted voice is some 40 kB, so this leaves ample room.
constexpr qint64 MaxWaveFileSize = 64 * 1024 * 1024;
constexpr int CaptionLength = 20;
// For example, 4096 becomes "00001000"; a voice base is accepted only when every slot ends at or
// below this limit.
constexpr qint64 AddressLimit = qint64(1) << 32; // addresses are sent as 8 hexadecimal digits

bool IsHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'F') || (u >= 'a' && u <= 'f');
}

// A character a caption can carry: what the module-command check allows inside a table value, and
// no other control character either.
bool IsCaptionCharacter(QChar c)
{
    QString error;
    return c.unicode() >= 0x20 && c.unicode() != 0x7F &&
           ModuleCommand::CheckCommandValue(QString(c), ModuleCommand::TValueKind::TableValue, error);
}

// The parent of the conversion work folders, created readable by its owner only.
QString WorkRoot(const TFlashTransferSettings& settings)
{
    // Without a configured root, the application's data path is used, or the system temp folder
    // when no application manager exists; "/Temp" is appended in both cases. Permissions are
    // narrowed only when the folder exists or could be made, but the path is returned either way.
    QString root = settings.workRoot;
    if (root.isEmpty())
        root = (g_ApplicationManager ? g_ApplicationManager->AppdataPath() : QDir::tempPath()) + "/Temp";
    if (QDir().mkpath(root))
        QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return root;
}

// Waits up to duration in steps of poll; a cancel ends the wait.
void WaitUnlessCancelled(std::chrono::milliseconds duration, std::chrono::milliseconds poll,
                         const std::function<bool()>& cancelled)
{
    const auto end = std::chrono::steady_clock::now() + duration;
    // A zero or negative poll becomes 1 ms so the loop cannot spin, and no sleep runs past end. A
    // cancel seen at any check returns at once.
    const auto step = std::max(poll, std::chrono::milliseconds(1));
    while (!(cancelled && cancelled()))
    {
        const auto now = std::chrono::steady_clock::now();
        if (now >= end)
            return;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(step, end - now));
    }
}
} // namespace

TFlashTransferSettings Settings()
{
    // Returns a copy, so a caller keeps a consistent set even when SetSettings runs meanwhile.
    std::lock_guard lock(g_SettingsLock);
    return g_Settings;
}

void SetSettings(const TFlashTransferSettings& settings)
{
    std::lock_guard lock(g_SettingsLock);
    g_Settings = settings;
}

int FirmwareChunkSize(TConnectionMode mode)
{
    return mode == cmUSB ? 1024 : 256;
}

int VoiceChunkSize(TConnectionMode mode)
{
    return mode == cmUSB ? 4096 : 512;
}

QString AddressText(qint64 address)
{
    return QStringLiteral("%1").arg(address, 8, 16, QLatin1Char('0')).toUpper();
}

QString CheckText(uint16_t check)
{
    // For example, 255 becomes "00FF".
    return QStringLiteral("%1").arg(check, 4, 16, QLatin1Char('0')).toUpper();
}

bool IsFirmwareText(const QString& text, QString& error)
{
    auto fail = [&](const QString& reason) {
        error = reason;
        return false;
    };
    // Each byte needs two characters, so an empty or odd-length text cannot be a full image. Only
    // 0-9, A-F and a-f pass.
    if (text.isEmpty())
        return fail(QStringLiteral("The firmware image is empty"));
    if (text.size() % 2 != 0)
        return fail(QStringLiteral("The firmware image has an odd number of characters (%1)").arg(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i)
    {
        if (!IsHexDigit(text[i]))
            return fail(QStringLiteral("The firmware image holds a character that is not hexadecimal at %1").arg(i));
    }
    return true;
}

qsizetype FirmwareRewindOffset(qsizetype offset)
{
    if (offset <= 0)
        return 0;
    // Rounds down to the nearest multiple of FirmwareRewindCharacters that lies strictly below
    // offset. An offset of exactly k steps goes back to k−1 steps, and k steps plus one goes back
    // to k steps; zero and negative offsets give 0.
    return ((offset - 1) / FirmwareRewindCharacters) * FirmwareRewindCharacters;
}

QString VoiceDataText(const QByteArray& data)
{
    static const char digits[] = "0123456789ABCDEF";
    // Input beyond MaxVoiceTextLength / 2 bytes is dropped, so the text never exceeds
    // MaxVoiceTextLength.
    const qsizetype bytes = std::min<qsizetype>(data.size(), MaxVoiceTextLength / 2);
    QString text;
    text.reserve(bytes * 2);
    for (qsizetype i = 0; i < bytes; ++i)
    {
        const auto value = static_cast<uint8_t>(data[i]);
        // The low nibble is written first, so the byte 0x3A becomes "A3".
        text.append(QLatin1Char(digits[value & 0x0F]));
        text.append(QLatin1Char(digits[value >> 4]));
    }
    return text;
}

std::optional<int> VoiceSlotNumber(const QString& filter)
{
    bool ok = false;
    // Spaces around the number are allowed; " 3 " gives 3 when 3 lies within
    // FirstVoiceSlot..LastVoiceSlot.
    const int slot = filter.trimmed().toInt(&ok);
    if (!ok || slot < FirstVoiceSlot || slot > LastVoiceSlot)
        return std::nullopt;
    return slot;
}

std::optional<qint64> VoiceBaseAddress(const QString& answer)
{
    const qsizetype equals = answer.indexOf('=');
    if (equals < 0)
        return std::nullopt;
    QString number = answer.mid(equals + 1).trimmed();
    // The answer may end with a line end of its own.
    while (!number.isEmpty() && (number.back() == '\r' || number.back() == '\n'))
        number.chop(1);
    bool ok = false;
    const qint64 base = number.toLongLong(&ok, 10);
    // The slot after LastVoiceSlot starts where the last slot ends, so this check keeps every slot
    // within the 32-bit address range. A zero, negative or non-decimal base is refused.
    if (!ok || base <= 0 || VoiceSlotAddress(base, LastVoiceSlot + 1) > AddressLimit)
        return std::nullopt;
    return base;
}

qint64 VoiceSlotAddress(qint64 base, int slot)
{
    // Slots count from 1: slot 1 starts at base, and slot 2 starts one VoiceSlotSize later.
    return base + qint64(slot) * VoiceSlotSize - VoiceSlotSize;
}

QString VoiceCaption(const QString& sourcePath)
{
    const QString name = QFileInfo(sourcePath).completeBaseName();
    QString caption;
    for (QChar c : name)
    {
        if (IsCaptionCharacter(c))
            caption.append(c);
    }
    // Characters are filtered first and the result is then cut to 20 characters. "voice.hello.wav"
    // keeps "voice.hello" before the filtering.
    return caption.left(CaptionLength);
}

bool ReadWaveData(const QString& fileName, QByteArray& data, QString& error)
{
    data.clear();
    auto fail = [&](const QString& reason) {
        error = reason;
        return false;
    };
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return fail("Cannot open " + fileName + ": " + file.errorString());
    // The size is checked before the whole file is read. A short read is caught below by comparing
    // lengths.
    if (file.size() > MaxWaveFileSize)
        return fail("The file is too large: " + fileName);
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError || content.size() != file.size())
        return fail("Cannot read " + fileName + ": " + file.errorString());

    const qsizetype fileSize = content.size();
    qsizetype from = 0;
    for (;;)
    {
        const qsizetype tag = content.indexOf("data", from);
        // A match needs room for its 4-byte size field after the tag, or the scan ends with a
        // failure.
        if (tag < 0 || tag + 8 > fileSize)
            return fail("No sound data chunk at the end of " + fileName);
        const auto byteAt = [&](qsizetype i) { return static_cast<uint32_t>(static_cast<uint8_t>(content[i])); };
        const qint64 size =
            byteAt(tag + 4) | (byteAt(tag + 5) << 8) | (byteAt(tag + 6) << 16) | (byteAt(tag + 7) << 24);
        // The size is little-endian, and an odd size is followed by one pad byte. In a 100-byte
        // file, a tag at 44 with size 48 ends at 100 and gives bytes 52..99; size 47 also ends at
        // 100 but gives 47 bytes.
        const qint64 end = tag + 8 + size + (size % 2);
        if (end == fileSize)
        {
            data = content.mid(tag + 8, size);
            return true;
        }
        // Not the last chunk (or a "data" inside another chunk): scan on after the size field.
        from = tag + 5;
    }
}

QStringList VoiceConversionArguments(const QString& source, const QString& output)
{
    const QString seconds = QString::number(VoiceSeconds);
    // The file-only protocol list and the "file:" prefixes make ffmpeg read both paths as local
    // files, even when a name contains a colon. "-t" appears before the input and before the
    // output, so both reading and writing stop at VoiceSeconds.
    return {QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"), QStringLiteral("-protocol_whitelist"),
            QStringLiteral("file"), QStringLiteral("-t"), seconds, QStringLiteral("-i"),
            "file:" + QFileInfo(source).absoluteFilePath(),
            // "-b" alone sets only a video bit rate in ffmpeg 5; the audio one needs its own form.
            QStringLiteral("-b:a"), QStringLiteral("32000"), QStringLiteral("-ar"), QStringLiteral("8000"),
            QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-acodec"), QStringLiteral("adpcm_g726"),
            QStringLiteral("-t"), seconds, "file:" + QFileInfo(output).absoluteFilePath()};
}

bool ConvertVoice(const QString& source, const QString& output, const QString& workFolder, QString& error,
                  const std::function<bool()>& cancelled, TRunFailure* failure)
{
    const TFlashTransferSettings settings = Settings();
    // Takes its own copy of the settings, separate from any copy the caller holds.
    return RunInCommandLine(settings.ffmpegProgram, VoiceConversionArguments(source, output), workFolder, error,
                            settings.conversionTimeLimit, cancelled, failure);
}

bool ConvertVoiceFile(const QString& source, QByteArray& sound, QString& error, TConversionFailure& failure,
                      const std::function<bool()>& cancelled)
{
    failure = TConversionFailure::None;
    const TFlashTransferSettings settings = Settings();
    const QString stamp = QDateTime::currentDateTime().toString("yyyyMMdd_HHmmss");
    // The "XXXXXX" part is replaced by random characters, so two conversions in the same second
    // get different folders. The folder and the converted file go when workFolder is destroyed on
    // return.
    QTemporaryDir workFolder(WorkRoot(settings) + "/" + stamp + "_XXXXXX");
    if (!workFolder.isValid())
    {
        error = "Cannot create a work folder: " + workFolder.errorString();
        failure = TConversionFailure::ConverterFailed;
        return false;
    }
    const QString workFile = workFolder.path() + "/" + stamp + ".wav";
    const QString commandLine = settings.ffmpegProgram + " " + VoiceConversionArguments(source, workFile).join(' ');
    LogLine(ltDebug, "VoiceUpload (DataSlot)", "ffmpeg command:" + commandLine);

    QString reason;
    TRunFailure run = TRunFailure::None;
    if (!ConvertVoice(source, workFile, workFolder.path(), reason, cancelled, &run))
    {
        error = "Conversion failed: " + reason;
        // ffmpeg ends with an exit code of its own when it cannot read the file as sound.
        failure = run == TRunFailure::ExitCode ? TConversionFailure::NotAudio : TConversionFailure::ConverterFailed;
        return false;
    }
    // From here on ffmpeg took the file but gave nothing usable.
    failure = TConversionFailure::NotAudio;
    const auto deadline = std::chrono::steady_clock::now() + settings.outputWait;
    // Polls until the output appears, outputWait has passed, or a cancel arrives; the pause after
    // it always runs unless a cancel arrives.
    while (!QFileInfo::exists(workFile) && std::chrono::steady_clock::now() < deadline && !(cancelled && cancelled()))
        std::this_thread::sleep_for(std::max(settings.outputPoll, std::chrono::milliseconds(1)));
    WaitUnlessCancelled(settings.afterConversion, settings.outputPoll, cancelled);
    if (!QFileInfo::exists(workFile))
    {
        error = "File not found:" + workFile;
        return false;
    }
    if (!ReadWaveData(workFile, sound, reason))
    {
        error = "(" + commandLine + ") -> " + reason;
        return false;
    }
    if (sound.isEmpty())
    {
        error = "(" + commandLine + ") -> no sound data";
        return false;
    }
    // Reset only here, so every early return after the conversion reports NotAudio.
    failure = TConversionFailure::None;
    return true;
}
} // namespace FlashTransfer
