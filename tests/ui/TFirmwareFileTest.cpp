/*
 * Tests for TFirmwareFile. Content is loaded from fixture files with Load, or set directly with
 * SetContent. Check then judges that content against a module type and a production flag,
 * returning a verdict, the payload to upload and a reason. MessageConstant maps each verdict to a
 * language constant that RegisterTexts provides. SplitLines and the file size cap are tested on
 * their own.
 */
#include "ui/frame/TFirmwareFile.h"

#include "platform/TLanguageManager.h"
#include "support/TestPaths.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{
using TVerdict = TFirmwareFile::TVerdict;

// Fixture files live in the firmware folder under the test data directory.
QString Fixture(const char* name)
{
    return QString(TestPaths::DataDir) + "/firmware/" + name;
}

// One fixture row: the file, the module type, whether production uploads are allowed, the expected
// verdict, and the payload expected on Upload (empty on a refusal).
struct TFirmwareCase
{
    const char* file;
    const char* moduleType;
    bool production;
    TVerdict verdict;
    const char* payload; // uploaded text on Upload
};

// Module types match regardless of case, as the lower-case row shows. Files with five or seven
// lines are refused for their line count. A broken length or payload makes the file Invalid even
// when production uploads are allowed.
const TFirmwareCase FirmwareCases[] = {
    {"good.tf3", "Quarl4_K4", false, TVerdict::Upload, "0123456789abcdef"},
    {"good.tf3", "quarl4_k6", false, TVerdict::Upload, "0123456789abcdef"},
    // Pro file into a non-Pro module: refused with a message unless production uploads are allowed.
    {"pro.tf3", "Quarl4_K4", false, TVerdict::ProMismatch, ""},
    {"pro.tf3", "Quarl4_K4", true, TVerdict::Upload, "0123456789ABCDEF"},
    {"pro.tf3", "Quarl4_K4_PRO", false, TVerdict::Upload, "0123456789ABCDEF"},
    {"good.tf3", "Quarl4_K4_PRO", false, TVerdict::ProMismatch, ""},
    // The Wi-Fi mark must agree, production or not.
    {"wifi.tf3", "Quarl4_K6", true, TVerdict::WifiMismatch, ""},
    {"good.tf3", "Quarl4_K6_PRO_WiFi", true, TVerdict::WifiMismatch, ""},
    {"wifi.tf3", "Quarl4_K6_WiFi", false, TVerdict::Upload, "0123456789ABCDEF"},
    {"five-lines.tf3", "Quarl4_K4", true, TVerdict::WrongLineCount, ""},
    {"seven-lines.tf3", "Quarl4_K4", true, TVerdict::WrongLineCount, ""},
    {"other-product.tf3", "Quarl4_K4", true, TVerdict::NotProductFile, ""},
    // Broken files: nothing of them is uploaded, also where production uploads are allowed.
    {"short-payload.tf3", "Quarl4_K4", true, TVerdict::Invalid, ""},
    {"odd-payload.tf3", "Quarl4_K4", true, TVerdict::Invalid, ""},
    {"nonhex-payload.tf3", "Quarl4_K4", true, TVerdict::Invalid, ""},
    {"bad-length.tf3", "Quarl4_K4", true, TVerdict::Invalid, ""},
    // A longer line 6: exactly twice the declared byte count is uploaded.
    {"long-line6.tf3", "Quarl4_K4", false, TVerdict::Upload, "01234567"},
};

TEST(TFirmwareFileTest, FixturesAgainstTheModuleTypeAndTheProductionSetting)
{
    for (const TFirmwareCase& c : FirmwareCases)
    {
        // Labels each failure with the file, the module type and the production flag.
        SCOPED_TRACE(std::string(c.file) + " into " + c.moduleType + (c.production ? " (production)" : ""));
        TFirmwareFile file;
        QString error;
        // A failed load ends this test, since the later checks would be meaningless on a file that
        // never loaded.
        ASSERT_TRUE(file.Load(Fixture(c.file), &error)) << error.toStdString();
        const TFirmwareFile::TCheck check = file.Check(c.moduleType, c.production);
        EXPECT_EQ(check.Verdict, c.verdict) << check.Reason.toStdString();
        EXPECT_EQ(check.Payload, QString(c.payload));
        // Check returns a reason exactly when it refuses.
        EXPECT_EQ(check.Reason.isEmpty(), c.verdict == TVerdict::Upload);
    }
}

