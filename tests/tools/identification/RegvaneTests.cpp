/*
 * Runs the Regvane tool as a child process whose XDG variables come from the fixture's
 * TTempFolders, so the tool's files land under CommonData()/VORN/Common. Each case checks the
 * printed lines, the exit code, which identification files exist under the test's folders and,
 * where python3 is installed, how Python's configparser reads them. Argument builds the tool's
 * argument with TArgumentManager, while some cases pass raw "Key|Value;" text. Two parameterised
 * suites cover inputs that change nothing (exit 0, seven lines) and inputs that are refused (exit
 * 2, an eighth "Refused: " line).
 */
#include "Common/ProgramVersion.h"
#include "Common/TArgumentManager.h"
#include "support/TempFolders.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <optional>

namespace
{
// exitCode stays -1 when the tool crashed or was killed; after a kill, lines is empty as well.
struct TRun
{
    int exitCode = -1;
    QStringList lines;
};

// Regvane run as a process, with the test's own XDG folders.
class RegvaneTest : public testing::Test
{
protected:
    // Output and errors are merged, so error text appears in the lines in the order the tool wrote
    // it. std::nullopt starts the tool with no argument at all, unlike an empty string, which
    // passes one empty argument.
    TRun Run(const std::optional<QString>& argument)
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QString(TestPaths::BinDir) + "/Regvane", argument ? QStringList{*argument} : QStringList{});
        // A tool still running after 20 seconds is killed and the case fails with an empty TRun,
        // so later checks see -1 and no lines.
        if (!process.waitForFinished(20000))
        {
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << "Regvane did not end: " << process.errorString().toStdString();
            return {};
        }
        TRun result;
        // A crash counts as -1, so it can never pass as exit code 0.
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.lines = QString::fromUtf8(process.readAll()).split('\n');
        // Output that ends with a newline leaves one empty piece after the split; dropping it
        // makes seven printed lines count as seven.
        if (!result.lines.isEmpty() && result.lines.last().isEmpty())
            result.lines.removeLast();
        return result;
    }

    // The four keys go through TArgumentManager's own serialisation; its text is what the tool
    // echoes back as ParamStr.
    static QString Argument(const QString& todo, const QString& application, const QString& version,
                            const QString& moduleType)
    {
        TArgumentManager manager;
        manager.AddOrSet("Todo", todo);
        manager.AddOrSet("Application", application);
        manager.AddOrSet("Version", version);
        manager.AddOrSet("ModuleType", moduleType);
        return manager.ToString();
    }

    // The tool is expected to write under the all-users data folder, which the fixture exports to
    // the child as XDG_DATA_DIRS.
    QString CommonDir() const { return m_Folders.CommonData() + "/VORN/Common"; }
    QString FileOf(const QString& moduleType, const QString& version) const
    {
        return CommonDir() + "/" + moduleType + "_" + version + ".kanreg";
    }
    // Every identification file anywhere under the test's folders.
    QStringList AllIdentificationFiles() const
    {
        QStringList result;
        // The pattern and the hidden flag also match dot-prefixed names and names that continue
        // after ".kanreg", so any leftover beside the expected file makes the list longer.
        QDirIterator it(m_Folders.Root(), {"*.kanreg*"}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            result.append(it.next());
        return result;
    }

    // The file as Python's configparser reads it (strict: a repeated key or section is an error),
    // one "section.key=value" line each.
    static std::optional<QStringList> ReadWithPython(const QString& fileName)
    {
        // With no python3 on the path it returns nullopt and the caller skips; a failed parse
        // returns an empty list plus a failure, so the two outcomes stay apart.
        const QString python = QStandardPaths::findExecutable("python3");
        if (python.isEmpty())
            return std::nullopt;
        QProcess process;
        // optionxform = str keeps the keys' case, so "ModulType" is compared as written, and
        // interpolation=None keeps percent signs literal.
        process.start(python, {"-c",
                               "import configparser, sys\n"
                               "p = configparser.ConfigParser(strict=True, interpolation=None)\n"
                               "p.optionxform = str\n"
                               "p.read(sys.argv[1], encoding='utf-8')\n"
                               "for s in p.sections():\n"
                               "    for k, v in p.items(s):\n"
                               "        print(s + '.' + k + '=' + v)\n",
                               fileName});
        if (!process.waitForFinished(20000) || process.exitCode() != 0)
        {
            ADD_FAILURE() << "configparser failed: " << process.readAllStandardError().toStdString();
            return QStringList();
        }
        return QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }

    // Made before each case body and destroyed after it, so every case starts with an empty common
    // folder.
    TTempFolders m_Folders;
};

