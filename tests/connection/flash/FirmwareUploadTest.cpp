/*
 * Tests firmware upload on a flash slot against the fixture's simulated module and flash. The
 * image arrives as uppercase hex text and goes out in chunks of characters. Each chunk is a write
 * request carrying a byte address and a CRC of the chunk text, followed by the size in bytes and a
 * CRC of the raw image. The tests pin chunk size per connection mode, the resend after a refused
 * chunk, the retry limit, refusals of the two final requests, malformed images, and how each kind
 * of cancel is reported.
 */
#include "connection/flash/FlashTestSupport.h"

#include "platform/TLanguageManager.h"
#include "sim/SimWait.h"

#include <thread>

namespace
{
using FirmwareUploadTest = FlashSlotTest;

QString ImageText(const QByteArray& bytes)
{
    // Two uppercase hex characters per byte.
    return QString::fromLatin1(bytes.toHex().toUpper());
}

// The firmware request as the module must receive it, built here from the module's rules.
QString WriteRequest(int byteAddress, const QString& chunk)
{
    // Address as eight zero-padded uppercase hex digits, so 0x200 becomes 00000200; the check is
    // four hex digits of the CRC of the chunk's text.
    const QString address = QStringLiteral("%1").arg(byteAddress, 8, 16, QLatin1Char('0')).toUpper();
    const QString check = QStringLiteral("%1").arg(TSimFlash::Crc(chunk.toLatin1()), 4, 16, QLatin1Char('0')).toUpper();
    return "PROP => FLASH:WR=" + address + "|" + chunk + "|" + check;
}

TEST_F(FirmwareUploadTest, AnImageOf3000CharactersGoesOutInThreeUsbChunksThenSizeAndChecksum)
{
    // 1500 bytes make 3000 characters, so USB chunks of 1024 give 1024, 1024 and 952 characters at
    // bytes 0, 0x200 and 0x400; size is in bytes and FWCRC is decimal.
    const QByteArray image = RandomBytes(1500, 1);
    const QString text = ImageText(image);
    TFlashOutcome outcome;
    TJob job = Job(jtFirmwareUpload, text, "", outcome);
    job.ForcedCallback = true;
    RunJob(job, outcome);

    const QStringList expected = {
        WriteRequest(0x000, text.mid(0, 1024)),
        WriteRequest(0x200, text.mid(1024, 1024)),
        WriteRequest(0x400, text.mid(2048)),
        "PROP => FLASH:FWSIZ=1500",
        "PROP => FLASH:FWCRC=" + QString::number(TSimFlash::Crc(image)),
    };
    EXPECT_EQ(FlashRequests(), expected);
    EXPECT_TRUE(FlashRequests().value(0).startsWith("PROP => FLASH:WR=00000000|"));
    EXPECT_TRUE(FlashRequests().value(2).startsWith("PROP => FLASH:WR=00000400|"));
    EXPECT_EQ(flash->Bytes(0, 1500), image);
    // Flash past the image stays 0xFF, so nothing is written beyond the end.
    EXPECT_EQ(flash->Bytes(1500, 16), QByteArray(16, char(0xFF)));
    EXPECT_TRUE(flash->FirmwareCrcMatched());
    EXPECT_EQ(outcome.successes, 1);
    EXPECT_EQ(outcome.failures, 0);
    EXPECT_EQ(TakeMessageType(), mtNone);
    EXPECT_EQ(log.Count("FirmwareUpload (DataSlot)", "Success."), 1);
    // The worker logs the end of the synchronised call after the main thread has run it.
    EXPECT_TRUE(SimWait::Until([&] { return log.Count("FirmwareUpload (DataSlot)", "Synchronize..done.") == 1; }));
}

TEST_F(FirmwareUploadTest, ChunkSizeFollowsTheConnectionMode)
{
    const struct
    {
        TConnectionMode mode;
        int chunk;
    } cases[] = {{cmUSB, 1024}, {cmYUX, 256}, {cmVORNMon, 256}, {cmVornApi, 256}, {cmUDP, 256}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mode);
        *mode = c.mode;
        // A fresh flash per case keeps write addresses from piling up across modes.
        flash = std::make_shared<TSimFlash>();
        module->SetHandler([f = flash](const QString& request, int count) { return f->Handle(request, count); });
        const QByteArray image = RandomBytes(1100, c.mode);
        TFlashOutcome outcome;
        RunJob(Job(jtFirmwareUpload, ImageText(image), "", outcome), outcome);
        QList<int> expected;
        // A chunk of characters covers half as many bytes: 256 characters give 128 bytes, so 1100
        // bytes are written at 0, 128, up to 1024.
        for (int address = 0; address < image.size(); address += c.chunk / 2)
            expected.append(address);
        EXPECT_EQ(flash->WriteAddresses(), expected);
        EXPECT_EQ(flash->Bytes(0, image.size()), image);
        EXPECT_TRUE(flash->FirmwareCrcMatched());
    }
}

