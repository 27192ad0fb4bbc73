// The data slot's transfers into the module's flash memory: firmware upload, voice upload and voice
// delete. Every request is a "PROP => FLASH:..." line, except the voice captions, which are modify
// requests on the module's voice list "VFLIST".

#include "Common/CRC.h"
#include "Common/TApplicationManager.h"
#include "Common/TLogger.h"
#include "connection/FlashTransfer.h"
#include "connection/ModuleCommand.h"
#include "connection/TDataSlot.h"
#include "platform/TLanguageManager.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <mutex>

namespace
{
const QString PropPrefix = QStringLiteral("PROP => ");
const QString LineEnd = QStringLiteral("\r\n");
// The module's voice list, whose rows SetVoiceCaption modifies by slot number.
const QString VoiceListTable = QStringLiteral("VFLIST");

void RegisterFlashTexts()
{
    // The first caller registers the text; concurrent first calls wait for it, and later calls do
    // nothing.
    static std::once_flag once;
    std::call_once(once, [] {
        TLanguageManager::Instance().RegisterConstants({
            {"ApplyFirmwareUpdate", "A modul feldolgozza a frissítést, majd újraindul. Ez eltart egy ideig, kérem "
                                    "várjon és ne áramtalanítsa a modult!"},
        });
    });
}

QString WithoutLineEnd(QString request)
{
    // Only a trailing CR LF is removed, for log and failure texts. For example, "PROP =>
    // FLASH:RBA?\r\n" becomes "PROP => FLASH:RBA?".
    if (request.endsWith(LineEnd))
        request.chop(LineEnd.size());
    return request;
}

QString WriteRequest(qint64 address, const QString& chunk)
{
    // The layout is address text, "|", chunk, "|", then a check text built from a CRC-16/CCITT of
    // the chunk. Callers pass half the character offset as the address, so offset 512 in the text
    // is written at address 256.
    return PropPrefix + "FLASH:WR=" + FlashTransfer::AddressText(address) + "|" + chunk + "|" +
           FlashTransfer::CheckText(Crc16CcittOfText(chunk, true)) + LineEnd;
}

// The parent of the conversion work folders, created readable by its owner only.
QString WorkRoot(const FlashTransfer::TFlashTransferSettings& settings)
{
    // An empty workRoot setting falls back to the application data path when an application
    // manager exists, otherwise to the system temp folder, with "/Temp" appended.
    QString root = settings.workRoot;
    if (root.isEmpty())
        root = (g_ApplicationManager ? g_ApplicationManager->AppdataPath() : QDir::tempPath()) + "/Temp";
    // Permissions are set only when the folder exists. The root is returned either way, and an
    // unusable root makes the QTemporaryDir below invalid.
    if (QDir().mkpath(root))
        QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return root;
}
} // namespace

TConnectionMode TDataSlot::FlashConnectionMode() const
{
    // Without a connectionMode link, cmNone is passed on to the chunk-size choice.
    return m_Links.connectionMode ? m_Links.connectionMode() : cmNone;
}

TRunResult TDataSlot::RunFlashRequest(TJobRun& run, const QString& request, int timeOutFactor, QString& answer)
{
    for (;;)
    {
        // Waiting runs after every attempt, so a pending waiting request goes first even when the
        // result is returned. Only results that gave way are tried again.
        const TRunResult result = Run(run, request, timeOutFactor, answer);
        Waiting(run);
        // A request that gave the channel to a waiting request is sent again after the pause.
        if (!GaveWay(result) || IsCancelled(run))
            return result;
    }
}

