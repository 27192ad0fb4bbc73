// Handlers of the transfers into the module's flash memory: firmware upload, voice upload and voice
// delete. Every request is a "PROP => FLASH:..." line, except the voice captions, which are modify
// requests on the module's voice list "VFLIST".

#include "Common/CRC.h"
#include "Common/TLogger.h"
#include "connection/FlashTransfer.h"
#include "connection/ModuleCommand.h"
#include "connection/jobs/Jobs.h"
#include "platform/TLanguageManager.h"

#include <QHash>

#include <optional>

using ModuleCommand::PropRequest;
using ModuleCommand::WithoutLineEnd;

namespace Jobs
{
void RegisterVoiceTexts()
{
    TLanguageManager::Instance().RegisterConstants({
        {"VoiceFileNotAudio", "A kiválasztott fájl nem használható hanganyag. A modulba nem került semmi."},
        {"VoiceConversionFailed", "A hangfájl átalakítása nem sikerült: az átalakító program (ffmpeg) nem indítható "
                                  "el, vagy nem végzett időben. A modulba nem került semmi."},
    });
}

namespace
{
const QString VoiceListTable = QStringLiteral("VFLIST");

QString WriteRequest(qint64 address, const QString& chunk)
{
    return PropRequest("FLASH:WR=" + FlashTransfer::AddressText(address) + "|" + chunk + "|" +
                       FlashTransfer::CheckText(Crc16CcittOfText(chunk, true)));
}

// Sends one flash request; false (with the failure) when it neither succeeded nor was cancelled.
bool SendFlashRequest(TJobContext& context, const TRequest& request, QString& answer, QString& failure)
{
    const TRunResult result = context.Transact(request, answer);
    if (result != TRunResult::Answered && result != TRunResult::Cancelled)
    {
        failure = "Failed, command = " + WithoutLineEnd(request.Text);
        return false;
    }
    return true;
}

// The first address of voice slot from "FLASH:RBA?"; nothing when the answer is not a valid base.
std::optional<qint64> ReadVoiceSlotAddress(TJobContext& context, int slot, const QString& sender, QString& failure)
{
    QString answer;
    const TRunResult result = context.Transact({PropRequest(QStringLiteral("FLASH:RBA?"))}, answer);
    if (result == TRunResult::Cancelled)
        return std::nullopt;
    // Without a sound base address the erase would start at address 0: nothing is erased then.
    const std::optional<qint64> base =
        result == TRunResult::Answered ? FlashTransfer::VoiceBaseAddress(answer) : std::nullopt;
    if (!base)
    {
        failure = "No valid base address, answer = " + answer;
        return std::nullopt;
    }
    LogLine(ltDebug, sender, "Begin address:" + QString::number(*base));
    const qint64 address = FlashTransfer::VoiceSlotAddress(*base, slot);
    LogLine(ltDebug, sender, "Calculated address:" + QString::number(address) + " #" + QString::number(slot));
    return address;
}

bool EraseVoiceSlot(TJobContext& context, qint64 address, QString& failure)
{
    for (int block = 0; block < FlashTransfer::VoiceSlotBlocks && !context.IsCancelled(); ++block)
    {
        const QString request = PropRequest(
            "FLASH:BER=" + FlashTransfer::AddressText(address + qint64(block) * FlashTransfer::FlashBlockSize));
        QString answer;
        if (!SendFlashRequest(context, {request}, answer, failure))
            return false;
    }
    return true;
}

bool SetVoiceCaption(TJobContext& context, int slot, const QString& caption, QString& failure)
{
    QString error;
    if (!ModuleCommand::CheckCommandValue(caption, ModuleCommand::TValueKind::TableValue, error))
    {
        failure = "Caption refused: " + error;
        return false;
    }
    // The module's voice list row of the slot gets the caption.
    const QString request = ModuleCommand::ModifyRequest(VoiceListTable, "<name=" + QString::number(slot) + ">",
                                                         "<caption=" + caption + ">");
    QString answer;
    return SendFlashRequest(context, {request, 100}, answer, failure);
}

// Reads the first address of the voice slot and erases the slot. False (with the failure) when a
// step failed; true with no address when cancelled.
bool PrepareVoiceSlot(TJobContext& context, const QString& sender, int slot, std::optional<qint64>& address,
                      QString& failure)
{
    if (context.IsCancelled())
        return true;
    address = ReadVoiceSlotAddress(context, slot, sender, failure);
    if (!address)
        return context.IsCancelled();
    return context.IsCancelled() || EraseVoiceSlot(context, *address, failure);
}
// The message of a failed voice upload: the conversion's reason when the file never became sound
// data, else the module's write.
QString VoiceFailureConst(FlashTransfer::TConversionFailure conversion)
{
    switch (conversion)
    {
    case FlashTransfer::TConversionFailure::None:
        break;
    case FlashTransfer::TConversionFailure::NotAudio:
        return QStringLiteral("VoiceFileNotAudio");
    case FlashTransfer::TConversionFailure::ConverterFailed:
        return QStringLiteral("VoiceConversionFailed");
    }
    return QStringLiteral("WritingFailure");
}

// The first steps of a voice job: its start is shown, and its filter names the voice slot. Nothing
// (with the failure) when the slot is out of range.
std::optional<int> StartVoiceJob(TJobContext& context, const QString& sender, QString& failure)
{
    RegisterVoiceTexts();
    LogLine(ltDebug, sender, "Start process..");
    context.SetProgress(tmInitialize1, LangText("Initialize"), 0, 0, true);
    const std::optional<int> slot = FlashTransfer::VoiceSlotNumber(context.Job().Filter);
    if (!slot)
        failure = "Voice slot out of range: " + context.Job().Filter;
    return slot;
}
// upload: a voice upload, whose end is told whatever ended it but the user's own stop, and whose
// failure's message stays until the user has read it.
void CompleteVoiceJob(TJobContext& context, const QString& sender, bool failed, const QString& failure,
                      const QString& failureConst, TCallbackPolicy callback, bool upload)
{
    const bool succeeded = !failed && !context.IsCancelled();
    LogLine(ltDebug, sender, succeeded ? "Success." : "Failed.");
    TCompletion completion;
    completion.Succeeded = succeeded;
    completion.Sender = sender;
    completion.FailureLogText = failure;
    completion.FailureConst = failureConst;
    completion.Callback = callback;
    completion.OnlyUserCancelIsSilent = upload;
    completion.FailureMessageStays = upload;
    context.Complete(completion);
}
} // namespace

void FirmwareUpload(TJobContext& context)
{
    const QString sender = QStringLiteral("FirmwareUpload (DataSlot)");
    const FlashTransfer::TFlashTransferSettings settings = FlashTransfer::Settings();
    const TJob& job = context.Job();
    const QString& image = job.Todo;
    const qsizetype length = image.size();
    context.SetProgress(tmWrite, job.ProgressbarText, static_cast<int>(length), 0, true);
    LogLine(ltDebug, sender, "Upload new firmware..");

    bool failed = false;
    QString lastRequest;
    QString error;
    // A broken image is refused before anything reaches the module.
    if (!FlashTransfer::IsFirmwareText(image, error))
    {
        failed = true;
        lastRequest = "(nothing sent) " + error;
    }

    const int chunkSize = FlashTransfer::FirmwareChunkSize(context.ConnectionMode());
    qsizetype offset = 0;
    QHash<qsizetype, int> resends; // by the offset of the block resent
    while (!failed && offset < length && !context.IsCancelled())
    {
        const QString chunk = image.mid(offset, chunkSize);
        const QString request = WriteRequest(offset / 2, chunk);
        lastRequest = WithoutLineEnd(request);
        LogLine(ltDebug, sender, lastRequest);
        QString answer;
        // Only a chunk that never reached the module is sent again as it is; after any other
        // failure the upload goes back to the start of a block.
        const TRunResult result = context.Transact({request, 1, TRepeat::Resume}, answer);
        if (result == TRunResult::Answered)
        {
            context.SetProgressPosition(static_cast<int>(offset));
            context.Sleep(settings.firmwareChunkPause);
            offset += chunk.size();
        }
        else if (result != TRunResult::Cancelled)
        {
            const bool steppedAside = result == TRunResult::SteppedAside;
            if (offset > 0)
            {
                // Back to the start of the block that holds the last character sent; a block the
                // module keeps refusing ends the upload instead of looping for ever.
                const qsizetype rewound = FlashTransfer::FirmwareRewindOffset(offset);
                if (!steppedAside && ++resends[rewound] > settings.firmwareBlockRetries)
                {
                    LogLine(ltError, sender,
                            "Block at " + QString::number(rewound) + " refused " + QString::number(resends[rewound]) +
                                " times");
                    failed = true;
                }
                else
                {
                    LogLine(ltDebug, sender, "Resend " + QString::number(rewound) + " -> " + QString::number(offset));
                    offset = rewound;
                }
            }
            else if (!steppedAside)
                failed = true;
        }
    }

    if (!failed && !context.IsCancelled())
    {
        // Every chunk is in the module: the bar is full while its size and checksum follow.
        context.SetProgressPosition(static_cast<int>(length));
        LogLine(ltDebug, sender, "Send size..");
        const QString request = PropRequest("FLASH:FWSIZ=" + QString::number(length / 2));
        lastRequest = WithoutLineEnd(request);
        QString answer;
        QString failure;
        failed = !SendFlashRequest(context, {request}, answer, failure);
        if (!failed && !context.IsCancelled())
        {
            LogLine(ltDebug, sender, "Send CRC..");
            const QString crcRequest = PropRequest("FLASH:FWCRC=" + QString::number(Crc16CcittOfText(image, false)));
            lastRequest = WithoutLineEnd(crcRequest);
            failed = !SendFlashRequest(context, {crcRequest}, answer, failure);
        }
    }

    const bool cancelled = context.IsCancelled();
    const bool succeeded = !failed && !cancelled;
    LogLine(ltDebug, sender, succeeded ? "Success." : "Failed.");
    TCompletion completion;
    completion.Succeeded = succeeded;
    completion.Sender = sender;
    completion.FailureLogText = "Failed, command = " + lastRequest;
    completion.FailureConst = "WritingFailure";
    // A lost link (or a connect given up after it) leaves the module mid-update: the user is told.
    // Only the user's own stop ends the upload without a word.
    completion.OnlyUserCancelIsSilent = true;
    // The failure stays on the screen over the end of the connection that follows, until the user
    // has read it.
    completion.FailureMessageStays = true;
    // The module restarts or is left mid-update: the callback (the main window's disconnect) runs
    // whatever the outcome, at once: nothing more goes to a module that applies its new firmware.
    // It is given an answer when the module took the whole image; the restart wait, with the
    // module's notice, follows once the link is closed.
    completion.Callback = TCallbackPolicy::Always;
    if (succeeded)
    {
        completion.HasResult = true;
        completion.Result = lastRequest;
    }
    LogLine(ltDebug, sender, "Clear job..");
    LogLine(ltDebug, sender, "Synchronize..");
    context.Complete(completion);
    LogLine(ltDebug, sender, "Synchronize..done.");
}

void VoiceUpload(TJobContext& context)
{
    const QString sender = QStringLiteral("VoiceUpload (DataSlot)");
    const TJob& job = context.Job();
    QString failure;
    const std::optional<int> slot = StartVoiceJob(context, sender, failure);
    bool failed = !slot;

    QByteArray sound;
    // The file is converted before anything reaches the module: a file that is not usable audio
    // leaves the slot as it was. A cancel or the slot's stop ends the conversion at once, not at its
    // time limit.
    FlashTransfer::TConversionFailure conversion = FlashTransfer::TConversionFailure::None;
    if (!failed && !context.IsCancelled())
        failed = !FlashTransfer::ConvertVoiceFile(job.Todo, sound, failure, conversion,
                                                  [&] { return context.IsCancelled(); });

    std::optional<qint64> address;
    if (!failed)
        failed = !PrepareVoiceSlot(context, sender, *slot, address, failure);

    if (!failed && address && !context.IsCancelled())
    {
        const QString text = FlashTransfer::VoiceDataText(sound);
        const qsizetype size = text.size();
        context.SetProgress(tmWrite, job.ProgressbarText, static_cast<int>(size), 0, true);
        const int chunkSize = FlashTransfer::VoiceChunkSize(context.ConnectionMode());
        qsizetype position = 0;
        while (!failed && position < size && !context.IsCancelled())
        {
            const QString chunk = text.mid(position, chunkSize);
            const QString request = WriteRequest(*address + position / 2, chunk);
            LogLine(ltDebug, sender, WithoutLineEnd(request));
            QString answer;
            // A chunk that failed while a waiting request was pending is sent again.
            failed = !SendFlashRequest(context, {request}, answer, failure);
            if (!failed && !context.IsCancelled())
            {
                context.SetProgressPosition(static_cast<int>(position));
                position += chunk.size();
            }
        }
    }

    if (!failed && address && !context.IsCancelled())
        failed = !SetVoiceCaption(context, *slot, FlashTransfer::VoiceCaption(job.Todo), failure);

    // The user learns that the upload did not happen (nothing else would tell), and why when the
    // file was the reason.
    CompleteVoiceJob(context, sender, failed, failure, VoiceFailureConst(conversion),
                     TCallbackPolicy::FailureOnlyOnFailure, true);
}

void VoiceDelete(TJobContext& context)
{
    const QString sender = QStringLiteral("VoiceDelete (DataSlot)");
    QString failure;
    const std::optional<int> slot = StartVoiceJob(context, sender, failure);
    bool failed = !slot;
    std::optional<qint64> address;
    if (!failed)
        failed = !PrepareVoiceSlot(context, sender, *slot, address, failure);
    if (!failed && address && !context.IsCancelled())
        failed = !SetVoiceCaption(context, *slot, "Audio " + QString::number(*slot), failure);

    // A failed erase is reported as a failure even when the caller asked for a forced callback:
    // the success callback tells the user that the voice is gone.
    CompleteVoiceJob(context, sender, failed, failure, QString(), TCallbackPolicy::IgnoreForced, false);
}
} // namespace Jobs
