/*
 * Checks the shared helpers with GoogleTest. Parameterised tables pin HexToBytes and
 * VariantToInteger case by case, and plain tests cover list splitting, byte search, code-page
 * conversion and the MAC address form. The RunInCommandLine tests start real children through sh,
 * printf, pwd and cat, then read the captured log and the error text. The SaveSettingValue fixture
 * builds a TApplicationManager in SetUp and publishes it through g_ApplicationManager, and
 * TearDown clears that pointer again. The CreateForm tests count live forms through static members
 * that each test must leave as it found them.
 */
#include "Common/CommonHelpers.h"

#include "Common/TApplicationManager.h"
#include "platform/Folders.h"
#include "support/TLogCapture.h"
#include "support/TempFolders.h"
#include "ui/dialogs/CreateForm.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>
#include <optional>
#include <stdexcept>

using namespace std::chrono_literals;

namespace
{
// ---- HexToBytes ----

struct THexCase
{
    const char* text;
    // std::nullopt marks a refused text, while an empty QByteArray is the successful result for
    // empty input, so the two must stay distinct.
    std::optional<QByteArray> expected;
};

class HexToBytesCases : public testing::TestWithParam<THexCase>
{
};

TEST_P(HexToBytesCases, Converts)
{
    // Optional equality compares the engaged state first, so a refused text must give nullopt and
    // not an empty array.
    EXPECT_EQ(HexToBytes(QString::fromUtf8(GetParam().text)), GetParam().expected);
}

// The 3-byte row needs its explicit length because its literal starts with a zero byte. The
// odd-length row shows the final lone digit becoming its own byte: "ABC" gives AB then 0C. The
// refusals cover a non-hex digit, a space, a sign, a non-ASCII letter and a 0x prefix.
INSTANTIATE_TEST_SUITE_P(Cases, HexToBytesCases,
                         testing::Values(THexCase{"", QByteArray()}, THexCase{"00FF7f", QByteArray("\x00\xFF\x7F", 3)},
                                         THexCase{"abCD", QByteArray("\xAB\xCD")},
                                         THexCase{"ABC", QByteArray("\xAB\x0C", 2)}, // odd length: the last digit alone
                                         THexCase{"F", QByteArray("\x0F")}, THexCase{"0G", std::nullopt},
                                         THexCase{"12 4", std::nullopt}, THexCase{"1-", std::nullopt},
                                         THexCase{"é1", std::nullopt}, THexCase{"0x12", std::nullopt}));

// Round-trips all 256 byte values through Qt's own toHex in lower and upper case, so any misread
// digit pair shows up as a byte mismatch.
TEST(HexToBytes, AgreesWithQtOnEveryByteInBothCases)
{
    QByteArray all;
    // b is an int so the loop can reach 256, and the cast to char keeps the same byte for values
    // above 127.
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    EXPECT_EQ(HexToBytes(QString::fromLatin1(all.toHex())), all);
    EXPECT_EQ(HexToBytes(QString::fromLatin1(all.toHex().toUpper())), all);
}

// ---- VariantToInteger ----

struct TVariantCase
{
    QVariant value;
    std::optional<qint32> expected; // nothing: the conversion throws
};

class VariantToIntegerCases : public testing::TestWithParam<TVariantCase>
{
};

TEST_P(VariantToIntegerCases, Converts)
{
    // A row with a value checks the result. A row without one expects std::invalid_argument.
    if (GetParam().expected)
        EXPECT_EQ(VariantToInteger(GetParam().value), *GetParam().expected);
    else
        EXPECT_THROW(VariantToInteger(GetParam().value), std::invalid_argument);
}

// Null, typed-null and empty inputs all give 0, and strings are trimmed (" 12 " gives 12).
// 2147483647 is the largest qint32, so one more throws, as does 1<<40. The double rows show halves
// going to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
INSTANTIATE_TEST_SUITE_P(
    Cases, VariantToIntegerCases,
    testing::Values(TVariantCase{QVariant(), 0}, TVariantCase{QVariant(QMetaType(QMetaType::Int)), 0},
                    TVariantCase{QVariant(QString()), 0}, TVariantCase{QVariant(""), 0}, TVariantCase{QVariant(42), 42},
                    TVariantCase{QVariant("-7"), -7}, TVariantCase{QVariant(" 12 "), 12},
                    TVariantCase{QVariant("2147483647"), 2147483647},
                    TVariantCase{QVariant(qint64(1) << 40), std::nullopt},
                    TVariantCase{QVariant("2147483648"), std::nullopt}, TVariantCase{QVariant("abc"), std::nullopt},
                    TVariantCase{QVariant(2.5), 2}, TVariantCase{QVariant(3.5), 4}, TVariantCase{QVariant(-1.25), -1}));

// ---- SplitToList, PosOfBytes, AnsiToBytes ----

TEST(SplitToList, SplitsOnlyAtTheDelimiterAndClearsTheList)
{
    // Starts non-empty to show that SplitToList clears the list instead of appending to it.
    QStringList list = {"old"};
    SplitToList(',', "a b,c", list);
    EXPECT_EQ(list, QStringList({"a b", "c"}));
    // Empty fields are kept, so "a,,b," gives four entries and the last one is empty.
    SplitToList(',', "a,,b,", list);
    EXPECT_EQ(list, QStringList({"a", "", "b", ""}));
    // Empty text gives an empty list, not one empty entry as QString::split would.
    SplitToList(';', "", list);
    EXPECT_TRUE(list.isEmpty());
}

TEST(PosOfBytes, GivesTheOneBasedBytePosition)
{
    // Positions start at 1 and 0 means not found. An empty needle, an empty haystack and a needle
    // longer than the haystack all give 0.
    EXPECT_EQ(PosOfBytes(QByteArray("b"), QByteArray("abc")), 2);
    EXPECT_EQ(PosOfBytes(QByteArray("abc"), QByteArray("abc")), 1);
    EXPECT_EQ(PosOfBytes(QByteArray(""), QByteArray("abc")), 0);
    EXPECT_EQ(PosOfBytes(QByteArray("a"), QByteArray("")), 0);
    EXPECT_EQ(PosOfBytes(QByteArray("abcd"), QByteArray("abc")), 0);
    EXPECT_EQ(PosOfBytes(QByteArray("x"), QByteArray("abc")), 0);
    // Explicit lengths keep the zero bytes. The pair starts at the second byte, so the result is
    // 2.
    EXPECT_EQ(PosOfBytes(QByteArray("\x00\x01", 2), QByteArray("\xFF\x00\x01", 3)), 2);
    // The text form counts UTF-8 bytes: "é" takes two.
    EXPECT_EQ(PosOfBytes(QString("c"), QString::fromUtf8("aéc")), 4);
    // The needle is converted to UTF-8 too, so a multi-byte needle is matched as its byte
    // sequence.
    EXPECT_EQ(PosOfBytes(QString::fromUtf8("é"), QString::fromUtf8("aé")), 2);
}

TEST(AnsiToBytes, UsesTheAnsiCodePage)
{
    // windows-1250: Ő is D5, ű is FB (python3: "aŐű".encode("cp1250")).
    EXPECT_EQ(AnsiToBytes(QString::fromUtf8("aŐű")), QByteArray("a\xD5\xFB"));
}

TEST(GetMacAddress, GivesSixLowerCasePairs)
{
    // Static, so the pattern is compiled once. The anchors demand exactly six lower-case hex pairs
    // joined by colons.
    static const QRegularExpression form("^([0-9a-f]{2}:){5}[0-9a-f]{2}$");
    // GetMacAddress is called a second time only to print the failing value.
    EXPECT_TRUE(form.match(GetMacAddress()).hasMatch()) << GetMacAddress().toStdString();
}

// ---- RunInCommandLine ----

class RunInCommandLineTest : public testing::Test
{
protected:
    // m_Log gathers what RunInCommandLine logs. The temporary folder is each child's working
    // folder and goes away with the fixture. m_Error receives the failure text.
    TLogCapture m_Log;
    QTemporaryDir m_Dir;
    QString m_Error;
};

TEST_F(RunInCommandLineTest, LogsTheCommandAndItsOutput)
{
    // Output from both streams must reach the log. The logged command line wraps the argument that
    // holds spaces in double quotes.
    ASSERT_TRUE(RunInCommandLine("sh", {"-c", "echo to-out; echo to-err >&2"}, m_Dir.path(), m_Error, 5s))
        << m_Error.toStdString();
    const QString log = m_Log.Text();
    EXPECT_TRUE(log.contains("Command: sh -c \"echo to-out; echo to-err >&2\"")) << log.toStdString();
    EXPECT_TRUE(log.contains("to-out"));
    EXPECT_TRUE(log.contains("to-err"));
    // This line appears only on a good run, and the failure tests check that it is absent.
    EXPECT_TRUE(log.contains("Processing completed successfully."));
}

TEST_F(RunInCommandLineTest, PassesArgumentsWithoutAShellAndRunsInTheFolder)
{
    // If the arguments went through a shell, $(touch ...) would create this file, so its absence
    // shows they reach printf unchanged.
    const QString marker = m_Dir.path() + "/made";
    ASSERT_TRUE(
        RunInCommandLine("printf", {"[%s]", "a b", "$(touch " + marker + ")", ";", "*"}, m_Dir.path(), m_Error, 5s));
    ASSERT_TRUE(RunInCommandLine("pwd", {}, m_Dir.path(), m_Error, 5s));
    const QString log = m_Log.Text();
    EXPECT_TRUE(log.contains("[a b][$(touch " + marker + ")][;][*]")) << log.toStdString();
    EXPECT_FALSE(QFileInfo::exists(marker));
    // pwd prints the resolved path, so the check compares against canonicalPath in case the
    // temporary folder lies behind a link.
    EXPECT_TRUE(log.contains(QDir(m_Dir.path()).canonicalPath()));
}

TEST_F(RunInCommandLineTest, GivesTheChildNoStandardInput)
{
    // cat would wait for input until the time limit if standard input were left open.
    ASSERT_TRUE(RunInCommandLine("sh", {"-c", "cat; echo after-cat"}, m_Dir.path(), m_Error, 5s))
        << m_Error.toStdString();
    // after-cat appears only if cat got end of input at once instead of waiting out the 5 s limit.
    EXPECT_TRUE(m_Log.Text().contains("after-cat"));
}

TEST_F(RunInCommandLineTest, AMissingProgramFails)
{
    // Starts as None so the test proves the call writes the failure kind through the pointer. The
    // {} before it passes no cancel check.
    TRunFailure failure = TRunFailure::None;
    EXPECT_FALSE(RunInCommandLine(m_Dir.path() + "/no-such-program", {}, m_Dir.path(), m_Error, 5s, {}, &failure));
    EXPECT_TRUE(m_Error.contains("Cannot start")) << m_Error.toStdString();
    EXPECT_EQ(failure, TRunFailure::NotStarted);
    EXPECT_FALSE(m_Log.Text().contains("Processing completed successfully."));
}

TEST_F(RunInCommandLineTest, ANonZeroExitFailsAndKeepsTheOutput)
{
    TRunFailure failure = TRunFailure::None;
    // The exit status, 3, must appear in the error text, and output printed before the exit is
    // still logged.
    EXPECT_FALSE(RunInCommandLine("sh", {"-c", "echo last-words; exit 3"}, m_Dir.path(), m_Error, 5s, {}, &failure));
    EXPECT_TRUE(m_Error.contains("exit code 3")) << m_Error.toStdString();
    EXPECT_EQ(failure, TRunFailure::ExitCode);
    const QString log = m_Log.Text();
    EXPECT_TRUE(log.contains("last-words"));
    EXPECT_FALSE(log.contains("Processing completed successfully."));
}

TEST_F(RunInCommandLineTest, AChildThatNeverEndsIsKilledAtTheTimeLimit)
{
    // The shell writes its own process number, and exec lets sleep take over that same process, so
    // the file names the child that must die.
    const QString pidFile = m_Dir.path() + "/pid";
    TRunFailure failure = TRunFailure::None;
    EXPECT_FALSE(RunInCommandLine("sh", {"-c", "echo $$ > " + pidFile + "; exec sleep 30"}, m_Dir.path(), m_Error,
                                  300ms, {}, &failure));
    EXPECT_TRUE(m_Error.contains("did not end")) << m_Error.toStdString();
    EXPECT_EQ(failure, TRunFailure::TimedOut);
    const pid_t pid = ReadWholeFile(pidFile).trimmed().toInt();
    // A positive number is needed before signal 0 is sent, because kill with 0 or a negative pid
    // addresses process groups.
    ASSERT_GT(pid, 0);
    // The child has been killed and reaped.
    EXPECT_NE(::kill(pid, 0), 0);
}

TEST_F(RunInCommandLineTest, ACancelKillsTheChildAtOnce)
{
    // The number is written to a .part file and then renamed, so the cancel check, which fires on
    // a non-empty file, never sees a partly written number.
    const QString pidFile = m_Dir.path() + "/pid";
    // Cancelled once the child has told its process number, long before the time limit.
    auto cancelled = [&] { return QFileInfo(pidFile).size() > 0; };
    TRunFailure failure = TRunFailure::None;
    // The 60 s limit is never reached. The run ends only because RunInCommandLine keeps polling
    // the callback while it waits.
    EXPECT_FALSE(RunInCommandLine(
        "sh", {"-c", "echo $$ > " + pidFile + ".part; mv " + pidFile + ".part " + pidFile + "; exec sleep 30"},
        m_Dir.path(), m_Error, 60s, cancelled, &failure));
    EXPECT_TRUE(m_Error.contains("cancelled")) << m_Error.toStdString();
    EXPECT_EQ(failure, TRunFailure::Cancelled);
    const pid_t pid = ReadWholeFile(pidFile).trimmed().toInt();
    ASSERT_GT(pid, 0);
    // kill(pid, 0) fails only once the process is gone and reaped, because a zombie would still
    // answer.
    EXPECT_NE(::kill(pid, 0), 0);
}

// ---- SaveSettingValue ----

class SaveSettingValueTest : public testing::Test
{
protected:
    // m_File is where SaveSettingValue is expected to write: the program file name plus .local in
    // the manager's user data folder inside the temporary tree.
    void SetUp() override
    {
        m_Manager = std::make_unique<TApplicationManager>("VORN", "HelperTest", "3.0.0.1");
        g_ApplicationManager = m_Manager.get();
        m_File = m_Manager->AppdataPath() + "/" + Folders::ProgramFileName() + ".local";
    }
    // TearDown runs before the members are destroyed, so the global is cleared while the manager
    // still exists.
    void TearDown() override { g_ApplicationManager = nullptr; }