std::optional<qint64> TDataSlot::ReadVoiceSlotAddress(TJobRun& run, int slot, const QString& sender, QString& failure)
{
    QString answer;
    const QString request = PropPrefix + "FLASH:RBA?" + LineEnd;
    // A cancelled read returns nullopt with no failure text, and callers test IsCancelled to tell
    // this case from a failure.
    const TRunResult result = RunFlashRequest(run, request, 1, answer);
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

bool TDataSlot::EraseVoiceSlot(TJobRun& run, qint64 address, QString& failure)
{
    // Blocks are erased one request each, at address + block * FlashBlockSize; block 2 is at
    // address + 2 * FlashBlockSize. A cancel stops the loop before its next block.
    for (int block = 0; block < FlashTransfer::VoiceSlotBlocks && !IsCancelled(run); ++block)
    {
        const QString request = PropPrefix + "FLASH:BER=" +
                                FlashTransfer::AddressText(address + qint64(block) * FlashTransfer::FlashBlockSize) +
                                LineEnd;
        QString answer;
        const TRunResult result = RunFlashRequest(run, request, 1, answer);
        // A cancelled erase request is not a failure here. The loop ends on its next cancel check,
        // and callers see IsCancelled.
        if (result != TRunResult::Answered && result != TRunResult::Cancelled)
        {
            failure = "Failed, command = " + WithoutLineEnd(request);
            return false;
        }
    }
    return true;
}

bool TDataSlot::SetVoiceCaption(TJobRun& run, int slot, const QString& caption, QString& failure)
{
    QString error;
    // A caption that fails the table-value check sends nothing to the module.
    if (!ModuleCommand::CheckCommandValue(caption, ModuleCommand::TValueKind::TableValue, error))
    {
        failure = "Caption refused: " + error;
        return false;
    }
    // The module's voice list row of the slot gets the caption.
    const QString request = ModuleCommand::ModifyRequest(VoiceListTable, "<name=" + QString::number(slot) + ">",
                                                         "<caption=" + caption + ">");
    QString answer;
    // Sent with a time-out factor of 100, where the flash requests pass 1.
    const TRunResult result = RunFlashRequest(run, request, 100, answer);
    if (result != TRunResult::Answered && result != TRunResult::Cancelled)
    {
        failure = "Failed, command = " + WithoutLineEnd(request);
        return false;
    }
    return true;
}

bool TDataSlot::ConvertVoiceFile(const TJobRun& run, const QString& source, QByteArray& sound, QString& failure)
{
    const FlashTransfer::TFlashTransferSettings settings = FlashTransfer::Settings();
    const QString sender = QStringLiteral("VoiceUpload (DataSlot)");
    // A private work folder of its own (0700), removed with everything in it when this returns.
    const QString stamp = QDateTime::currentDateTime().toString("yyyyMMdd_HHmmss");
    // QTemporaryDir replaces XXXXXX with a unique suffix and creates the folder for its owner
    // only. By default it removes the folder and its contents when it goes out of scope.
    QTemporaryDir workFolder(WorkRoot(settings) + "/" + stamp + "_XXXXXX");
    if (!workFolder.isValid())
    {
        failure = "Cannot create a work folder: " + workFolder.errorString();
        return false;
    }
    const QString workFile = workFolder.path() + "/" + stamp + ".wav";
    // The command line is assembled only for log and failure texts.
    const QString commandLine =
        settings.ffmpegProgram + " " + FlashTransfer::VoiceConversionArguments(source, workFile).join(' ');
    LogLine(ltDebug, sender, "ffmpeg command:" + commandLine);

    QString error;
    // A cancel or the slot's stop ends the conversion at once, not at its time limit.
    if (!FlashTransfer::ConvertVoice(source, workFile, workFolder.path(), &error, [&] { return IsCancelled(run); }))
    {
        failure = "Conversion failed: " + error;
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + settings.outputWait;
    // The output file is polled until it appears, outputWait runs out or the job is cancelled. The
    // afterConversion pause follows in every case.
    while (!QFileInfo::exists(workFile) && std::chrono::steady_clock::now() < deadline && !IsCancelled(run))
        Sleep(settings.outputPoll);
    Sleep(settings.afterConversion);
    if (!QFileInfo::exists(workFile))
    {
        failure = "File not found:" + workFile;
        return false;
    }
    if (!FlashTransfer::ReadWaveData(workFile, sound, &error))
    {
        failure = "(" + commandLine + ") -> " + error;
        return false;
    }
    // A file that reads without error but holds no samples is still refused, before any flash
    // block is erased.
    if (sound.isEmpty())
    {
        failure = "(" + commandLine + ") -> no sound data";
        return false;
    }
    return true;
}

void TDataSlot::FirmwareUpload(TJobRun& run)
{
    RegisterFlashTexts();
    const QString sender = QStringLiteral("FirmwareUpload (DataSlot)");
    const FlashTransfer::TFlashTransferSettings settings = FlashTransfer::Settings();
    const TJob& job = run.Job;
    const QString& image = job.Todo;
    // The progress maximum is this character count; the module size sent later is half of it.
    const qsizetype length = image.size();
    SetProgress(tmWrite, job.ProgressbarText, static_cast<int>(length), 0, true, job.SilentMode);
    LogLine(ltDebug, sender, "Upload new firmware..");

    bool failed = false;
    QString lastRequest;
    QString error;
    // A broken image is refused before anything reaches the module.
    if (!FlashTransfer::IsFirmwareText(image, &error))
    {
        failed = true;
        lastRequest = "(nothing sent) " + error;
    }

    const int chunkSize = FlashTransfer::FirmwareChunkSize(FlashConnectionMode());
    qsizetype offset = 0;
    // Keeps a refusal count per rewind offset, so one block's retries do not use up another's.
    QHash<qsizetype, int> resends; // by the offset of the block resent
    while (!failed && offset < length && !IsCancelled(run))
    {
        const QString chunk = image.mid(offset, chunkSize);
        // For example, the chunk at character offset 1024 goes to address 512.
        const QString request = WriteRequest(offset / 2, chunk);
        lastRequest = WithoutLineEnd(request);
        LogLine(ltDebug, sender, lastRequest);
        QString answer;
        TRunResult result = TRunResult::Failed;
        try
        {
            // Run is used here instead of RunFlashRequest because each result is handled below. A
            // thrown exception leaves the result as Failed.
            result = Run(run, request, 1, answer);
        }
        catch (const std::exception& e)
        {
            LogLine(ltError, sender, "(" + lastRequest + ") -> " + QString::fromUtf8(e.what()));
        }
        if (result == TRunResult::Answered)
        {
            // Progress shows the chunk's start offset, taken before the offset moves past it.
            SetProgressPosition(static_cast<int>(offset), job.SilentMode);
            Sleep(settings.firmwareChunkPause);
            offset += chunk.size();
        }
        else if (result == TRunResult::NotSent)
        {
            // Nothing reached the module: the same chunk goes again after the pause.
        }
        else if (result != TRunResult::Cancelled)
        {
            // Stepping aside for a waiting request rewinds like a refusal but does not count
            // against the retries.
            const bool steppedAside = result == TRunResult::SteppedAside;
            if (offset > 0)
            {
                // Back to the start of the block that holds the last character sent; a block the
                // module keeps refusing ends the upload instead of looping for ever.
                const qsizetype rewound = FlashTransfer::FirmwareRewindOffset(offset);
                // With firmwareBlockRetries 3, refusals one to three rewind, and the fourth
                // refusal of the same block fails the upload.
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
        // Each attempt is followed by the pause for any waiting request; only after it does the
        // loop test the cancel again.
        Waiting(run);
    }

    if (!failed && !IsCancelled(run))
    {
        LogLine(ltDebug, sender, "Send size..");
        // The size is in bytes, half the characters: an image of 10000 characters sends
        // FWSIZ=5000.
        const QString request = PropPrefix + "FLASH:FWSIZ=" + QString::number(length / 2) + LineEnd;
        lastRequest = WithoutLineEnd(request);
        QString answer;
        const TRunResult result = RunFlashRequest(run, request, 1, answer);
        failed = result != TRunResult::Answered && result != TRunResult::Cancelled;
        if (!failed && !IsCancelled(run))
        {
            LogLine(ltDebug, sender, "Send CRC..");
            const QString crcRequest =
                PropPrefix + "FLASH:FWCRC=" + QString::number(Crc16CcittOfText(image, false)) + LineEnd;
            lastRequest = WithoutLineEnd(crcRequest);
            const TRunResult crcResult = RunFlashRequest(run, crcRequest, 1, answer);
            failed = crcResult != TRunResult::Answered && crcResult != TRunResult::Cancelled;
        }
    }

    const bool cancelled = IsCancelled(run);
    const bool succeeded = !failed && !cancelled;
    LogLine(ltDebug, sender, succeeded ? "Success." : "Failed.");
    if (failed && !cancelled)
    {
        LogLine(ltError, sender, "Failed, command = " + lastRequest);
        if (!job.SilentMode)
        {
            ResetProgress(job.SilentMode);
            SetMessage(mtError, LangText("WritingFailure"));
        }
    }
    if (succeeded)
    {
        LogLine(ltDebug, sender, "Show init progressbar");
        // After success, the initialize progress stays up with no cancel button while the module
        // applies the update.
        SetProgress(tmInitialize2, LangText("ApplyFirmwareUpdate"), 0, 0, false, job.SilentMode);
        LogLine(ltDebug, sender, "Waiting for restrat..");
        LogLine(ltDebug, sender, "Finished.");
    }
    else
        ResetProgress(job.SilentMode);

    // The module restarts or is left mid-update: the callback (the main window's disconnect) runs
    // whatever the outcome.
    LogLine(ltDebug, sender, "Clear job..");
    // Completed is set before ClearJob, so RunJob does not abandon the run. The mailbox is free
    // before the callback starts.
    run.Completed = true;
    ClearJob(run);
    LogLine(ltDebug, sender, "Synchronize..");
    RunCallback(run, job.CallbackProcedure, false, QString());
    LogLine(ltDebug, sender, "Synchronize..done.");
}

void TDataSlot::VoiceUpload(TJobRun& run)
{
    RegisterFlashTexts();
    const QString sender = QStringLiteral("VoiceUpload (DataSlot)");
    const TJob& job = run.Job;
    LogLine(ltDebug, sender, "Start process..");
    SetProgress(tmInitialize1, LangText("Initialize"), 0, 0, true, job.SilentMode);

    bool failed = false;
    QString failure;
    // An invalid slot in Filter fails before any conversion or request.
    const std::optional<int> slot = FlashTransfer::VoiceSlotNumber(job.Filter);
    if (!slot)
    {
        failed = true;
        failure = "Voice slot out of range: " + job.Filter;
    }

    QByteArray sound;
    // Conversion comes before the module is touched, so a file that cannot be converted leaves the
    // slot's flash as it was.
    if (!failed && !IsCancelled(run))
        failed = !ConvertVoiceFile(run, job.Todo, sound, failure);

    std::optional<qint64> address;
    if (!failed && !IsCancelled(run))
    {
        address = ReadVoiceSlotAddress(run, *slot, sender, failure);
        // Without a base address, nothing is erased or written.
        failed = !address && !IsCancelled(run);
    }
    if (!failed && !IsCancelled(run))
        failed = !EraseVoiceSlot(run, *address, failure);

    if (!failed && !IsCancelled(run))
    {
        const QString text = FlashTransfer::VoiceDataText(sound);
        const qsizetype size = text.size();
        SetProgress(tmWrite, job.ProgressbarText, static_cast<int>(size), 0, true, job.SilentMode);
        const int chunkSize = FlashTransfer::VoiceChunkSize(FlashConnectionMode());
        qsizetype position = 0;
        while (!failed && position < size && !IsCancelled(run))
        {
            const QString chunk = text.mid(position, chunkSize);
            // The address is the slot address plus half the position: slot address 4096 at
            // position 512 gives 4352.
            const QString request = WriteRequest(*address + position / 2, chunk);
            LogLine(ltDebug, sender, WithoutLineEnd(request));
            QString answer;
            TRunResult result = TRunResult::Failed;
            try
            {
                result = Run(run, request, 1, answer);
            }
            catch (const std::exception& e)
            {
                LogLine(ltError, sender, "(" + WithoutLineEnd(request) + ") -> " + QString::fromUtf8(e.what()));
            }
            // An answer that arrives after a cancel does not advance the position, and the loop
            // ends on its cancel check.
            if (result == TRunResult::Answered && !IsCancelled(run))
            {
                SetProgressPosition(static_cast<int>(position), job.SilentMode);
                position += chunk.size();
            }
            else if (!GaveWay(result) && result != TRunResult::Cancelled)
            {
                failed = true;
                failure = "Failed, command = " + WithoutLineEnd(request);
            }
            Waiting(run);
        }
    }

    if (!failed && !IsCancelled(run))
        failed = !SetVoiceCaption(run, *slot, FlashTransfer::VoiceCaption(job.Todo), failure);

    const bool cancelled = IsCancelled(run);
    LogLine(ltDebug, sender, !failed && !cancelled ? "Success." : "Failed.");
    // Progress is reset whatever the outcome, before a message or callback.
    ResetProgress(job.SilentMode);
    if (failed && !cancelled)
    {
        LogLine(ltError, sender, failure);
        // The user learns that the upload did not happen (nothing else would tell).
        if (!job.SilentMode)
            SetMessage(mtError, LangText("WritingFailure"));
    }

    TCallbackProcedure callback;
    // A cancelled mailbox run gets no callback. A cancelled waiting request still gets one.
    const bool mayCall = !cancelled || run.WaitingRequest;
    // ForcedCallback sends even a failed upload to the success callback. For example, failed with
    // ForcedCallback and a CallbackProcedure gives CallbackProcedure; failed without it gives
    // CallbackProcedureCaseOfFailure, if set.
    if (mayCall && (!failed || job.ForcedCallback) && job.CallbackProcedure)
        callback = job.CallbackProcedure;
    else if (mayCall && failed && job.CallbackProcedureCaseOfFailure)
        callback = job.CallbackProcedureCaseOfFailure;
    run.Completed = true;
    ClearJob(run);
    RunCallback(run, callback, false, QString());
}

void TDataSlot::VoiceDelete(TJobRun& run)
{
    RegisterFlashTexts();
    const QString sender = QStringLiteral("VoiceDelete (DataSlot)");
    const TJob& job = run.Job;
    LogLine(ltDebug, sender, "Start process..");
    SetProgress(tmInitialize1, LangText("Initialize"), 0, 0, true, job.SilentMode);

    bool failed = false;
    QString failure;
    const std::optional<int> slot = FlashTransfer::VoiceSlotNumber(job.Filter);
    if (!slot)
    {
        failed = true;
        failure = "Voice slot out of range: " + job.Filter;
    }
    std::optional<qint64> address;
    if (!failed && !IsCancelled(run))
    {
        address = ReadVoiceSlotAddress(run, *slot, sender, failure);
        failed = !address && !IsCancelled(run);
    }
    if (!failed && !IsCancelled(run))
        failed = !EraseVoiceSlot(run, *address, failure);
    if (!failed && !IsCancelled(run))
        failed = !SetVoiceCaption(run, *slot, "Audio " + QString::number(*slot), failure);

    const bool cancelled = IsCancelled(run);
    LogLine(ltDebug, sender, !failed && !cancelled ? "Success." : "Failed.");
    ResetProgress(job.SilentMode);
    // A failed delete is only logged; no message is left for the user.
    if (failed && !cancelled)
        LogLine(ltError, sender, failure);

    // A failed erase is reported as a failure even when the caller asked for a forced callback:
    // the success callback tells the user that the voice is gone.
    const bool useFailure = (cancelled && !run.WaitingRequest) || failed || !job.CallbackProcedure;
    const TCallbackProcedure callback = useFailure ? job.CallbackProcedureCaseOfFailure : job.CallbackProcedure;
    run.Completed = true;
    ClearJob(run);
    RunCallback(run, callback, false, QString());
}
