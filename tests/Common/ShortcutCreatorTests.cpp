/*
 * Exercises TShortcutCreator::CreateDesktopShortcut against a private desktop folder. SetUp makes
 * a Desktop folder inside a temporary directory and points XDG_DESKTOP_DIR at it through a guard
 * held for the fixture's life. Each test reads back the written launcher and runs
 * desktop-file-validate on it, and where gio is installed one test launches it to see what the
 * program really receives. Other tests cover file naming, the replacement of links and old files,
 * the sync order seen by TSyncRecorder, control characters in every field, and refusal when no
 * desktop folder exists.
 */
#include "Common/TShortcutCreator.h"

#include "Common/TArgumentManager.h"
#include "support/EnvGuard.h"
#include "support/SyncRecorder.h"
#include "support/TempFolders.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <optional>

namespace
{
// The launcher is checked by the freedesktop validator, and read back by GLib's launcher (gio)
// where that is installed.
class ShortcutCreatorTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Desktop = m_Dir.path() + "/Desktop";
        QDir().mkpath(m_Desktop);
        // emplace sets the variable, and the guard restores it when the fixture is destroyed. The
        // optional lets it be set only after m_Desktop is known.
        m_DesktopVariable.emplace("XDG_DESKTOP_DIR", m_Desktop.toUtf8());
    }

    // desktop-file-validate's exit code and output.
    static std::pair<int, QString> Validate(const QString& fileName)
    {
        QProcess validator;
        // Merged channels put any warning into the output, which the tests expect to be empty.
        validator.setProcessChannelMode(QProcess::MergedChannels);
        validator.start("desktop-file-validate", {fileName});
        // A validator that does not finish within 10 s is reported as code -1 together with the
        // reason.
        if (!validator.waitForFinished(10000))
            return {-1, "desktop-file-validate did not run: " + validator.errorString()};
        return {validator.exitCode(), QString::fromUtf8(validator.readAll())};
    }

    // Hidden and system entries are listed too, so a leftover temporary dot-file from the replace
    // step would break the comparisons.
    QStringList DesktopFiles() const { return QDir(m_Desktop).entryList(QDir::Files | QDir::Hidden | QDir::System); }

    QTemporaryDir m_Dir;
    QString m_Desktop;
    std::optional<TEnvGuard> m_DesktopVariable;
    TShortcutError m_Error;
};