// Two header lines come first, then ParamStr and the four values; in the file the key is spelled
// ModulType.
TEST_F(RegvaneTest, CreateWritesTheFileAndTheSevenLines)
{
    const QString argument = Argument("Create", "Quarl4Kandros", "2.1.0.153", "00000000FF");
    const TRun run = Run(argument);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.lines, QStringList({"Vornworks", "Kandros registration tool, v" + ProgramVersionText(),
                                      "ParamStr = " + argument, "Todo = Create", "Application = Quarl4Kandros",
                                      "Version = 2.1.0.153", "ModuleType = 00000000FF"}));
    const QString fileName = FileOf("00000000FF", "2.1.0.153");
    ASSERT_EQ(AllIdentificationFiles(), QStringList({fileName}));
    const auto read = ReadWithPython(fileName);
    if (!read)
        GTEST_SKIP() << "python3 is not installed";
    EXPECT_EQ(*read, QStringList({"KANDROS.Application=Quarl4Kandros", "KANDROS.Version=2.1.0.153",
                                  "KANDROS.ModulType=00000000FF"}));
}

// The first run uses plain values and the second uses Argument's form. The [Installer] section
// written by the test must survive both runs, and the second run's Application replaces the
// first's in the same file.
TEST_F(RegvaneTest, CreatingAgainUpdatesTheSameFileAndKeepsOtherSections)
{
    const QString fileName = FileOf("0123456789", "2.1");
    ASSERT_TRUE(WriteTextFile(fileName, "[Installer]\r\nPath=/opt/vorn\r\n[KANDROS]\r\nApplication=Old\r\n"));
    // Plain values are accepted as well as Base64 ones.
    const TRun run = Run("Todo|Create;Application|New App;Version|2.1;ModuleType|0123456789");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(Run(Argument("Create", "Newer", "2.1", "0123456789")).exitCode, 0);
    ASSERT_EQ(AllIdentificationFiles(), QStringList({fileName}));
    const auto read = ReadWithPython(fileName);
    if (!read)
        GTEST_SKIP() << "python3 is not installed";
    EXPECT_EQ(*read, QStringList({"Installer.Path=/opt/vorn", "KANDROS.Application=Newer", "KANDROS.Version=2.1",
                                  "KANDROS.ModulType=0123456789"}));
}

// Deleting a file that is already gone still exits 0 and prints the usual seven lines.
TEST_F(RegvaneTest, DeleteRemovesTheFileAndAMissingFileIsNoError)
{
    ASSERT_EQ(Run(Argument("Create", "Quarl4Kandros", "2.1", "00000000FF")).exitCode, 0);
    ASSERT_TRUE(QFileInfo::exists(FileOf("00000000FF", "2.1")));
    // The last item without its ";" counts too.
    EXPECT_EQ(Run("Todo|Delete;Application|Quarl4Kandros;Version|2.1;ModuleType|00000000FF").exitCode, 0);
    EXPECT_TRUE(AllIdentificationFiles().isEmpty());
    const TRun again = Run(Argument("Delete", "Quarl4Kandros", "2.1", "00000000FF"));
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(again.lines.size(), 7);
}

struct TNothingCase
{
    const char* name;
    std::optional<QString> argument;
};

class RegvaneDoesNothing : public RegvaneTest, public testing::WithParamInterface<TNothingCase>
{
};

TEST_P(RegvaneDoesNothing, AndSaysSo)
{
    ASSERT_TRUE(WriteTextFile(FileOf("00000000FF", "2.1"), "[KANDROS]\r\nApplication=Keep\r\n"));
    const TRun run = Run(GetParam().argument);
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.lines.size(), 7);
    EXPECT_EQ(ReadWholeFile(FileOf("00000000FF", "2.1")), "[KANDROS]\r\nApplication=Keep\r\n");
    EXPECT_EQ(AllIdentificationFiles().size(), 1);
}

// The lambda turns each case's name field into the test's name suffix.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegvaneDoesNothing,
    testing::Values(TNothingCase{"LowerCaseCreate", "Todo|create;Application|A;Version|3.0;ModuleType|00000000AA"},
                    TNothingCase{"LowerCaseDelete", "Todo|delete;Application|A;Version|2.1;ModuleType|00000000FF"},
                    TNothingCase{"NoApplication", "Todo|Delete;Version|2.1;ModuleType|00000000FF"},
                    TNothingCase{"NoArgument", std::nullopt}, TNothingCase{"EmptyArgument", QString()}),
    [](const auto& info) { return std::string(info.param.name); });

// Without an argument, ParamStr and every value print empty after the two header lines.
TEST_F(RegvaneTest, WithoutAnArgumentTheValuesAreEmpty)
{
    const TRun run = Run(std::nullopt);
    EXPECT_EQ(run.lines.mid(2),
              QStringList({"ParamStr = ", "Todo = ", "Application = ", "Version = ", "ModuleType = "}));
}

