/*
 * Runs voice uploads and deletes end to end through the bound data slot and simulated flash that
 * FlashSlotTest sets up. Each case offers a job, waits for it with RunJob, then checks the flash
 * requests the module received, the flash bytes and captions, the callbacks counted in
 * TFlashOutcome, the message the slot posted, log lines and that the work folder was left empty.
 * The fake converter only copies a prepared G.726 WAV to its output path, so the bytes that should
 * reach the flash are known in advance. RealConversionTest puts the real ffmpeg in its place and
 * needs ffmpeg and ffprobe on the path.
 */
#include "connection/flash/FlashTestSupport.h"
#include "platform/TLanguageManager.h"
#include "support/TempFolders.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <csignal>

namespace
{
// The tests expect the module to report this base, as the logged address of slot 2 (1048576 +
// 40960 = 1089536) shows; a slot is ten erase blocks of 4096 bytes.
constexpr int Base = 1048576;
constexpr int SlotSize = 40960;

// Slot 1 starts at Base and each later slot one SlotSize further, so slot 3 is at 0x114000.
int SlotAddress(int slot)
{
    return Base + (slot - 1) * SlotSize;
}

class VoiceTransferTest : public FlashSlotTest
{
protected:
    void SetUp() override
    {
        FlashSlotTest::SetUp();
        // 5000 random bytes from seed 11 become the data chunk of the prepared WAV, which the fake
        // converter copies to whatever output path it is given.
        sound = RandomBytes(5000, 11);
        preparedWave = folder.path() + "/prepared.wav";
        ASSERT_TRUE(WriteFile(preparedWave, WaveFile({{"fmt ", G726Format()}, {"data", sound}})));
        SetConverter(WriteFakeConverter(folder.path(), "cp '" + preparedWave.toUtf8() + "' \"$out\""));
        source = folder.path() + "/Riasztás hang.mp3";
        // The source only has to exist; the fake converter never reads it.
        ASSERT_TRUE(WriteFile(source, "not looked at by the stand-in converter"));
    }

    TJob VoiceJob(TJobType type, const QString& slotText, TFlashOutcome& outcome)
    {
        TJob job = Job(type, type == jtVoiceUpload ? source : QString(), slotText, outcome);
        if (type == jtDeleteVoice)
        {
            // As the voice page offers it.
            job.SilentMode = true;
            job.ForcedCallback = true;
        }
        return job;
    }

    QStringList Erasures(int slot) const
    {
        QStringList requests;
        // One erase request for each of the ten 4096-byte blocks of the slot, with the address as
        // eight upper-case hexadecimal digits.
        for (int block = 0; block < 10; ++block)
            requests.append(QStringLiteral("PROP => FLASH:BER=%1")
                                .arg(SlotAddress(slot) + block * 4096, 8, 16, QLatin1Char('0'))
                                .toUpper());
        return requests;
    }