// Upload has no message. Each refusal has its own constant, and after RegisterTexts each constant
// has a non-empty text.
TEST(TFirmwareFileTest, EveryRefusalCarriesAMessageOfItsOwn)
{
    EXPECT_TRUE(TFirmwareFile::MessageConstant(TVerdict::Upload).isEmpty());
    const struct
    {
        TVerdict verdict;
        const char* constant;
    } refusals[] = {
        {TVerdict::WrongLineCount, "FirmwareFileWrongLineCount"},
        {TVerdict::NotProductFile, "FirmwareFileNotOfTheProduct"},
        {TVerdict::WifiMismatch, "FirmwareFileWifiMismatch"},
        {TVerdict::ProMismatch, "InadequateFirmwareFile"},
        {TVerdict::Invalid, "InvalidFirmwareFile"},
    };
    TFirmwareFile::RegisterTexts();
    QSet<QString> texts;
    for (const auto& r : refusals)
    {
        EXPECT_EQ(TFirmwareFile::MessageConstant(r.verdict), r.constant);
        const QString text = TLanguageManager::Instance().Text(r.constant);
        EXPECT_FALSE(text.isEmpty()) << r.constant;
        texts.insert(text);
    }
    // Each says its own reason.
    EXPECT_EQ(texts.size(), int(std::size(refusals)));
}

TEST(TFirmwareFileTest, LengthFieldMustBeAPositiveDecimal)
{
    const struct
    {
        const char* line1;
        bool accepted;
    } cases[] = {
        {"FW,8", true},
        {"FW, 8 ,x", true},
        {"FW,0", false},
        {"FW,-8", false},
        {"FW,+8", false},
        {"FW,0x8", false},
        {"FW,8.0", false},
        {"FW,", false},
        {"FW", false},
        {"", false},
        {"FW,99999999999999999999", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.line1);
        TFirmwareFile file;
        // Six lines: the length line, the hardware line, three filler lines and the payload line.
        file.SetContent(QByteArray(c.line1) + "\nHWTYPE=Quarl4_K4\n3\n4\n5\n0123456789ABCDEF");
        const TFirmwareFile::TCheck check = file.Check("Quarl4_K4", false);
        EXPECT_EQ(check.Verdict, c.accepted ? TVerdict::Upload : TVerdict::Invalid);
        // The payload is empty exactly when the file is refused.
        EXPECT_EQ(check.Payload.isEmpty(), !c.accepted);
    }
}

TEST(TFirmwareFileTest, HardwareLineMustBeExactlyHwtypeAndAProductType)
{
    const struct
    {
        const char* line2;
        TVerdict verdict;
    } cases[] = {
        {"HWTYPE=Quarl4_K4", TVerdict::Upload},         {"HWTYPE=QUARL4", TVerdict::Upload},
        {"hwtype=Quarl4_K4", TVerdict::NotProductFile}, {"HWTYPE=Quarl4=K4", TVerdict::NotProductFile},
        {"HWTYPE", TVerdict::NotProductFile},           {"HWTYPE=", TVerdict::NotProductFile},
        {"TYPE=Quarl4_K4", TVerdict::NotProductFile},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.line2);
        TFirmwareFile file;
        // "FW,2" declares 2 bytes, which the four hex digits "ABCD" fill exactly.
        file.SetContent("FW,2\n" + QByteArray(c.line2) + "\n3\n4\n5\nABCD");
        EXPECT_EQ(file.Check("Quarl4_K4", false).Verdict, c.verdict);
    }
}

// LF, CRLF and a lone CR each end a line. A final terminator adds no empty line, and empty text
// gives no lines. In "a\n\r\nb", LF followed by CRLF yields an empty middle line, because LF-CR is
// not read as a single break.
TEST(TFirmwareFileTest, LinesAreCountedAsALineReaderCountsThem)
{
    const struct
    {
        QByteArray text;
        QStringList lines;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"a\r\n", {"a"}},
        {"a\r", {"a"}},
        {"a\n\n", {"a", ""}},
        {"a\rb\nc\r\nd", {"a", "b", "c", "d"}},
        {"\n", {""}},
        {"a\n\r\nb", {"a", "", "b"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(TFirmwareFile::SplitLines(c.text), c.lines);
    }
}

// A file one byte over MaxFileSize is refused by its size. The error names it as larger, and the
// earlier content is discarded. Load also fails on a missing file and on a folder.
TEST(TFirmwareFileTest, AFileOverTheCapIsRefusedBeforeItIsRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile big(dir.filePath("big.tf3"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    ASSERT_TRUE(big.resize(TFirmwareFile::MaxFileSize + 1)); // sparse: nothing written
    big.close();

    TFirmwareFile file;
    // Content set before the load shows that a failed Load empties the lines: afterwards Check
    // finds the wrong line count.
    file.SetContent("left over\n");
    QString error;
    EXPECT_FALSE(file.Load(big.fileName(), &error));
    EXPECT_TRUE(error.contains("larger")) << error.toStdString();
    EXPECT_TRUE(file.Lines().isEmpty());
    EXPECT_EQ(file.Check("Quarl4_K4", true).Verdict, TVerdict::WrongLineCount);

    EXPECT_FALSE(file.Load(dir.filePath("missing.tf3"), &error));
    EXPECT_FALSE(file.Load(dir.path(), &error)) << "a folder is no firmware file";
}
} // namespace