    // Declared first, so the folders are built before the manager and destroyed after it.
    TTempFolders m_Folders;
    std::unique_ptr<TApplicationManager> m_Manager;
    QString m_File;
};

TEST_F(SaveSettingValueTest, WritesIntoAnExistingFileAndKeepsTheRest)
{
    ASSERT_TRUE(WriteTextFile(m_File, "[Other]\r\nKeep=1\r\n[Main]\r\nLanguage=en\r\n"));
    EXPECT_TRUE(SaveSettingValue("Main", "Language", "hu"));
    EXPECT_TRUE(SaveSettingValue("Main", "New", "x y"));
    // CRLF line ends are kept. An existing key changes in place, a new key is appended to the end
    // of its section, and the other section stays untouched.
    EXPECT_EQ(ReadWholeFile(m_File), "[Other]\r\nKeep=1\r\n[Main]\r\nLanguage=hu\r\nNew=x y\r\n");
}

TEST_F(SaveSettingValueTest, DoesNothingWithoutTheFile)
{
    // Without the file the call returns false and does not create one.
    EXPECT_FALSE(SaveSettingValue("Main", "Language", "hu"));
    EXPECT_FALSE(QFileInfo::exists(m_File));
}

TEST_F(SaveSettingValueTest, RefusesLineBreaksThatWouldAddKeysOrSections)
{
    const QByteArray before = "[Main]\r\nLanguage=en\r\n";
    ASSERT_TRUE(WriteTextFile(m_File, before));
    // Each call carries a CR or LF in the value, the section or the key. All must be refused, and
    // the file must stay byte for byte as before.
    EXPECT_FALSE(SaveSettingValue("Main", "Language", "hu\r\n[Admin]\r\nPassword=x"));
    EXPECT_FALSE(SaveSettingValue("Main", "Language", "hu\nExtra=1"));
    EXPECT_FALSE(SaveSettingValue("Main\r", "Language", "hu"));
    EXPECT_FALSE(SaveSettingValue("Main", "Lang\nuage", "hu"));
    EXPECT_EQ(ReadWholeFile(m_File), before);
}

// ---- CreateForm ----

struct TFakeForm
{
    // Alive counts constructions minus destructions across tests, so each test must delete what it
    // made. FailAfterCreated makes the hook throw.
    static inline int Alive = 0;
    static inline bool FailAfterCreated = false;
    explicit TFakeForm(int tag) : m_Tag(tag) { ++Alive; }
    ~TFakeForm() { --Alive; }
    // The hook CreateForm is expected to run after construction. m_AfterCreated records that it
    // ran.
    void DoAfterCreated()
    {
        if (FailAfterCreated)
            throw std::runtime_error("not ready");
        m_AfterCreated = true;
    }
    int m_Tag;
    bool m_AfterCreated = false;
};

TEST(CreateForm, CreatesOnceAndRunsTheAfterCreationHook)
{
    TFakeForm* form = nullptr;
    // The extra argument is forwarded to the constructor and lands in m_Tag.
    CreateForm(form, 1);
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->m_AfterCreated);
    TFakeForm* const first = form;
    // A non-null reference is kept, so no second form is built and m_Tag stays 1 rather than 2.
    CreateForm(form, 2);
    EXPECT_EQ(form, first);
    EXPECT_EQ(form->m_Tag, 1);
    delete form;
    // Alive back at 0 shows only one form was ever made.
    EXPECT_EQ(TFakeForm::Alive, 0);
}

