/*
 * Tests FlashTransfer's pure helpers one at a time: voice byte encoding, firmware rewinding and
 * text checks, chunk sizes per connection mode, address and check text, slot and base-address
 * parsing, caption cleaning, WAV data extraction and the converter's argument list. Most tests run
 * a table of fixed inputs through one helper and compare what it returns, with no data slot or
 * module involved. ReadWaveData is also checked against python3's wave module, so that test fails
 * where python3 is not on the path.
 */
#include "connection/flash/FlashTestSupport.h"

#include <QProcess>

namespace
{
using namespace FlashTransfer;

TEST(FlashTransfer, VoiceDataTextSwapsTheDigitsOfEachByteAndStopsAtTheSlotLimit)
{
    // Every byte becomes two hexadecimal characters with its digits swapped: 0x12 gives "21", 0xAB
    // gives "BA", and upper-case letters are expected.
    EXPECT_EQ(VoiceDataText(QByteArray::fromHex("12AB")), "21BA");
    EXPECT_EQ(VoiceDataText(QByteArray::fromHex("1F00FF0A")), "F100FFA0");
    EXPECT_EQ(VoiceDataText({}), "");

    // 50000 bytes from seed 7 are more than a slot holds, so the text must be cut.
    const QByteArray large = RandomBytes(50000, 7);
    const QString text = VoiceDataText(large);
    // Two characters a byte, so 81912 characters stand for 40956 bytes.
    ASSERT_EQ(text.size(), 81912);
    // The text stands for the first 40956 bytes with their digits swapped.
    EXPECT_EQ(QByteArray::fromHex(text.toLatin1()), NibbleSwapped(large.left(40956)));
    // At exactly 40956 bytes the text is the same, so the cut falls at the limit and not before
    // it.
    EXPECT_EQ(VoiceDataText(large.left(40956)), text) << "exactly at the limit nothing is cut";
}

TEST(FlashTransfer, FirmwareRewindGoesBackToTheBlockOfTheLastCharacterSent)
{
    const struct
    {
        qsizetype offset;
        qsizetype rewound;
    } cases[] = {{9216, 8192}, {8193, 8192}, {8192, 0}, {1024, 0}, {16384, 8192}, {17408, 16384}, {0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(FirmwareRewindOffset(c.offset), c.rewound) << c.offset;
}

TEST(FlashTransfer, FirmwareTextMustBeAnEvenRunOfHexadecimalDigits)
{
    QString accepted;
    EXPECT_TRUE(IsFirmwareText("00A1ff9B", accepted));
    // Refused in turn: empty text, an odd count of digits, a non-hexadecimal digit, a space, a
    // line end, a "0x" prefix and a control character; each refusal must also fill error.
    const char* const refused[] = {"", "ABC", "12G4", "12 4", "12\r\n", "0x12", "1\x03"};
    for (const char* text : refused)
    {
        QString error;
        EXPECT_FALSE(IsFirmwareText(QString::fromLatin1(text), error)) << text;
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(FlashTransfer, ChunkSizesAddressesAndChecksFollowTheModuleForm)
{
    const struct
    {
        TConnectionMode mode;
        int firmware;
        int voice;
    } cases[] = {{cmUSB, 1024, 4096},   {cmYUX, 256, 512}, {cmVORNMon, 256, 512},
                 {cmVornApi, 256, 512}, {cmUDP, 256, 512}, {cmNone, 256, 512}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(FirmwareChunkSize(c.mode), c.firmware) << c.mode;
        EXPECT_EQ(VoiceChunkSize(c.mode), c.voice) << c.mode;
    }
    // AddressText pads to eight upper-case hexadecimal digits and CheckText to four, so 0x0a3
    // becomes "00A3".
    EXPECT_EQ(AddressText(0x114000), "00114000");
    EXPECT_EQ(AddressText(0xFFFFFFFF), "FFFFFFFF");
    EXPECT_EQ(CheckText(0x0a3), "00A3");
}

TEST(FlashTransfer, VoiceSlotsAreOneToFifteen)
{
    const struct
    {
        QString filter;
        std::optional<int> slot;
    } cases[] = {{"1", 1},
                 {"15", 15},
                 {" 3 ", 3},
                 {"0", std::nullopt},
                 {"-1", std::nullopt},
                 {"16", std::nullopt},
                 {"", std::nullopt},
                 {"abc", std::nullopt},
                 {"3x", std::nullopt}};
    for (const auto& c : cases)
        EXPECT_EQ(VoiceSlotNumber(c.filter), c.slot) << c.filter.toStdString();
}

TEST(FlashTransfer, BaseAddressIsAPositiveNumberAfterTheFirstEquals)
{
    const struct
    {
        QString answer;
        std::optional<qint64> base;
    } cases[] = {
        {"FLASH:RBA=1048576", 1048576},
        {"FLASH:RBA= 1048576\r", 1048576},
        {"FLASH:RBA=", std::nullopt},
        {"FLASH:RBA=0", std::nullopt},
        {"FLASH:RBA=-40960", std::nullopt},
        {"FLASH:RBA=1048576=2", std::nullopt},
        {"FLASH:RBA=0x100000", std::nullopt},
        {"FLASH:RBA=4294967295", std::nullopt}, // the slots would pass the 32-bit address range
        {"", std::nullopt},
        {"1048576", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VoiceBaseAddress(c.answer), c.base) << c.answer.toStdString();
    // Slot 3 lies two slots of 40960 past the base: 1048576 + 81920 = 1130496, which is 0x114000;
    // slot 1 starts at the base itself.
    EXPECT_EQ(VoiceSlotAddress(1048576, 3), 0x114000);
    EXPECT_EQ(VoiceSlotAddress(1048576, 1), 1048576);
}

TEST(FlashTransfer, CaptionIsTheFileNameWithoutCommandDelimitersCutTo20Characters)
{
    const struct
    {
        QString path;
        QString caption;
    } cases[] = {
        {"/home/u/Riasztás.wav", "Riasztás"},
        {"/home/u/Hi<there>\x01 a very long tone name.mp3", "Hithere a very long "},
        {"/home/u/a\r\nb\x03"
         "c.d.wav",
         "abc.d"},
        {"/tmp/<<>>.wav", ""},
        {"relative", "relative"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VoiceCaption(c.path), c.caption) << c.path.toStdString();
}

// Each Write puts its content into a fresh numbered file in a temporary folder, so no two cases
// share a file.
class WaveDataTest : public testing::Test
{
protected:
    QString Write(const QByteArray& content)
    {
        const QString fileName = folder.path() + "/" + QString::number(++count) + ".wav";
        EXPECT_TRUE(WriteFile(fileName, content));
        return fileName;
    }
    QTemporaryDir folder;
    int count = 0;
};

TEST_F(WaveDataTest, TakesOnlyADataChunkThatEndsTheFile)
{
    // 1001 bytes give an odd-sized data chunk; the first 1000 give an even one.
    const QByteArray sound = RandomBytes(1001, 3);
    const QByteArray even = sound.left(1000);
    const struct
    {
        const char* name;
        QByteArray file;
        std::optional<QByteArray> data;
    } cases[] = {
        {"data last", WaveFile({{"fmt ", G726Format()}, {"data", even}}), even},
        {"fact and list before data",
         WaveFile({{"fmt ", G726Format()},
                   {"fact", LittleEndian32(2000)},
                   {"LIST", QByteArray("INFOISFT\x05\0\0\0Lavf\0", 17)},
                   {"data", even}}),
         even},
        {"odd size with its pad byte", WaveFile({{"fmt ", G726Format()}, {"data", sound}}), sound},
        {"odd size without a pad byte", WaveFile({{"fmt ", G726Format()}, {"data", sound, false}}), std::nullopt},
        {"data not last", WaveFile({{"fmt ", G726Format()}, {"data", even}, {"LIST", "INFOxxxx"}}), std::nullopt},
        {"size beyond the file", WaveFile({{"fmt ", G726Format()}, {"data", even}}).left(500), std::nullopt},
        {"a \"data\" inside another chunk is passed over",
         WaveFile({{"fmt ", G726Format()}, {"LIST", "data\xff\xff\xff\x7fxxxx"}, {"data", even}}), even},
        {"no data chunk", WaveFile({{"fmt ", G726Format()}}), std::nullopt},
        {"empty file", QByteArray(), std::nullopt},
        {"tag at the very end", QByteArray("RIFFdata"), std::nullopt},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Starting with "stale" shows that a refused file leaves data empty and not as it was.
        QByteArray data = "stale";
        QString error;
        const bool read = ReadWaveData(Write(c.file), data, error);
        ASSERT_EQ(read, c.data.has_value()) << error.toStdString();
        if (c.data)
            EXPECT_EQ(data, *c.data);
        else
            EXPECT_TRUE(data.isEmpty());
    }
}

TEST_F(WaveDataTest, AMissingFileIsAnErrorNotAnException)
{
    QByteArray data;
    QString error;
    EXPECT_FALSE(ReadWaveData(folder.path() + "/missing.wav", data, error));
    EXPECT_TRUE(error.contains("missing.wav"));
}

// The sound data agrees with what python's own WAV reader takes from the same file.
TEST_F(WaveDataTest, AgreesWithPythonsWaveModule)
{
    // Python writes 4001 16-bit mono samples at 8000 Hz, then reads them back and prints them in
    // hexadecimal, so expected is 8002 bytes.
    const QString fileName = folder.path() + "/python.wav";
    const QString script =
        "import math, struct, sys, wave\n"
        "w = wave.open(sys.argv[1], 'wb')\n"
        "w.setnchannels(1); w.setsampwidth(2); w.setframerate(8000)\n"
        "w.writeframes(b''.join(struct.pack('<h', int(8000 * math.sin(i / 5.0))) for i in range(4001)))\n"
        "w.close()\n"
        "r = wave.open(sys.argv[1], 'rb')\n"
        "sys.stdout.write(r.readframes(r.getnframes()).hex())\n";
    QProcess python;
    python.start("python3", {"-c", script, fileName});
    ASSERT_TRUE(python.waitForFinished(20000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QByteArray expected = QByteArray::fromHex(python.readAllStandardOutput());
    ASSERT_EQ(expected.size(), 8002);
    QByteArray data;
    QString error;
    ASSERT_TRUE(ReadWaveData(fileName, data, error)) << error.toStdString();
    EXPECT_EQ(data, expected);
}

TEST(FlashTransfer, ConversionArgumentsAreOneListWithTheAudioBitRateAndFileNames)
{
    const QStringList arguments = VoiceConversionArguments("/in/-odd name.mp3", "/work/20240101_000000.wav");
    // Both paths carry the "file:" prefix, and "-t 10" comes before the input to limit what is
    // read and again before the output to limit what is written; the input name begins with '-' to
    // show it stays one argument.
    const QStringList expected = {"-nostdin",
                                  "-hide_banner",
                                  "-protocol_whitelist",
                                  "file",
                                  "-t",
                                  "10",
                                  "-i",
                                  "file:/in/-odd name.mp3",
                                  "-b:a",
                                  "32000",
                                  "-ar",
                                  "8000",
                                  "-ac",
                                  "1",
                                  "-acodec",
                                  "adpcm_g726",
                                  "-t",
                                  "10",
                                  "file:/work/20240101_000000.wav"};
    EXPECT_EQ(arguments, expected);
}
} // namespace