TEST_F(FirmwareUploadTest, AFailedChunkRewindsToItsBlockAndTheUploadGoesOn)
{
    const QByteArray image = RandomBytes(6000, 2);
    // Refused once at byte 4608, which is character 9216; the upload goes back to character 8192
    // (byte 4096), rewrites that chunk, then retries 4608.
    flash->RefuseWriteAt(9216 / 2, 1);
    TFlashOutcome outcome;
    RunJob(Job(jtFirmwareUpload, ImageText(image), "", outcome), outcome);

    EXPECT_EQ(log.Count("FirmwareUpload (DataSlot)", "Resend 8192 -> 9216"), 1);
    const QList<int> expected = {0,    512,  1024, 1536, 2048, 2560, 3072, 3584, 4096, /* 4608 refused */ 4096,
                                 4608, 5120, 5632};
    EXPECT_EQ(flash->WriteAddresses(), expected);
    EXPECT_EQ(flash->RefusedWrites(), 1);
    EXPECT_EQ(flash->Bytes(0, image.size()), image);
    EXPECT_TRUE(flash->FirmwareCrcMatched());
    EXPECT_EQ(TakeMessageType(), mtNone);
}

TEST_F(FirmwareUploadTest, AChunkThatIsAlwaysRefusedFailsAfterAFewResends)
{
    const QByteArray image = RandomBytes(6000, 3);
    // No count, so this address is refused every time.
    flash->RefuseWriteAt(9216 / 2);
    TFlashOutcome outcome;
    TJob job = Job(jtFirmwareUpload, ImageText(image), "", outcome);
    job.ForcedCallback = true;
    RunJob(job, outcome);

    const int retries = FlashTransfer::Settings().firmwareBlockRetries;
    // The first try plus each allowed resend is refused, and each resend is logged; then the
    // failure names address 00001200, which is byte 4608, and the size is never sent.
    EXPECT_EQ(flash->RefusedWrites(), retries + 1);
    EXPECT_EQ(log.Count("FirmwareUpload (DataSlot)", "Resend 8192 -> 9216"), retries);
    EXPECT_EQ(log.Count("FirmwareUpload (DataSlot)", "Failed, command = PROP => FLASH:WR=00001200|"), 1);
    EXPECT_FALSE(FlashRequests().join('\n').contains("FWSIZ"));
    EXPECT_EQ(TakeMessageType(), mtError);
    // The disconnect callback runs whatever the outcome.
    EXPECT_EQ(outcome.successes, 1);
    EXPECT_EQ(outcome.failures, 0);
}

TEST_F(FirmwareUploadTest, AFailureAtTheFirstChunkEndsTheUpload)
{
    // The first chunk has no earlier block to go back to, so it fails at once after one request.
    flash->RefuseWriteAt(0, 1);
    TFlashOutcome outcome;
    RunJob(Job(jtFirmwareUpload, ImageText(RandomBytes(3000, 4)), "", outcome), outcome);
    EXPECT_EQ(FlashRequests().size(), 1);
    EXPECT_EQ(log.Count("FirmwareUpload (DataSlot)", "Resend"), 0);
    EXPECT_EQ(TakeMessageType(), mtError);
    EXPECT_EQ(outcome.successes, 1);
}

TEST_F(FirmwareUploadTest, AFailedSizeOrChecksumFailsTheUpload)
{
    for (const char* refused : {"PROP => FLASH:FWSIZ=", "PROP => FLASH:FWCRC="})
    {
        SCOPED_TRACE(refused);
        // Only the named final request gets an error reply; all the chunks before it still reach
        // the flash.
        module->SetHandler([f = flash, refused](const QString& request, int count) {
            if (request.startsWith(refused))
                return std::optional(
                    TSimCommandModule::TReply{TSimCommandModule::Error(), std::chrono::milliseconds(0)});
            return f->Handle(request, count);
        });
        TFlashOutcome outcome;
        RunJob(Job(jtFirmwareUpload, ImageText(RandomBytes(100, 5)), "", outcome), outcome);
        EXPECT_EQ(TakeMessageType(), mtError);
        EXPECT_EQ(log.Count("FirmwareUpload (DataSlot)", QString("Failed, command = ") + refused), 1);
        // Cleared so each case counts only its own failure line.
        log.Clear();
    }
}