    QByteArray sound;
    QString preparedWave;
    QString source;
};

TEST_F(VoiceTransferTest, UploadErasesTheSlotWritesTheSwappedDataAndSetsTheCaption)
{
    // Something from an older recording is in the slot.
    const QString zeros = "0000";
    // Writes the text "0000", two zero bytes, at the start of slot 2 with a valid check, so the
    // test can see the upload's erase and write replace them.
    flash->Handle("PROP => FLASH:WR=" + QStringLiteral("%1").arg(SlotAddress(2), 8, 16, QLatin1Char('0')).toUpper() +
                      "|" + zeros + "|" +
                      QStringLiteral("%1").arg(TSimFlash::Crc(zeros.toLatin1()), 4, 16, QLatin1Char('0')).toUpper(),
                  1);
    ASSERT_EQ(flash->Bytes(SlotAddress(2), 2), QByteArray(2, '\0'));
    TFlashOutcome outcome;
    RunJob(VoiceJob(jtVoiceUpload, "2", outcome), outcome);

    EXPECT_EQ(outcome.successes, 1);
    EXPECT_EQ(outcome.failures, 0);
    EXPECT_EQ(TakeMessageType(), mtNone);
    const QStringList requests = FlashRequests();
    // The base query comes first and the ten erasures right after it, so an erase never comes
    // before the base address is known.
    ASSERT_GE(requests.size(), 11);
    EXPECT_EQ(requests.first(), "PROP => FLASH:RBA?");
    EXPECT_EQ(requests.mid(1, 10), Erasures(2));
    EXPECT_EQ(requests.last(), "VFLIST::<name=2>::[*]::{<caption=Riasztás hang>}");
    // 10000 characters in chunks of 4096 over USB.
    EXPECT_EQ(flash->WriteAddresses(),
              (QList<int>{SlotAddress(2), SlotAddress(2), SlotAddress(2) + 2048, SlotAddress(2) + 4096}));
    // The first write address is the preload's; the upload's 10000 characters then go at byte
    // offsets 0, 2048 and 4096, since 4096 characters are 2048 bytes.
    EXPECT_EQ(flash->Bytes(SlotAddress(2), sound.size()), NibbleSwapped(sound));
    // The rest of the slot reads 0xFF: it was erased and not written.
    EXPECT_EQ(flash->Bytes(SlotAddress(2) + sound.size(), SlotSize - sound.size()),
              QByteArray(SlotSize - sound.size(), char(0xFF)));
    EXPECT_EQ(flash->Caption(2), "Riasztás hang");
    EXPECT_TRUE(WorkRootIsEmpty()) << "the work folder is removed";
    // 1089536 is Base + 40960, the start of slot 2, logged once.
    EXPECT_EQ(log.Count("VoiceUpload (DataSlot)", "Calculated address:1089536 #2"), 1);
}

TEST_F(VoiceTransferTest, UploadOverUdpWritesSmallerChunks)
{
    *mode = cmUDP;
    TFlashOutcome outcome;
    RunJob(VoiceJob(jtVoiceUpload, "1", outcome), outcome);
    QList<int> expected;
    // Over UDP a voice chunk is 512 characters, 256 bytes, so a write starts every 256 bytes of
    // the 5000.
    for (int offset = 0; offset < sound.size(); offset += 256)
        expected.append(SlotAddress(1) + offset);
    EXPECT_EQ(flash->WriteAddresses(), expected);
    EXPECT_EQ(flash->Bytes(SlotAddress(1), sound.size()), NibbleSwapped(sound));
}

TEST_F(VoiceTransferTest, ALongRecordingIsCutToTheSlot)
{
    // 50001 bytes are more than the 40956 a slot takes.
    const QByteArray longSound = RandomBytes(50001, 12);
    ASSERT_TRUE(WriteFile(preparedWave, WaveFile({{"fmt ", G726Format()}, {"data", longSound}})));
    TFlashOutcome outcome;
    RunJob(VoiceJob(jtVoiceUpload, "15", outcome), outcome);
    EXPECT_EQ(outcome.successes, 1);
    EXPECT_EQ(flash->Bytes(SlotAddress(15), 40956), NibbleSwapped(longSound.left(40956)));
    // The last 4 of the slot's 40960 bytes stay erased.
    EXPECT_EQ(flash->Bytes(SlotAddress(15) + 40956, 4), QByteArray(4, char(0xFF)));
    EXPECT_EQ(flash->WriteAddresses().size(), 20); // 81912 characters in chunks of 4096
}

TEST_F(VoiceTransferTest, TheCaptionCarriesNoCommandDelimiters)
{
    // The file name holds '<', '>', a control character and more than 20 characters, so the
    // caption sent is the cleaned and cut one.
    source = folder.path() + "/Hi<there>\x01 a very long tone name.wav";
    ASSERT_TRUE(WriteFile(source, "x"));
    TFlashOutcome outcome;
    RunJob(VoiceJob(jtVoiceUpload, "4", outcome), outcome);
    EXPECT_EQ(outcome.successes, 1);
    EXPECT_EQ(FlashRequests().last(), "VFLIST::<name=4>::[*]::{<caption=Hithere a very long >}");
}

TEST_F(VoiceTransferTest, DeleteErasesTheTenBlocksOfTheSlotAndResetsItsCaption)
{
    TFlashOutcome upload;
    // The upload fills slot 3 first, so the delete's erasing is visible; clearing the requests
    // leaves only the delete's to compare.
    RunJob(VoiceJob(jtVoiceUpload, "3", upload), upload);
    ASSERT_EQ(upload.successes, 1);
    module->ClearRequests();

    TFlashOutcome outcome;
    RunJob(VoiceJob(jtDeleteVoice, "3", outcome), outcome);
    EXPECT_EQ(outcome.successes, 1);
    EXPECT_EQ(outcome.failures, 0);
    QStringList expected = {"PROP => FLASH:RBA?"};
    expected += Erasures(3);
    expected += "VFLIST::<name=3>::[*]::{<caption=Audio 3>}";
    EXPECT_EQ(FlashRequests(), expected);
    // The first erasure is at the start of slot 3, 0x114000.
    EXPECT_EQ(FlashRequests().value(1), "PROP => FLASH:BER=00114000");
    EXPECT_EQ(flash->Bytes(SlotAddress(3), SlotSize), QByteArray(SlotSize, char(0xFF)));
    EXPECT_EQ(flash->Caption(3), "Audio 3");
}

TEST_F(VoiceTransferTest, ASlotOutsideOneToFifteenIsRefusedBeforeAnythingIsSent)
{
    // Both job types with five bad slot texts each; RunJob waits for the failure callback every
    // time.
    for (TJobType type : {jtDeleteVoice, jtVoiceUpload})
    {
        for (const char* slotText : {"0", "-1", "16", "", "abc"})
        {
            SCOPED_TRACE(std::string(JobTypeName(type).toStdString()) + " '" + slotText + "'");
            TFlashOutcome outcome;
            RunJob(VoiceJob(type, slotText, outcome), outcome);
            EXPECT_EQ(outcome.failures, 1);
            EXPECT_EQ(outcome.successes, 0);
            EXPECT_TRUE(FlashRequests().isEmpty());
            // Only the upload posts an error message; the delete is in silent mode, as VoiceJob
            // sets it.
            EXPECT_EQ(TakeMessageType(), type == jtVoiceUpload ? mtError : mtNone);
        }
    }
}

TEST_F(VoiceTransferTest, NoEraseWithoutAValidBaseAddress)
{
    const std::optional<QString> answers[] = {std::nullopt, "", "0", "-40960", "abc", "4294967295"};
    for (const auto& answer : answers)
    {
        SCOPED_TRACE(answer.value_or("ERROR").toStdString());
        // The trace labels the empty optional "ERROR"; for every answer, both job types must fail
        // after the base query alone.
        flash->SetBaseAnswer(answer);
        for (TJobType type : {jtDeleteVoice, jtVoiceUpload})
        {
            module->ClearRequests();
            TFlashOutcome outcome;
            RunJob(VoiceJob(type, "1", outcome), outcome);
            EXPECT_EQ(outcome.failures, 1);
            EXPECT_EQ(FlashRequests(), QStringList{"PROP => FLASH:RBA?"});
        }
    }
    // No answer at all: the request times out, and still nothing is erased.
    timing.timeOutOther = std::chrono::milliseconds(400);
    // The slot takes its timing when it is made, so the shorter time-out only counts after the
    // slot is rebuilt.
    TearDown();
    SetUp();
    // The module stays silent to the base query, so the slot waits out the 400 ms time-out.
    module->SetSilent("PROP => FLASH:RBA?");
    module->ClearRequests();
    TFlashOutcome outcome;
    RunJob(VoiceJob(jtDeleteVoice, "1", outcome), outcome);
    EXPECT_EQ(outcome.failures, 1);
    EXPECT_EQ(FlashRequests(), QStringList{"PROP => FLASH:RBA?"});
    EXPECT_TRUE(flash->EraseAddresses().isEmpty());
}

TEST_F(VoiceTransferTest, AFailedEraseIsReportedAsAFailureEvenWithAForcedCallback)
{
    // The fourth block of slot 2, at offset 3 * 4096, refuses its erase.
    flash->RefuseEraseAt(SlotAddress(2) + 3 * 4096);
    TFlashOutcome outcome;
    RunJob(VoiceJob(jtDeleteVoice, "2", outcome), outcome);
    EXPECT_EQ(outcome.failures, 1);
    EXPECT_EQ(outcome.successes, 0);
    // Three erasures are recorded, those of the first three blocks, and no caption request
    // follows: the delete stops at the refused block.
    EXPECT_EQ(flash->EraseAddresses().size(), 3);
    EXPECT_FALSE(FlashRequests().join('\n').contains("VFLIST"));
}

TEST_F(VoiceTransferTest, AFailedWriteFailsTheUploadWithoutACaption)
{
    // Slot 5 starts at 1048576 + 4 * 40960 = 0x128000; the second chunk, 2048 bytes on, is
    // refused, and the logged command names 00128800.
    flash->RefuseWriteAt(SlotAddress(5) + 2048, 1);
    TFlashOutcome outcome;
    RunJob(VoiceJob(jtVoiceUpload, "5", outcome), outcome);
    EXPECT_EQ(outcome.failures, 1);
    EXPECT_EQ(outcome.successes, 0);
    EXPECT_EQ(TakeMessageType(), mtError);
    EXPECT_FALSE(FlashRequests().join('\n').contains("VFLIST"));
    EXPECT_EQ(log.Count("VoiceUpload (DataSlot)", "Failed, command = PROP => FLASH:WR=00128800|"), 1);
}

// Only the user's own stop ends a voice upload without a word. Any other cancel (the link closed or
// lost, the connect after it given up) leaves the slot half written: a failure, told by a message
// that stays on the screen until the user has read it, and the failure callback runs for it.
TEST_F(VoiceTransferTest, OnlyTheUsersCancelEndsTheUploadWithoutAWord)
{
    // Each chunk is answered late, so the cancel comes while the slot is being written.
    module->SetDelay("PROP => FLASH:WR=", std::chrono::milliseconds(300));
    // The user's cancel runs first, then a cancel set on the slot as for a lost link.
    for (const bool byUser : {true, false})
    {
        SCOPED_TRACE(byUser ? "the user's cancel" : "the link's cancel");
        TFlashOutcome outcome;
        // The writes of the round before stay in the module's record: this round's first is awaited.
        const qsizetype writesBefore = flash->WriteAddresses().size();
        ASSERT_TRUE(Offer(*slot, VoiceJob(jtVoiceUpload, "2", outcome)));
        // The cancel is sent once the first write of this round has reached the flash, so the
        // upload is already under way.
        ASSERT_TRUE(PumpUntil([&] { return flash->WriteAddresses().size() > writesBefore; }));
        if (byUser)
            slot->CancelByUser();
        else
            slot->SetCancel(true);
        // A job after it: once its callback has run, the cancelled upload's has too.
        TFlashOutcome probe;
        TJob read = Job(jtRead, "Version:HW_Description?", "", probe);
        read.SilentMode = true;
        RunJob(read, probe);

        EXPECT_EQ(outcome.successes, 0);
        EXPECT_EQ(outcome.failures, byUser ? 0 : 1);
        TMessageType type = mtNone;
        QString text;
        bool stays = false;
        // Only the link's cancel leaves a message to take, and it asks to stay on the screen.
        EXPECT_EQ(slot->TakeMessage(type, text, &stays), !byUser);
        if (!byUser)
        {
            EXPECT_EQ(type, mtError);
            EXPECT_EQ(text, LangText("WritingFailure"));
            EXPECT_TRUE(stays);
        }
        EXPECT_FALSE(FlashRequests().join('\n').contains("VFLIST"));
        // Clearing the requests keeps the next round's VFLIST check to its own requests.
        module->ClearRequests();
    }
}

TEST_F(VoiceTransferTest, AConversionThatFailsStopsTheUploadBeforeTheModuleIsTouched)
{
    // A WAV whose data chunk is followed by a LIST chunk, which ReadWaveData refuses.
    const QByteArray notLast = WaveFile({{"fmt ", G726Format()}, {"data", sound}, {"LIST", "INFOxxxx"}});
    ASSERT_TRUE(WriteFile(folder.path() + "/not-last.wav", notLast));
    // The user reads why: a file the converter refuses or turns into no sound is not usable audio; a
    // converter that does not run or does not end is the converter's fault.
    const char* const notAudio = "VoiceFileNotAudio";
    const char* const converter = "VoiceConversionFailed";
    const struct
    {
        const char* name;
        QByteArray body; // empty: the program does not exist
        QString logged;
        const char* message;
        // Each case keeps 20 s for the conversion unless it sets its own limit.
        std::chrono::milliseconds timeLimit{20000};
    } cases[] = {
        {"missing program", "", "Conversion failed", converter},
        {"exit code 1 after writing the file", "cp '" + preparedWave.toUtf8() + "' \"$out\"; exit 1",
         "Conversion failed", notAudio},
        {"no output", "exit 0", "File not found:", notAudio},
        {"data chunk not last", "cp '" + folder.path().toUtf8() + "/not-last.wav' \"$out\"", "No sound data chunk",
         notAudio},
        {"over the time limit", "exec sleep 5", "Conversion failed", converter, std::chrono::milliseconds(300)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // An empty body points the converter setting at a program that does not exist.
        SetConverter(c.body.isEmpty() ? folder.path() + "/no-such-ffmpeg" : WriteFakeConverter(folder.path(), c.body));
        FlashTransfer::TFlashTransferSettings settings = FlashTransfer::Settings();
        settings.conversionTimeLimit = c.timeLimit;
        // The time limit is set per case, so the 300 ms of the last case ends its 5 s sleep.
        FlashTransfer::SetSettings(settings);
        module->ClearRequests();
        log.Clear();
        TFlashOutcome outcome;
        RunJob(VoiceJob(jtVoiceUpload, "1", outcome), outcome);
        EXPECT_EQ(outcome.failures, 1);
        EXPECT_EQ(outcome.successes, 0);
        // Every conversion failure ends before any flash request, even the base query.
        EXPECT_TRUE(FlashRequests().isEmpty());
        // An exit code of 1 counts as unusable audio even though the output was written, while a
        // missing program and a converter over its time limit are the converter's fault.
        EXPECT_EQ(TakeMessage(), std::make_pair(mtError, LangText(c.message)));
        EXPECT_GE(log.Count("VoiceUpload (DataSlot)", c.logged), 1);
        // The work folder is removed on every failure path too.
        EXPECT_TRUE(WorkRootIsEmpty());
    }
}

TEST_F(VoiceTransferTest, TheConverterGetsTheSourceAsAFileArgumentWithoutAShell)
{
    // The source name begins with '-' and holds ';' and "$(...)", which a shell would act on.
    source = folder.path() + "/-x; touch pwned $(id).wav";
    ASSERT_TRUE(WriteFile(source, "x"));
    TFlashOutcome outcome;
    RunJob(VoiceJob(jtVoiceUpload, "1", outcome), outcome);
    EXPECT_EQ(outcome.successes, 1);
    const QStringList arguments =
        QString::fromUtf8(ReadWholeFile(folder.path() + "/arguments.txt")).split('\n', Qt::SkipEmptyParts);
    EXPECT_TRUE(arguments.contains("file:" + source));
    EXPECT_TRUE(arguments.contains("-b:a"));
    // No "pwned" file in the folder shows that nothing in the name was run.
    EXPECT_FALSE(QFileInfo::exists(folder.path() + "/pwned"));
}

// The slot goes (program shutdown) while ffmpeg converts: the stop ends the conversion at once and the
// slot's members outlive its thread, however short the stop limit and however slow the converter.
TEST_F(VoiceTransferTest, DestroyingTheSlotDuringAConversionKillsTheConverterAndWaitsForTheThread)
{
    // A stop wait of 20 ms is far shorter than the converter's 60 s sleep; the slot is rebuilt so
    // it takes this timing.
    timing.slot.stopWait = std::chrono::milliseconds(20);
    TearDown();
    SetUp();
    FlashTransfer::TFlashTransferSettings settings = FlashTransfer::Settings();
    settings.conversionTimeLimit = std::chrono::milliseconds(60000);
    FlashTransfer::SetSettings(settings);
    const QString pidFile = folder.path() + "/converter.pid";
    // The script writes its process number to a ".part" file and then renames it, so the test
    // never reads a half-written number; exec makes the sleep run as that same process.
    SetConverter(WriteFakeConverter(folder.path(), "echo $$ > '" + pidFile.toUtf8() + ".part'\n" + "mv '" +
                                                       pidFile.toUtf8() + ".part' '" + pidFile.toUtf8() +
                                                       "'\nexec sleep 60"));
    TFlashOutcome outcome;
    ASSERT_TRUE(Offer(*slot, VoiceJob(jtVoiceUpload, "2", outcome)));
    // Once the number is there, the conversion is running.
    ASSERT_TRUE(PumpUntil([&] { return QFileInfo::exists(pidFile); }));
    const pid_t pid = ReadWholeFile(pidFile).trimmed().toInt();
    ASSERT_GT(pid, 0);

    // Destroying the slot must stop the conversion and wait for the slot's thread before it
    // returns.
    slot.reset();
    EXPECT_EQ(log.Count("RunInCommandLine", "was stopped: cancelled"), 1);
    // kill with signal 0 only tests for the process, so a non-zero result means it no longer
    // exists.
    EXPECT_NE(::kill(pid, 0), 0) << "the converter was killed and reaped";
    EXPECT_TRUE(FlashRequests().isEmpty());
    EXPECT_TRUE(WorkRootIsEmpty());
    EXPECT_EQ(outcome.successes, 0);
}

// The real converter: a generated 14 s tone becomes 10 s of 8 kHz mono G.726 at 32 kbit/s, and the
// module's slot holds exactly the data of an independent conversion, digits swapped.
class RealConversionTest : public VoiceTransferTest
{
protected:
    void SetUp() override
    {
        VoiceTransferTest::SetUp();
        SetConverter("ffmpeg");
        source = folder.path() + "/tone.wav";
        // A 14 s 440 Hz sine at 44100 Hz: longer than the 10 s the conversion keeps, and at
        // another rate.
        ASSERT_TRUE(Run("ffmpeg", {"-nostdin", "-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=14",
                                   "-ar", "44100", source}));
    }

    // Waits up to 60 s and adds a test failure with the program's error output unless it ends
    // normally with exit code 0; output is filled only when asked for.
    static bool Run(const QString& program, const QStringList& arguments, QByteArray* output = nullptr)
    {
        QProcess process;
        process.start(program, arguments);
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        {
            ADD_FAILURE() << program.toStdString() << ": " << process.readAllStandardError().toStdString();
            return false;
        }
        if (output)
            *output = process.readAllStandardOutput();
        return true;
    }
};

TEST_F(RealConversionTest, ConversionGives10SecondsOf8kHzMonoG726)
{
    const QString output = folder.path() + "/converted.wav";
    QString error;
    // ConvertVoice is called straight, without a slot, and its output is then read by ffprobe.
    ASSERT_TRUE(FlashTransfer::ConvertVoice(source, output, folder.path(), error)) << error.toStdString();
    QByteArray json;
    ASSERT_TRUE(
        Run("ffprobe", {"-v", "error", "-print_format", "json", "-show_streams", "-show_format", output}, &json));
    const QJsonObject probe = QJsonDocument::fromJson(json).object();
    const QJsonObject stream = probe["streams"].toArray().at(0).toObject();
    EXPECT_EQ(stream["codec_name"].toString(), "adpcm_g726");
    EXPECT_EQ(stream["sample_rate"].toString(), "8000");
    EXPECT_EQ(stream["channels"].toInt(), 1);
    EXPECT_EQ(stream["bit_rate"].toString(), "32000");
    // ffprobe gives the duration as text; the conversion cuts the 14 s tone to at most 10 s.
    const double duration = probe["format"].toObject()["duration"].toString().toDouble();
    EXPECT_GT(duration, 9.9);
    EXPECT_LE(duration, 10.0);
}

TEST_F(RealConversionTest, TheSlotHoldsTheDataOfAnIndependentConversion)
{
    TFlashOutcome outcome;
    RunJob(VoiceJob(jtVoiceUpload, "6", outcome), outcome);
    ASSERT_EQ(outcome.successes, 1);

    // The same sound through ffmpeg's raw G.726 writer, without a WAV file in between.
    const QString raw = folder.path() + "/independent.g726";
    // The same 10 s through ffmpeg's raw G.726 writer, with no WAV container.
    ASSERT_TRUE(Run("ffmpeg", {"-nostdin", "-v",  "error", "-t",   "10",         "-i",   source, "-t", "10",   "-ar",
                               "8000",     "-ac", "1",     "-c:a", "adpcm_g726", "-b:a", "32k",  "-f", "g726", raw}));
    const QByteArray expected = ReadWholeFile(raw);
    // 10 s at 32000 bit/s is 320000 bits, 40000 bytes.
    ASSERT_EQ(expected.size(), 40000);
    EXPECT_EQ(flash->Bytes(SlotAddress(6), expected.size()), NibbleSwapped(expected));
    // The remaining 960 bytes of the 40960 slot stay erased.
    EXPECT_EQ(flash->Bytes(SlotAddress(6) + expected.size(), SlotSize - expected.size()),
              QByteArray(SlotSize - expected.size(), char(0xFF)));
    // The caption is the source file name without its suffix.
    EXPECT_EQ(flash->Caption(6), "tone");
    EXPECT_TRUE(WorkRootIsEmpty());
}
} // namespace