TEST(CreateForm, AFailureIsLoggedPassedOnAndLeavesNoHalfMadeForm)
{
    TLogCapture log;
    TFakeForm::FailAfterCreated = true;
    TFakeForm* form = nullptr;
    // The hook throws after construction. CreateForm must pass the exception on, delete the new
    // form and leave the reference null.
    EXPECT_THROW(CreateForm(form, 1), std::runtime_error);
    // Reset at once so the retry below and later tests build normally.
    TFakeForm::FailAfterCreated = false;
    EXPECT_EQ(form, nullptr);
    EXPECT_EQ(TFakeForm::Alive, 0);
    // The log line carries the exception text after ", message: ".
    EXPECT_TRUE(log.Text().contains(", message: not ready"));
    CreateForm(form, 3); // the next call tries again
    ASSERT_NE(form, nullptr);
    delete form;
}

// A form that is a QObject empties its reference when it is freed, so the next use makes it again.
TEST(CreateForm, AFreedFormIsMadeAgainOnTheNextUse)
{
    struct TObjectForm : QObject
    {
    };
    TObjectForm* form = nullptr;
    TObjectForm* const first = CreateForm(form);
    ASSERT_EQ(first, form);
    // Deleting the object must null the caller's pointer, so the reference is tied to the object's
    // destruction.
    delete first;
    EXPECT_EQ(form, nullptr);
    TObjectForm* const second = CreateForm(form);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(form, second);
    // A reference already pointing elsewhere is left alone by the freed form.
    TObjectForm other;
    TObjectForm* const kept = form;
    // The reference is moved to another object before the old form is freed, so the clearing must
    // happen only while it still points at the freed form.
    form = &other;
    delete kept;
    EXPECT_EQ(form, &other);
    form = nullptr;
}
} // namespace