TEST_F(ShortcutCreatorTest, WritesAValidPrivateExecutableLauncher)
{
    TArgumentManager arguments;
    // The arguments become text through TArgumentManager, and the Exec line below pins that
    // encoded form as one quoted argument.
    arguments.AddOrSet("CM", "USB");
    arguments.AddOrSet("UID", "ABC");
    ASSERT_TRUE(TShortcutCreator::CreateDesktopShortcut("Quarl4Kandros ABC", "/opt/vorn/Quarl4Kandros",
                                                        arguments.ToString(), "/opt/vorn", "Module ABC over USB",
                                                        "/opt/vorn/kandros.png", m_Error))
        << m_Error.Text.toStdString();
    const QString fileName = m_Desktop + "/Quarl4Kandros ABC.desktop";
    ASSERT_TRUE(QFileInfo::exists(fileName));
    const auto [code, output] = Validate(fileName);
    EXPECT_EQ(code, 0) << output.toStdString();
    EXPECT_TRUE(output.trimmed().isEmpty()) << output.toStdString();
    // Masking with 0x7777 keeps only Qt's permission bits. The launcher must be readable, writable
    // and runnable by its owner and by no one else.
    EXPECT_EQ(QFileInfo(fileName).permissions() & 0x7777, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                              QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
    const QString text = QString::fromUtf8(ReadWholeFile(fileName));
    // Program and argument each sit in double quotes, as the Exec key needs for values with
    // reserved characters.
    EXPECT_TRUE(text.contains("Exec=\"/opt/vorn/Quarl4Kandros\" \"CM|VVNC;UID|QUJD;\"\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("Path=/opt/vorn\n"));
    EXPECT_TRUE(text.contains("Icon=/opt/vorn/kandros.png\n"));
    EXPECT_TRUE(text.contains("Comment=Module ABC over USB\n"));
}

// A program path and an argument full of the characters the Exec key reserves reach the program
// unchanged when GLib starts the launcher.
TEST_F(ShortcutCreatorTest, ExecQuotingSurvivesALauncher)
{
    // Looked up first, but the skip comes only after the launcher has been written and validated.
    const QString gio = QStandardPaths::findExecutable("gio");
    // The folder name holds a dollar sign, double quotes, backquotes and a backslash, all of which
    // the Exec key treats specially.
    const QString folder = m_Dir.path() + "/odd $dir \"q\" `b` \\x";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString program = folder + "/record args";
    const QString record = m_Dir.path() + "/args.txt";
    // The script writes each argument in brackets to a .part file and renames it, so the wait loop
    // never reads a half-written record.
    ASSERT_TRUE(WriteTextFile(program, "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done > '" +
                                           record.toUtf8() + ".part'\nmv '" + record.toUtf8() + ".part' '" +
                                           record.toUtf8() + "'\n"));
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Includes a percent sign, which Exec field codes use, plus shell characters and a single
    // quote.
    const QString argument = "a b \"c\" $d `e` \\f 100% ;|&<>*?#~'";
    ASSERT_TRUE(TShortcutCreator::CreateDesktopShortcut("Odd", program, argument, folder, "", "", m_Error))
        << m_Error.Text.toStdString();
    const QString fileName = m_Desktop + "/Odd.desktop";
    const auto [code, output] = Validate(fileName);
    EXPECT_EQ(code, 0) << output.toStdString();
    if (gio.isEmpty())
        GTEST_SKIP() << "gio (libglib2.0-bin) is not installed; the launcher was only validated";

    QProcess launcher;
    launcher.start(gio, {"launch", fileName});
    ASSERT_TRUE(launcher.waitForFinished(10000));
    ASSERT_EQ(launcher.exitCode(), 0) << launcher.readAllStandardError().toStdString();
    // gio does not wait for the program; give it a few seconds to write its record.
    QElapsedTimer waited;
    waited.start();
    // Polls every 20 ms for up to 5 s. If no record appears, the comparison below fails.
    while (!QFileInfo::exists(record) && waited.elapsed() < 5000)
        QThread::msleep(20);
    // A single bracket pair proves the text arrived as one argument, unchanged.
    EXPECT_EQ(QString::fromUtf8(ReadWholeFile(record)), "[" + argument + "]");
}

TEST_F(ShortcutCreatorTest, ReplacesAnExistingLauncherAndNeverWritesThroughALink)
{
    const QString outside = m_Dir.path() + "/outside.txt";
    ASSERT_TRUE(WriteTextFile(outside, "keep"));
    // The launcher's name starts out as a symbolic link to a file outside the desktop. The creator
    // must replace the link itself and not write into its target.
    ASSERT_TRUE(QFile::link(outside, m_Desktop + "/Quarl4Kandros.desktop"));
    ASSERT_TRUE(TShortcutCreator::CreateDesktopShortcut("Quarl4Kandros", "/opt/a", "", "", "", "", m_Error));
    EXPECT_EQ(ReadWholeFile(outside), "keep");
    EXPECT_FALSE(QFileInfo(m_Desktop + "/Quarl4Kandros.desktop").isSymLink());

    // A second call over a regular launcher replaces its content wholly and leaves one file, with
    // no temporary behind.
    ASSERT_TRUE(TShortcutCreator::CreateDesktopShortcut("Quarl4Kandros", "/opt/b", "", "", "", "", m_Error));
    const QString text = QString::fromUtf8(ReadWholeFile(m_Desktop + "/Quarl4Kandros.desktop"));
    EXPECT_TRUE(text.contains("Exec=\"/opt/b\"\n")) << text.toStdString();
    EXPECT_FALSE(text.contains("/opt/a"));
    EXPECT_EQ(DesktopFiles(), QStringList({"Quarl4Kandros.desktop"}));
}

// A launcher is put in place like every file the user keeps: synced before it takes its name, the
// desktop folder after, so a power cut leaves the old launcher or the new one.
TEST_F(ShortcutCreatorTest, TheLauncherIsSyncedBeforeItTakesItsNameAndItsFolderAfter)
{
    const QString fileName = m_Desktop + "/Quarl4Kandros.desktop";
    ASSERT_TRUE(WriteTextFile(fileName, "old"));
    // TSyncRecorder logs each sync with what the target name held at that moment. The temporary
    // file is synced while the name still holds "old", and the folder is synced once the name
    // holds the new text.
    TSyncRecorder syncs(m_Desktop, fileName);
    ASSERT_TRUE(TShortcutCreator::CreateDesktopShortcut("Quarl4Kandros", "/opt/a", "", "", "", "", m_Error))
        << m_Error.Text.toStdString();
    EXPECT_EQ(syncs.Syncs(), (QStringList{"file .Quarl4Kandros.desktop.XXXXXX | old",
                                          "folder . | " + TSyncRecorder::Held(ReadWholeFile(fileName))}));
    EXPECT_EQ(DesktopFiles(), QStringList({"Quarl4Kandros.desktop"}));
}

struct TNameCase
{
    const char* name;
    const char* fileName; // empty: refused
};

// Inherits the fixture, so each row gets its own desktop folder and environment.
class ShortcutNames : public ShortcutCreatorTest, public testing::WithParamInterface<TNameCase>
{
};

// Whatever the name, the launcher lands in the desktop folder itself, or nowhere.
TEST_P(ShortcutNames, StayInTheDesktopFolder)
{
    const QString expected = QString::fromUtf8(GetParam().fileName);
    const bool written =
        TShortcutCreator::CreateDesktopShortcut(QString::fromUtf8(GetParam().name), "/opt/p", "", "", "", "", m_Error);
    // Writing succeeds exactly when the row gives a file name, and a refusal must report
    // NoFileName.
    EXPECT_EQ(written, !expected.isEmpty()) << m_Error.Text.toStdString();
    EXPECT_EQ(m_Error.Kind, written ? TShortcutError::None : TShortcutError::NoFileName);
    EXPECT_EQ(DesktopFiles(), expected.isEmpty() ? QStringList() : QStringList({expected + ".desktop"}));
    // The temporary folder must still hold only Desktop, so no name escaped upward through .. or a
    // slash.
    EXPECT_EQ(QDir(m_Dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList({"Desktop"}));
}

// Slashes and backslashes become underscores, leading dots are dropped, control characters are
// removed, and names left empty are refused. For example "../evil" becomes ".._evil" and then
// "_evil". Accented letters stay.
INSTANTIATE_TEST_SUITE_P(Cases, ShortcutNames,
                         testing::Values(TNameCase{"../evil", "_evil"}, TNameCase{"..", ""}, TNameCase{".", ""},
                                         TNameCase{"/", "_"}, TNameCase{"a/../../b", "a_.._.._b"},
                                         TNameCase{"\\..\\x", "_.._x"}, TNameCase{".hidden", "hidden"},
                                         TNameCase{"  ", ""}, TNameCase{"", ""}, TNameCase{"a\nb\rc\td", "abcd"},
                                         TNameCase{"Árvíztűrő", "Árvíztűrő"}));

TEST_F(ShortcutCreatorTest, ControlCharactersCannotAddLinesToTheLauncher)
{
    // Each field carries a line break followed by a would-be key or section. The name keeps its
    // brackets once the break is dropped, which gives the file name below.
    ASSERT_TRUE(TShortcutCreator::CreateDesktopShortcut("Name\n[Other]", "/opt/p\nX-Exec=evil", "arg\r\nHidden=true",
                                                        "/opt\nNoDisplay=true", "line\nTerminal=true",
                                                        "icon\x01\nIcon=evil", m_Error))
        << m_Error.Text.toStdString();
    const QString fileName = m_Desktop + "/Name[Other].desktop";
    const QString text = QString::fromUtf8(ReadWholeFile(fileName));
    const QStringList lines = text.split('\n', Qt::SkipEmptyParts);
    // Nine non-empty lines are expected, so any injected break would add more.
    EXPECT_EQ(lines.size(), 9) << text.toStdString();
    for (const char* injected : {"[Other]", "X-Exec=", "Hidden=", "NoDisplay=", "Terminal=true", "Icon=evil"})
        for (const QString& line : lines)
            EXPECT_FALSE(line.startsWith(injected)) << line.toStdString();
    const auto [code, output] = Validate(fileName);
    EXPECT_EQ(code, 0) << output.toStdString();
}

TEST_F(ShortcutCreatorTest, RefusesWhenThereIsNoDesktopFolder)
{
    // This inner guard overrides the fixture's variable for the test's scope and restores it on
    // return.
    const TEnvGuard missing("XDG_DESKTOP_DIR", (m_Dir.path() + "/missing").toUtf8());
    EXPECT_FALSE(TShortcutCreator::CreateDesktopShortcut("Quarl4Kandros", "/opt/p", "", "", "", "", m_Error));
    EXPECT_TRUE(m_Error.Text.contains("no desktop folder")) << m_Error.Text.toStdString();
    EXPECT_EQ(m_Error.Kind, TShortcutError::NoDesktopFolder);
    // The missing folder must not be created as a side effect.
    EXPECT_EQ(QDir(m_Dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList({"Desktop"}));
    EXPECT_TRUE(DesktopFiles().isEmpty());
}
} // namespace
