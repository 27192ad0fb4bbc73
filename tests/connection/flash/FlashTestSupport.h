#pragma once

#include "connection/FlashTransfer.h"
#include "connection/manager/ManagerTestSupport.h"
#include "sim/DataSlotSetup.h"
#include "sim/TSimFlash.h"
#include "sim/TSimInProcessConnector.h"
#include "support/TLogCapture.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <utility>

// What a job's callbacks saw.
struct TFlashOutcome
{
    int successes = 0;
    int failures = 0;
};

// A WAV file from its chunks (tag and content); odd chunks get their pad byte unless told otherwise.
struct TWaveChunk
{
    QByteArray tag;
    QByteArray content;
    bool pad = true;
};

inline QByteArray LittleEndian32(quint32 value)
{
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

inline QByteArray WaveFile(const QList<TWaveChunk>& chunks)
{
    QByteArray body = "WAVE";
    for (const TWaveChunk& chunk : chunks)
    {
        body += chunk.tag + LittleEndian32(static_cast<quint32>(chunk.content.size())) + chunk.content;
        if (chunk.pad && chunk.content.size() % 2 != 0)
            body += '\0';
    }
    return "RIFF" + LittleEndian32(static_cast<quint32>(body.size())) + body;
}

// A format chunk of 8 kHz mono G.726 at 4 bits a sample, as the converter writes it.
inline QByteArray G726Format()
{
    return QByteArray::fromHex("45000100401f0000a00f0000010004000000");
}

inline QByteArray RandomBytes(int count, quint32 seed)
{
    QRandomGenerator generator(seed);
    QByteArray bytes(count, '\0');
    for (char& b : bytes)
        b = static_cast<char>(generator.bounded(256));
    return bytes;
}

// Each byte with its two hexadecimal digits swapped: what the module stores of a voice byte.
inline QByteArray NibbleSwapped(const QByteArray& bytes)
{
    QByteArray swapped = bytes;
    for (char& b : swapped)
    {
        const auto v = static_cast<uint8_t>(b);
        b = static_cast<char>(((v & 0x0F) << 4) | (v >> 4));
    }
    return swapped;
}

inline bool WriteFile(const QString& fileName, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    QFile file(fileName);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

// A stand-in converter: a shell script named like the program, run without a shell by the data
// slot. It records its arguments, then runs body (with $out the output path without "file:").
inline QString WriteFakeConverter(const QString& folder, const QByteArray& body)
{
    const QString fileName = folder + "/fake-ffmpeg";
    const QByteArray script = "#!/bin/sh\n"
                              "printf '%s\\n' \"$@\" > '" +
                              folder.toUtf8() +
                              "/arguments.txt'\n"
                              "for last in \"$@\"; do :; done\n"
                              "out=\"${last#file:}\"\n" +
                              body + "\n";
    WriteFile(fileName, script);
    QFile::setPermissions(fileName, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return fileName;
}

// The data slot's fast timing, with the time-outs of a module that answers every request: a process
// left without a core for a while (on a loaded machine) must not time its answer out. A case of a
// silent module sets its own.
inline TDataSlotTiming AnsweringModuleTiming()
{
    TDataSlotTiming timing = FastDataSlotTiming();
    timing.timeOutTable = std::chrono::milliseconds(5000);
    timing.timeOutOther = std::chrono::milliseconds(5000);
    return timing;
}

// A data slot over USB (or the mode the test sets) bound to a simulated module whose flash
// requests go to a flash model.
class FlashSlotTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        FlashTransfer::TFlashTransferSettings settings;
        settings.outputWait = std::chrono::milliseconds(200);
        settings.outputPoll = std::chrono::milliseconds(2);
        settings.afterConversion = std::chrono::milliseconds(0);
        settings.firmwareChunkPause = std::chrono::milliseconds(1);
        settings.conversionTimeLimit = std::chrono::milliseconds(20000);
        settings.workRoot = WorkRoot();
        FlashTransfer::SetSettings(settings);

        module = std::make_shared<TSimCommandModule>();
        module->SetHandler(
            [flash = flash](const QString& request, int count) { return flash->Handle(request, count); });
        connector = std::make_shared<TSimInProcessConnector>(module);
        connector->Open({});
        slot = MakeBoundDataSlot(
            connector, [mode = mode] { return mode->load(); }, timing);
        ASSERT_TRUE(WaitForBinding(*slot, timing));
    }

    void TearDown() override
    {
        slot.reset();
        connector.reset();
        FlashTransfer::SetSettings({});
    }

    void SetConverter(const QString& program)
    {
        FlashTransfer::TFlashTransferSettings settings = FlashTransfer::Settings();
        settings.ffmpegProgram = program;
        FlashTransfer::SetSettings(settings);
    }

    QString WorkRoot() const { return folder.path() + "/work"; }
    bool WorkRootIsEmpty() const
    {
        return QDir(WorkRoot()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty();
    }

    static TJob Job(TJobType type, const QString& todo, const QString& filter, TFlashOutcome& outcome)
    {
        TJob job;
        job.JobType = type;
        job.Todo = todo;
        job.Filter = filter;
        job.CallbackProcedure = [&outcome] { ++outcome.successes; };
        job.CallbackProcedureCaseOfFailure = [&outcome] { ++outcome.failures; };
        return job;
    }

    // Offers job, waits until the mailbox is empty, its callback (if any) has run and the data slot
    // has ended the job's pass and one more, so nothing of the job is still to come.
    void RunJob(const TJob& job, const TFlashOutcome& outcome, bool expectCallback = true)
    {
        ASSERT_TRUE(Offer(*slot, job));
        ASSERT_TRUE(PumpUntil([&] { return !slot->HasJob(); }, std::chrono::milliseconds(30000)));
        if (expectCallback)
        {
            ASSERT_TRUE(PumpUntil([&] { return outcome.successes + outcome.failures > 0; }));
        }
        const uint64_t passes = slot->Passes();
        ASSERT_TRUE(PumpUntil([&] { return slot->Passes() >= passes + 2; }));
    }

    // The flash requests the module received, without those of the connection.
    QStringList FlashRequests() const
    {
        QStringList requests;
        for (const QString& request : module->Requests())
        {
            if (request.startsWith("PROP => FLASH:") || request.startsWith("VFLIST::"))
                requests.append(request);
        }
        return requests;
    }

    TMessageType TakeMessageType()
    {
        TMessageType type = mtNone;
        QString text;
        slot->TakeMessage(type, text);
        return type;
    }
    // The message the slot posted, as its type and text.
    std::pair<TMessageType, QString> TakeMessage()
    {
        TMessageType type = mtNone;
        QString text;
        slot->TakeMessage(type, text);
        return {type, text};
    }

    TLogCapture log; // first: every thread that logs stops before it goes
    QTemporaryDir folder;
    TDataSlotTiming timing = AnsweringModuleTiming();
    std::shared_ptr<std::atomic<TConnectionMode>> mode = std::make_shared<std::atomic<TConnectionMode>>(cmUSB);
    std::shared_ptr<TSimFlash> flash = std::make_shared<TSimFlash>();
    std::shared_ptr<TSimCommandModule> module;
    std::shared_ptr<TSimInProcessConnector> connector;
    std::unique_ptr<TDataSlot> slot;
};
