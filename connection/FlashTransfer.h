#pragma once

#include "Common/CommonHelpers.h"
#include "connection/JobTypes.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

// Rules and helpers of the transfers into the module's flash memory: firmware chunks, the voice
// area, the voice data text, the WAV reader and the voice conversion with the ffmpeg program.
namespace FlashTransfer
{
inline constexpr int FlashBlockSize = 4096; // bytes erased by one "FLASH:BER="
inline constexpr int VoiceSlotSize = 40960; // ten blocks per voice slot
inline constexpr int VoiceSlotBlocks = VoiceSlotSize / FlashBlockSize;
inline constexpr int MaxVoiceTextLength = 81912; // hexadecimal characters written into one slot
inline constexpr int FirstVoiceSlot = 1;
inline constexpr int LastVoiceSlot = 15;
inline constexpr int FirmwareRewindCharacters = 8192; // a firmware block as hexadecimal characters
inline constexpr int VoiceSeconds = 10;               // the module plays at most this long

// Settings of the transfers. The ffmpeg program is found on PATH unless a site names another one.
struct TFlashTransferSettings
{
    QString ffmpegProgram = QStringLiteral("ffmpeg");
    std::chrono::milliseconds conversionTimeLimit{60000}; // the converter is killed after this
    std::chrono::milliseconds outputWait{1000};           // wait for the converted file to appear
    std::chrono::milliseconds outputPoll{10};
    std::chrono::milliseconds afterConversion{1000};  // pause before the converted file is read
    std::chrono::milliseconds firmwareChunkPause{30}; // after each acknowledged firmware chunk
    int firmwareBlockRetries = 3;                     // resends of one block before the upload fails
    QString workRoot; // parent of the conversion's work folders; empty: AppdataPath + "/Temp"
};

TFlashTransferSettings Settings();
void SetSettings(const TFlashTransferSettings& settings);

// Characters of one firmware chunk (1024 over USB, 256 otherwise) and of one voice chunk (4096 over
// USB, 512 otherwise).
int FirmwareChunkSize(TConnectionMode mode);
int VoiceChunkSize(TConnectionMode mode);

// Address as 8 upper-case hexadecimal digits; check value as 4.
QString AddressText(qint64 address);
QString CheckText(uint16_t check);

// True when text is a non-empty firmware image: an even number of hexadecimal digits. Otherwise
// false with the reason in error.
[[nodiscard]] bool IsFirmwareText(const QString& text, QString& error);

// Offset from which the firmware upload resends after a failed chunk at offset: the start of the
// block that holds the last character sent before it.
qsizetype FirmwareRewindOffset(qsizetype offset);

// Each byte as two upper-case hexadecimal digits, the low digit first (0x1F gives "F1"), cut to
// MaxVoiceTextLength characters.
QString VoiceDataText(const QByteArray& data);

// The voice slot number of a job's filter; nothing unless it is a whole number from 1 to 15.
std::optional<int> VoiceSlotNumber(const QString& filter);

// The base address of the voice area from the answer to "FLASH:RBA?" (the decimal number after its
// first "="); nothing unless it is a positive number that leaves room for every slot below 2^32.
std::optional<qint64> VoiceBaseAddress(const QString& answer);

// The first address of voice slot n.
qint64 VoiceSlotAddress(qint64 base, int slot);

// The caption of an uploaded voice: the file name without folder and extension, without the
// characters a module command cannot carry, at most 20 characters.
QString VoiceCaption(const QString& sourcePath);

// The sound data of a WAV file: the "data" chunk that ends exactly at the end of the file (a pad
// byte after an odd size included). False when there is none, with the reason in error.
[[nodiscard]] bool ReadWaveData(const QString& fileName, QByteArray& data, QString& error);

// ffmpeg's arguments that turn source into 8 kHz mono G.726 ADPCM at 32 kbit/s, at most 10 s, in
// the WAV file output. Both paths are given as files, so no name is taken for an option or a URL.
QStringList VoiceConversionArguments(const QString& source, const QString& output);

// Runs the conversion with the configured program and time limit in workFolder; true when ffmpeg
// ended with exit code 0. Blocks the calling thread; ffmpeg is killed as soon as cancelled returns
// true.
[[nodiscard]] bool ConvertVoice(const QString& source, const QString& output, const QString& workFolder, QString& error,
                                const std::function<bool()>& cancelled = {}, TRunFailure* failure = nullptr);

// Why a voice file was not converted.
enum class TConversionFailure
{
    None,
    NotAudio,        // ffmpeg refused the file, or its result holds no sound: not usable audio
    ConverterFailed, // no work folder, or ffmpeg did not start, crashed, ran out of time or was stopped
};

// Converts source in a private work folder of its own (0700, under the settings' workRoot, removed
// with everything in it before this returns) and reads the sound data of the result. False with the
// reason in error (the detail, for the log) and failure; a cancel ends the conversion and the waits
// at once.
[[nodiscard]] bool ConvertVoiceFile(const QString& source, QByteArray& sound, QString& error,
                                    TConversionFailure& failure, const std::function<bool()>& cancelled = {});
} // namespace FlashTransfer