struct TRefusedCase
{
    const char* name;
    const char* todo;
    const char* application;
    const char* version;
    const char* moduleType;
};

class RegvaneRefuses : public RegvaneTest, public testing::WithParamInterface<TRefusedCase>
{
};

// Values that would leave the shared folder, add INI lines or name "_.kanreg" are refused with a
// clear line and a non-zero exit, and no file is touched.
TEST_P(RegvaneRefuses, AndTouchesNoFile)
{
    // The prepared file must come through unchanged and stay the only identification file.
    const QString existing = FileOf("00000000FF", "2.1");
    ASSERT_TRUE(WriteTextFile(existing, "[KANDROS]\r\nApplication=Keep\r\n"));
    const TRun run = Run(Argument(GetParam().todo, QString::fromUtf8(GetParam().application),
                                  QString::fromUtf8(GetParam().version), QString::fromUtf8(GetParam().moduleType)));
    // Exit code 2 marks a refused value, apart from a failure while writing, which ends with 1.
    EXPECT_EQ(run.exitCode, 2);
    // Line breaks in the values are shown escaped, so the output keeps one line per value.
    ASSERT_EQ(run.lines.size(), 8) << run.lines.join('\n').toStdString();
    // The eighth line, after the usual seven, holds the refusal.
    EXPECT_TRUE(run.lines[7].startsWith("Refused: ")) << run.lines[7].toStdString();
    EXPECT_EQ(AllIdentificationFiles(), QStringList({existing}));
    EXPECT_EQ(ReadWholeFile(existing), "[KANDROS]\r\nApplication=Keep\r\n");
}

// In the module type cases, lower case, nine characters or an empty value are refused, while ten
// upper-case characters such as 00000000FF pass elsewhere.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegvaneRefuses,
    testing::Values(TRefusedCase{"TraversalInModuleType", "Create", "A", "2.1", "../../../tmp/x"},
                    TRefusedCase{"TraversalInVersion", "Create", "A", "/../../../x", "00000000FF"},
                    TRefusedCase{"TraversalOnDelete", "Delete", "A", "2.1/../../../Common/00000000FF_2", "00000000FF"},
                    TRefusedCase{"LowerCaseModuleType", "Create", "A", "2.1", "00000000ff"},
                    TRefusedCase{"ShortModuleType", "Create", "A", "2.1", "00000000F"},
                    TRefusedCase{"EmptyModuleType", "Create", "A", "2.1", ""},
                    TRefusedCase{"EmptyVersion", "Create", "A", "", "00000000FF"},
                    TRefusedCase{"EmptyBoth", "Create", "A", "", ""},
                    TRefusedCase{"LineBreakInVersion", "Create", "A", "2.1\r\n[X]", "00000000FF"},
                    TRefusedCase{"LineBreakInApplication", "Create", "A\r\nVersion=9", "2.1", "00000000FF"},
                    TRefusedCase{"LineBreakInModuleType", "Create", "A", "2.1", "00000000FF\n"},
                    TRefusedCase{"ControlInApplication", "Create", "A\x01", "2.1", "00000000FF"}),
    [](const auto& info) { return std::string(info.param.name); });

// Failing to create the folder ends the run before the usual lines, so there is a single error
// line and exit code 1.
TEST_F(RegvaneTest, AFailureKeepsTheOutputAndEndsNonZero)
{
    // The shared folder's place is taken by a file, so it cannot be created.
    ASSERT_TRUE(WriteTextFile(CommonDir(), "not a folder"));
    const TRun run = Run(Argument("Create", "A", "2.1", "00000000FF"));
    EXPECT_EQ(run.exitCode, 1);
    ASSERT_EQ(run.lines.size(), 1);
    EXPECT_TRUE(run.lines[0].contains("runtime_error: ")) << run.lines[0].toStdString();
    EXPECT_TRUE(run.lines[0].contains("cannot be created"));
}

// Here the shared folder can be made, so the seven lines come first and the write error is the
// eighth; a Delete aimed at the folder in the file's place fails with 1 too.
TEST_F(RegvaneTest, AFileThatCannotBeWrittenEndsNonZeroAfterTheSevenLines)
{
    // A folder in the identification file's place.
    ASSERT_TRUE(QDir().mkpath(FileOf("00000000FF", "2.1")));
    const TRun run = Run(Argument("Create", "A", "2.1", "00000000FF"));
    EXPECT_EQ(run.exitCode, 1);
    ASSERT_EQ(run.lines.size(), 8);
    EXPECT_TRUE(run.lines[7].contains("runtime_error: ")) << run.lines[7].toStdString();
    EXPECT_EQ(Run(Argument("Delete", "A", "2.1", "00000000FF")).exitCode, 1);
}
} // namespace