TEST_F(FirmwareUploadTest, ABrokenImageIsRefusedBeforeAnythingIsSent)
{
    const struct
    {
        QString text;
        bool silent;
    } cases[] = {{"", false}, {"ABC", false}, {"00112G", false}, {"0011 2", false}, {"00\r\n", true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text.toStdString());
        TFlashOutcome outcome;
        TJob job = Job(jtFirmwareUpload, c.text, "", outcome);
        job.SilentMode = c.silent;
        RunJob(job, outcome);
        EXPECT_TRUE(FlashRequests().isEmpty());
        EXPECT_EQ(TakeMessageType(), c.silent ? mtNone : mtError);
        EXPECT_EQ(outcome.successes, 1);
    }
}

// The user's own cancel stops the upload without a message. Any other cancel (the link closed or
// lost, the connect after it given up) leaves the module mid-update: it is a failure, logged with
// the last request and told. The forced callback runs in both cases.
TEST_F(FirmwareUploadTest, OnlyTheUsersCancelStopsWithoutAMessage)
{
    // Each chunk is answered late, so the cancel comes while chunks are still going out.
    module->SetDelay("PROP => FLASH:WR=", std::chrono::milliseconds(20));
    for (const bool byUser : {true, false})
    {
        SCOPED_TRACE(byUser ? "the user's cancel" : "the link's cancel");
        log.Clear();
        TFlashOutcome outcome;
        ASSERT_TRUE(Offer(*slot, Job(jtFirmwareUpload, ImageText(RandomBytes(20000, 6)), "", outcome)));
        // Waits for two written chunks, so the cancel lands mid-upload.
        ASSERT_TRUE(PumpUntil([&] { return flash->WriteAddresses().size() >= 2; }));
        if (byUser)
            slot->CancelByUser();
        else
            slot->SetCancel(true);
        ASSERT_TRUE(PumpUntil([&] { return !slot->HasJob() && outcome.successes == 1; }));
        EXPECT_LT(flash->WriteAddresses().size(), 40);
        EXPECT_FALSE(FlashRequests().join('\n').contains("FWSIZ"));
        EXPECT_EQ(TakeMessageType(), byUser ? mtNone : mtError);
        // Only a cancel not made by the user logs the last request sent.
        EXPECT_EQ(log.Count("FirmwareUpload (DataSlot)", "Failed, command = PROP => FLASH:WR="), byUser ? 0 : 1);
        EXPECT_EQ(log.Count("FirmwareUpload (DataSlot)", "Failed."), 1);
        // A fresh flash and request list for the second round.
        flash = std::make_shared<TSimFlash>();
        module->SetHandler([f = flash](const QString& request, int count) { return f->Handle(request, count); });
        module->ClearRequests();
    }
}
} // namespace

namespace
{
TEST_F(FirmwareUploadTest, AWaitingRequestInTheMiddleRewindsWithoutCountingAsARefusal)
{
    // No resend at all is allowed for a refused block, so only the pause may cause the one resend.
    FlashTransfer::TFlashTransferSettings settings = FlashTransfer::Settings();
    // With no resends allowed for a refused block, the one expected resend can only come from the
    // pause.
    settings.firmwareBlockRetries = 0;
    FlashTransfer::SetSettings(settings);
    const QString slowChunk = "PROP => FLASH:WR=00001200|";
    module->SetHandler([f = flash, slowChunk](const QString& request, int count) {
        std::optional<TSimCommandModule::TReply> reply = f->Handle(request, count);
        // Only the first send of the chunk at byte 4608 is answered 300 ms late, leaving room for
        // the other job to step in.
        if (reply && request.startsWith(slowChunk) && count == 1)
            reply->delay = std::chrono::milliseconds(300);
        return reply;
    });
    const QByteArray image = RandomBytes(6000, 8);
    TFlashOutcome outcome;
    ASSERT_TRUE(Offer(*slot, Job(jtFirmwareUpload, ImageText(image), "", outcome)));
    ASSERT_TRUE(PumpUntil([&] { return FlashRequests().join('\n').contains(slowChunk); }));

    TFlashOutcome waiting;
    TJob waitingJob = Job(jtWrite, "REM:STATE=1", "", waiting);
    waitingJob.SilentMode = true;
    // Another job runs on the slot while the chunk waits, then the waiting flag is cleared, as the
    // manager does; the upload then rewinds once and finishes.
    std::thread manager([&] {
        slot->ExecuteJob(waitingJob, true);
        slot->SetWaitingRequest(false);
    });
    // Waits for the upload's outcome before joining the manager thread.
    ASSERT_TRUE(PumpUntil([&] { return outcome.successes + outcome.failures == 1; }));
    manager.join();
    EXPECT_EQ(waiting.successes, 1);
    EXPECT_EQ(outcome.successes, 1);
    EXPECT_EQ(log.Count("FirmwareUpload (DataSlot)", "Resend 8192 -> 9216"), 1);
    EXPECT_EQ(flash->Bytes(0, image.size()), image);
    EXPECT_TRUE(flash->FirmwareCrcMatched());
    EXPECT_EQ(TakeMessageType(), mtNone);
}
} // namespace
