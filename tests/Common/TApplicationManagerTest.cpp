/*
 * Tests TApplicationManager against private XDG folders and a program folder set through an
 * environment variable, both owned by TLayout for each test's life. TLayout lists the required
 * items in check order and can lay out all of them but one, which drives the missing-files tests
 * that compare the written report line by line. The instance-lock tests pair managers in one
 * process, and also pair a manager with a real child process that holds the lock until its
 * standard input closes. The rest cover version parsing, localized failure texts from
 * Messages.bla, identification files and their durable replacement, and the maintenance tool's
 * folders, log start lines, required files and debug settings.
 */
#include "Common/TApplicationManager.h"
#include "support/FileMode.h"

#include "Common/TLogger.h"
#include "platform/Folders.h"
#include "support/EnvGuard.h"
#include "support/QtPrinters.h"
#include "support/SyncRecorder.h"
#include "support/TempFolders.h"
#include "support/TestChild.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <iostream>
#include <memory>
#include <string>

namespace
{
// English texts the manager falls back to when Messages.bla has no localized one.
const char* const MultipleRunDefault =
    "An instance of the program is already running. You cannot run multiple instances.";
const char* const MissingFilesDefault =
    "Sorry, but the program cannot start due to missing files. Please reinstall the software.";

QString ProgramBaseName()
{
    // completeBaseName drops only the last suffix, so settings files take the program name without
    // its extension.
    return QFileInfo(Folders::ProgramFileName()).completeBaseName();
}

// Private XDG folders and a program folder of our own, and where the required items go in them: the
// main program's, or with tool set the registry tool's.
class TLayout
{
public:
    // m_Folders is declared first so the root exists before m_ProgramDir points the variable under
    // it. The guard is destroyed first, restoring the variable before the folders go.
    explicit TLayout(bool tool = false)
        : m_Tool(tool), m_ProgramDir("KANDROS_PROGRAM_DIR", (m_Folders.Root() + "/program").toUtf8())
    {
    }

    const TTempFolders& Folders() const { return m_Folders; }
    QString ProgramDir() const { return m_Folders.Root() + "/program"; }
    QString CommonData() const { return m_Folders.CommonData() + "/VORN/Common"; }
    // The main program's data folder carries its major version, and the tool's folder does not.
    QString CommonAppdata() const { return m_Folders.CommonData() + (m_Tool ? "/VORN/Mobrix" : "/VORN/Quarl4 v2"); }
    QString Appdata() const { return m_Folders.UserData() + (m_Tool ? "/VORN/Mobrix" : "/VORN/Quarl4 v2"); }

    // The required items in the order they are checked.
    QStringList RequiredItems() const
    {
        // The localization folder and its language file are items 0 and 1. The main program then
        // adds two shared data files, and both kinds end with the .local and .common settings
        // files: six items for the program and four for the tool.
        QStringList items{ProgramDir() + "/Localization/", ProgramDir() + "/Localization/English.lng"};
        if (!m_Tool)
            items << CommonData() + "/TimeZoneInformations.bla" << CommonData() + "/CidCodeNames.bla";
        items << CommonAppdata() + "/" + ProgramBaseName() + ".local"
              << CommonAppdata() + "/" + ProgramBaseName() + ".common";
        return items;
    }

    QStringList MissingLines() const
    {
        QStringList lines;
        for (const QString& item : RequiredItems())
            lines.append("Not found " + (item.endsWith(".lng") ? ProgramDir() + "/Localization/*.lng*" : item));
        return lines;
    }

    // Lays out every required item except the one at index skip (-1: all); without the folder
    // there is no language file either.
    bool LayOutRequiredFiles(int skip = -1) const
    {
        const QStringList items = RequiredItems();
        for (int i = 0; i < items.size(); ++i)
        {
            // Skipping the folder at index 0 also skips the language file inside it, so skip 0
            // lays out items 2 onward only.
            if (i == skip || (i == 1 && skip == 0))
                continue;
            // Items ending in a slash are folders. The others get a one-line section so they are
            // not empty.
            const bool made = items[i].endsWith('/') ? QDir().mkpath(items[i]) : WriteTextFile(items[i], "[x]\n");
            if (!made)
                return false;
        }
        return true;
    }

private:
    TTempFolders m_Folders;
    bool m_Tool;
    TEnvGuard m_ProgramDir;
};

std::unique_ptr<TApplicationManager> MakeManager()
{
    return std::make_unique<TApplicationManager>("VORN", "Quarl4", "2.1.0.153");
}

class TApplicationManagerTest : public testing::Test
{
protected:
    TLayout m_Layout;
};

// A second process of the same user: holds the instance lock until its standard input closes.
KANDROS_TEST_CHILD(HoldInstanceLock)
{
    TApplicationManager manager("VORN", "Quarl4", "2.1.0.153");
    const bool canRun = manager.CanRunApplication();
    // endl flushes, so the parent waiting on canReadLine sees the line at once.
    std::cout << (canRun ? "running" : "refused") << std::endl;
    std::string line;
    // Reads until end of input, keeping the manager and its lock alive until the parent closes the
    // channel or kills the process.
    while (std::getline(std::cin, line))
    {
    }
    return canRun ? 0 : 1;
}
} // namespace

TEST_F(TApplicationManagerTest, FoldersComeFromTheXdgVariables)
{
    const auto manager = MakeManager();
    EXPECT_EQ(manager->AppdataPath(), m_Layout.Appdata());
    EXPECT_EQ(manager->CommonAppdataPath(), m_Layout.CommonAppdata());
    EXPECT_EQ(manager->UserCommonDataPath(), m_Layout.Folders().UserData() + "/VORN/Common");
    EXPECT_EQ(manager->CommonDataPath(), m_Layout.CommonData());
    for (const QString& folder : {manager->AppdataPath(), manager->CommonAppdataPath(), manager->UserCommonDataPath(),
                                  manager->CommonDataPath()})
        EXPECT_TRUE(QFileInfo(folder).isDir()) << folder.toStdString();
    // The user's own folders must be private to the owner.
    EXPECT_EQ(ModeOf(manager->AppdataPath()), 0700);
    EXPECT_EQ(ModeOf(manager->UserCommonDataPath()), 0700);
    // Six two-digit pairs plus five colons give 17 characters.
    EXPECT_EQ(manager->MacAddress().size(), 17);
    EXPECT_EQ(manager->MacAddress(), manager->MacAddress().toLower());
}

TEST_F(TApplicationManagerTest, VersionIsSplitIntoItsFourNumbers)
{
    struct TCase
    {
        const char* text;
        unsigned major;
        int feature, fix, build;
        const char* folder;
    };
    const TCase cases[] = {
        {"2.1.0.153", 2, 1, 0, 153, "Quarl4 v2"},
        {"10.20.30.40", 10, 20, 30, 40, "Quarl4 v10"},
    };
    for (const TCase& c : cases)
    {
        const TApplicationManager manager("VORN", "Quarl4", c.text);
        EXPECT_EQ(manager.Full(), c.text);
        EXPECT_EQ(manager.Major(), c.major);
        EXPECT_EQ(manager.Feature(), c.feature);
        EXPECT_EQ(manager.Fix(), c.fix);
        EXPECT_EQ(manager.Build(), c.build);
        // The major number alone names the data folder, as TLayout assumes.
        EXPECT_EQ(QFileInfo(manager.AppdataPath()).fileName(), c.folder);
    }
    // Too few parts, non-numbers and an empty part are refused by the constructor itself.
    for (const char* bad : {"", "2.1.0", "a.b.c.d", "2.1.0.x", "2..0.1"})
        EXPECT_THROW(TApplicationManager("VORN", "Quarl4", bad), std::invalid_argument) << bad;
}

TEST_F(TApplicationManagerTest, RunsWhenEverythingIsInPlace)
{
    ASSERT_TRUE(m_Layout.LayOutRequiredFiles());
    auto manager = MakeManager();
    EXPECT_TRUE(manager->CanRunApplication()) << manager->ErrorMessage().toStdString();
    EXPECT_TRUE(manager->ErrorMessage().isEmpty());
    manager.reset();
    // A language file of another name still counts ("*.lng*").
    ASSERT_TRUE(QFile::rename(m_Layout.RequiredItems()[1], m_Layout.ProgramDir() + "/Localization/Magyar.lng.old"));
    manager = MakeManager();
    EXPECT_TRUE(manager->CanRunApplication()) << manager->ErrorMessage().toStdString();
}

// Items are checked in order; from the first missing one on, every item is listed. The list goes to
// the user's Logs folder (private) and the message names that file.
TEST(TApplicationManagerChecks, MissingRequiredFilesAreListed)
{
    // Makes each of the six main-program items in turn the first missing one.
    for (int missing = 0; missing < 6; ++missing)
    {
        SCOPED_TRACE(missing);
        const TLayout layout;
        ASSERT_TRUE(layout.LayOutRequiredFiles(missing));
        const auto manager = MakeManager();
        EXPECT_FALSE(manager->CanRunApplication());
        const QString report = layout.Appdata() + "/Logs/" + Folders::ProgramFileName() + "_error.log";
        EXPECT_EQ(manager->RequiredFilesReportName(), report);
        EXPECT_EQ(manager->ErrorMessage(), QString(MissingFilesDefault) + "\n\n" + report);
        // From the first missing item on, every item is listed even where it exists, and
        // mid(missing) drops the ones before it.
        const QStringList expected = layout.MissingLines().mid(missing);
        // Lines are joined with CRLF, and the report ends with one.
        EXPECT_EQ(ReadWholeFile(report), (expected.join("\r\n") + "\r\n").toUtf8());
        EXPECT_EQ(ModeOf(report), 0600);
        EXPECT_EQ(ModeOf(QFileInfo(report).absolutePath()), 0700);
    }
}

// Another manager of the same user holds the lock: the second is refused with the MultipleRun text
// until the first is freed. A user with another runtime folder is not affected.
TEST_F(TApplicationManagerTest, OneInstancePerUserInOneProcess)
{
    ASSERT_TRUE(m_Layout.LayOutRequiredFiles());
    auto first = MakeManager();
    ASSERT_TRUE(first->CanRunApplication()) << first->ErrorMessage().toStdString();
    // The lock file sits in XDG_RUNTIME_DIR under the lower-cased program file name.
    EXPECT_TRUE(QFileInfo::exists(m_Layout.Folders().Runtime() + "/" + Folders::ProgramFileName().toLower() + ".lock"));
    {
        const auto second = MakeManager();
        EXPECT_FALSE(second->CanRunApplication());
        EXPECT_EQ(second->ErrorMessage(), MultipleRunDefault);
    }
    {
        QTemporaryDir otherRuntime;
        // A separate runtime folder stands for another user, whose lock is separate.
        TEnvGuard runtime("XDG_RUNTIME_DIR", otherRuntime.path().toUtf8());
        const auto otherUser = MakeManager();
        EXPECT_TRUE(otherUser->CanRunApplication()) << otherUser->ErrorMessage().toStdString();
    }
    // Freeing the first manager releases the lock, so a third one may run.
    first.reset();
    const auto third = MakeManager();
    EXPECT_TRUE(third->CanRunApplication()) << third->ErrorMessage().toStdString();
}

// The same with a real second process: while it runs we are refused; when it ends, normally or
// killed, we may run.
TEST_F(TApplicationManagerTest, OneInstancePerUserAcrossProcesses)
{
    ASSERT_TRUE(m_Layout.LayOutRequiredFiles());
    for (const bool kill : {false, true})
    {
        SCOPED_TRACE(kill ? "killed" : "ended");
        QProcess other;
        TestChild::Start(other, "HoldInstanceLock");
        ASSERT_TRUE(other.waitForStarted(10000));
        // Waits until the child prints its first line or stops. "running" means it holds the lock.
        while (!other.canReadLine() && other.state() == QProcess::Running)
            other.waitForReadyRead(100);
        ASSERT_EQ(other.readLine().trimmed(), "running") << other.readAllStandardError().toStdString();

        {
            const auto manager = MakeManager();
            EXPECT_FALSE(manager->CanRunApplication());
            EXPECT_EQ(manager->ErrorMessage(), MultipleRunDefault);
        }
        // A killed child runs no cleanup, so the lock must be one that is released when the
        // process dies.
        if (kill)
            other.kill();
        else
            other.closeWriteChannel();
        ASSERT_TRUE(other.waitForFinished(10000));
        if (!kill)
        {
            // Only a normal end has an exit code worth checking, and the child returns 0 when it
            // was allowed to run.
            EXPECT_EQ(other.exitCode(), 0);
        }

        auto manager = MakeManager();
        EXPECT_TRUE(manager->CanRunApplication()) << manager->ErrorMessage().toStdString();
    }
}

// The start-failure texts come from Messages.bla by the system's language identifier, with the
// English texts where the file or the key is missing.
TEST_F(TApplicationManagerTest, FailureTextsByLanguage)
{
    // Section keys are language identifiers. A wrong key, 1, is placed beside the system's own to
    // show that lookup goes by key and not by position.
    const QString key = QString::number(TApplicationManager::SystemLanguageId());
    ASSERT_TRUE(WriteTextFile(m_Layout.CommonData() + "/Messages.bla",
                              ("\xEF\xBB\xBF[MultipleRun]\r\n1=Wrong language\r\n" + key +
                               "=Már fut egy példány.\r\n\r\n[MissingFiles]\r\n" + key +
                               "=Hiányzó fájlok.\r\n1=Wrong language\r\n")
                                  .toUtf8()));
    {
        // No required files exist yet, so the localized missing-files text is used, followed by
        // two line breaks and the report name.
        const auto manager = MakeManager();
        EXPECT_FALSE(manager->CanRunApplication());
        EXPECT_TRUE(manager->ErrorMessage().startsWith(QString::fromUtf8("Hiányzó fájlok.\n\n")))
            << manager->ErrorMessage().toStdString();
    }
    ASSERT_TRUE(m_Layout.LayOutRequiredFiles());
    const auto first = MakeManager();
    ASSERT_TRUE(first->CanRunApplication());
    const auto second = MakeManager();
    EXPECT_FALSE(second->CanRunApplication());
    EXPECT_EQ(second->ErrorMessage(), QString::fromUtf8("Már fut egy példány."));

    // Only a wrong-language key remains, so the English default is used.
    ASSERT_TRUE(WriteTextFile(m_Layout.CommonData() + "/Messages.bla", "[MultipleRun]\r\n1=Wrong language\r\n"));
    const auto third = MakeManager();
    EXPECT_FALSE(third->CanRunApplication());
    EXPECT_EQ(third->ErrorMessage(), MultipleRunDefault);
}

TEST_F(TApplicationManagerTest, IdentificationFile)
{
    struct TCase
    {
        // The flags pick the name parts: PRO or BASE, WIFI or MODEM, K6 or K4.
        bool pro, wifi, k6;
        const char* name;
    };
    const TCase cases[] = {
        {true, true, true, "Quarl4_2_PRO_WIFI_K6.info"},
        {false, false, false, "Quarl4_2_BASE_MODEM_K4.info"},
        {true, false, true, "Quarl4_2_PRO_MODEM_K6.info"},
        {false, true, false, "Quarl4_2_BASE_WIFI_K4.info"},
    };
    const auto manager = MakeManager();
    const QString folder = m_Layout.Folders().Root() + "/export";
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const TCase& c : cases)
    {
        QString fileName;
        QString error;
        ASSERT_TRUE(manager->CreateIdentificationFile(c.pro, c.wifi, c.k6, folder, "ABC123", "1.2.3", fileName, error))
            << error.toStdString();
        EXPECT_EQ(fileName, folder + "/" + c.name);
        // Lines end with CRLF, and the device is none while no connection probe is set.
        EXPECT_EQ(ReadWholeFile(fileName), "\xEF\xBB\xBF"
                                           "exe name: " +
                                               Folders::ProgramFileName().toUtf8() +
                                               "\r\nexe version: 2.1.0.153\r\ndevice: none\r\n"
                                               "device id: ABC123\r\nfw version: 1.2.3\r\n");
        // Reading the file back gives the program file name upper-cased.
        EXPECT_EQ(TApplicationManager::GetIdentificationFileCreator(fileName), Folders::ProgramFileName().toUpper());
    }
    // The probe is static, so it is cleared right after the call to keep other tests unaffected.
    TApplicationManager::SetConnectedProbe([] { return true; });
    QString connected;
    QString error;
    ASSERT_TRUE(manager->CreateIdentificationFile(true, true, true, folder, "ABC123", "1.2.3", connected, error));
    TApplicationManager::SetConnectedProbe({});
    EXPECT_TRUE(ReadWholeFile(connected).contains("\r\ndevice: connected\r\n"));
}

// The identification file replaces one of the same name whole and durably: synced before it takes its
// name, the folder after; it keeps the rights of the file it replaces, as other programs read it.
TEST_F(TApplicationManagerTest, IdentificationFileIsSyncedAndKeepsItsRights)
{
    const auto manager = MakeManager();
    const QString folder = m_Layout.Folders().Root() + "/export";
    const QString fileName = folder + "/Quarl4_2_PRO_WIFI_K6.info";
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(WriteTextFile(fileName, "old"));
    // Gives the old file a read right for others, which the replacement must carry over.
    ASSERT_TRUE(QFile::setPermissions(fileName, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    TSyncRecorder syncs(folder, fileName);
    QString written;
    QString error;
    ASSERT_TRUE(manager->CreateIdentificationFile(true, true, true, folder, "ABC123", "1.2.3", written, error))
        << error.toStdString();
    ASSERT_EQ(written, fileName);
    EXPECT_EQ(syncs.Syncs(), (QStringList{"file .Quarl4_2_PRO_WIFI_K6.info.XXXXXX | old",
                                          "folder . | " + TSyncRecorder::Held(ReadWholeFile(fileName))}));
    // Owner read and write plus others' read, kept from the replaced file instead of being
    // narrowed.
    EXPECT_EQ(QFile::permissions(fileName),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser | QFile::ReadOther);
}

TEST_F(TApplicationManagerTest, IdentificationFileCreator)
{
    struct TCase
    {
        QByteArray content;
        const char* creator;
    };
    // Only the exact lower-case "exe name:" key counts. The value is trimmed, the last occurrence
    // wins, and a missing key or missing file gives an empty string.
    const TCase cases[] = {
        {"\xEF\xBB\xBF"
         "exe name: Quarl4Kandros.exe\r\nexe version: 2.1.0.153\r\n",
         "QUARL4KANDROS.EXE"},
        {"exe name:   quarl4kandros.exe   \n", "QUARL4KANDROS.EXE"},
        {"exe name: first.exe\r\nexe name: Second.exe\r\n", "SECOND.EXE"},
        {"exe version: 2.1.0.153\r\ndevice: none\r\n", ""},
        {"", ""},
        {"Exe Name: other.exe\r\n", ""},
    };
    const QString fileName = m_Layout.Folders().Root() + "/import.info";
    for (const TCase& c : cases)
    {
        ASSERT_TRUE(WriteTextFile(fileName, c.content));
        EXPECT_EQ(TApplicationManager::GetIdentificationFileCreator(fileName), c.creator) << c.content.toStdString();
    }
    EXPECT_EQ(TApplicationManager::GetIdentificationFileCreator(m_Layout.Folders().Root() + "/none.info"), "");
}

namespace
{
TLoggerTiming QuietLogTiming()
{
    TLoggerTiming timing;
    // The first flush is set an hour away, and the tests read the log only after the logger is
    // destroyed.
    timing.firstFlush = std::chrono::hours(1);
    return timing;
}

QStringList LogTexts(const QString& fileName)
{
    QByteArray data = ReadWholeFile(fileName);
    // Removes the leading marker wherever it occurs before splitting on CRLF.
    data.replace("\xEF\xBB\xBF", "");
    QStringList texts;
    for (const QString& line : QString::fromUtf8(data).split("\r\n", Qt::SkipEmptyParts))
        texts.append(line.mid(15)); // after "hh:nn:ss:zzz | "
    return texts;
}
} // namespace

// The tool's folders carry no version; it adds the brand folder; the log it takes over moves to its
// Logs folder, named after the program, and gets the start lines.
TEST(TApplicationManagerTool, FoldersWithoutVersionAndStartLines)
{
    const TLayout layout(true);
    TLoggerOptions toolForm;
    toolForm.toolForm = true;
    // The logger starts in the program folder. The manager takes it over and moves its file to the
    // tool's Logs folder, and the last check finds the program folder empty of files.
    auto log =
        std::make_unique<TLogger>(layout.ProgramDir(), QString(), "default", QString(), QuietLogTiming(), toolForm);
    const TApplicationManager manager("VORN", "Mobrix", "2.1.0.153",
                                      TApplicationManagerOptions::MaintenanceTool(log.get()));
    EXPECT_EQ(manager.AppdataPath(), layout.Appdata());
    EXPECT_EQ(manager.CommonAppdataPath(), layout.CommonAppdata());
    EXPECT_EQ(manager.BrandPath(), layout.Folders().UserData() + "/VORN");
    EXPECT_EQ(manager.UserCommonDataPath(), layout.Folders().UserData() + "/VORN/Common");
    EXPECT_EQ(manager.CommonDataPath(), layout.Folders().CommonData() + "/VORN/Common");
    EXPECT_TRUE(QFileInfo(manager.BrandPath()).isDir());
    for (const QString& folder : {manager.AppdataPath(), manager.UserCommonDataPath()})
        EXPECT_EQ(ModeOf(folder), 0700) << folder.toStdString();
    EXPECT_EQ(manager.CommonSettingsFileName(".common"), layout.CommonAppdata() + "/" + ProgramBaseName() + ".common");
    EXPECT_EQ(manager.UserSettingsFileName(".local"), layout.Appdata() + "/" + ProgramBaseName() + ".local");

    const QString fileName = log->CurrentFileName();
    EXPECT_EQ(fileName, layout.Appdata() + "/Logs/" + QDate::currentDate().toString("yyyyMMdd") + "_" +
                            ProgramBaseName() + ".log");
    // The log is read only after the logger has been destroyed.
    log.reset();
    const QStringList texts = LogTexts(fileName);
    ASSERT_GE(texts.size(), 7);
    // The last seven lines are the start block, ending with an empty text after the level column.
    EXPECT_EQ(texts.mid(texts.size() - 7),
              (QStringList{"Start  | Application version: 2.1.0.153",
                           "Start  | Application common: " + layout.CommonAppdata(),
                           "Start  | Application local: " + layout.Appdata(),
                           "Start  | Data common: " + manager.CommonDataPath(),
                           "Start  | Data local: " + manager.UserCommonDataPath(),
                           "Start  | System MAC address: " + manager.MacAddress(), "Start  | "}));
    EXPECT_TRUE(QDir(layout.ProgramDir()).entryList(QDir::Files).isEmpty());
}

// The tool needs its language files and its two settings files, not the main program's lists; from
// the first missing item on, every item is listed in AppdataPath/Logs.
TEST(TApplicationManagerTool, RequiredFiles)
{
    // -1 lays out all four tool items and expects no report, while 0 to 3 make each item in turn
    // the first missing one.
    for (int missing = -1; missing < 4; ++missing)
    {
        SCOPED_TRACE(missing);
        const TLayout layout(true);
        ASSERT_TRUE(layout.LayOutRequiredFiles(missing));
        TApplicationManager manager("VORN", "Mobrix", "2.1.0.153",
                                    TApplicationManagerOptions::MaintenanceTool(nullptr));
        const QString report = layout.Appdata() + "/Logs/" + Folders::ProgramFileName() + "_error.log";
        if (missing < 0)
        {
            EXPECT_TRUE(manager.CanRunApplication()) << manager.ErrorMessage().toStdString();
            EXPECT_FALSE(QFileInfo::exists(report));
            continue;
        }
        EXPECT_FALSE(manager.CanRunApplication());
        EXPECT_EQ(manager.ErrorMessage(), QString(MissingFilesDefault) + "\n\n" + report);
        EXPECT_EQ(ReadWholeFile(report), (layout.MissingLines().mid(missing).join("\r\n") + "\r\n").toUtf8());
        EXPECT_EQ(ModeOf(report), 0600);
    }
}

// The user's ".local" file is made from the all-users template when it is missing (private, never
// over an existing one) and gives the debug settings; without both the defaults stay.
TEST(TApplicationManagerTool, LoadDebugSettings)
{
    struct TCase
    {
        const char* name;
        const char* templateText; // nullptr: no template
        const char* userText;     // nullptr: no user file
        bool logDebug;
        bool expertMode;
    };
    // A template alone is copied and read, and a user file is kept over the template. With neither
    // file, Logging stays on and Expert.Mode off. A user file alone is read as it is.
    const TCase cases[] = {
        {"template copied", "[Debug]\nLogging=1\nExpert.Mode=1\n", nullptr, true, true},
        {"user file kept", "[Debug]\nLogging=1\nExpert.Mode=1\n", "[Debug]\nLogging=0\n", false, false},
        {"no template", nullptr, nullptr, true, false},
        {"user file only", nullptr, "[Debug]\nExpert.Mode=1\n", true, true},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const TLayout layout(true);
        const TApplicationManager manager("VORN", "Mobrix", "2.1.0.153",
                                          TApplicationManagerOptions::MaintenanceTool(nullptr));
        const QString templateName = manager.CommonSettingsFileName(".local");
        const QString userName = manager.UserSettingsFileName(".local");
        if (c.templateText)
        {
            ASSERT_TRUE(WriteTextFile(templateName, c.templateText));
        }
        if (c.userText)
        {
            ASSERT_TRUE(WriteTextFile(userName, c.userText));
        }
        TLogger log(layout.Folders().Root() + "/Logs", QString(), "test", QString(), QuietLogTiming());
        // Records syncs in the user folder to tell whether a copy was made.
        TSyncRecorder syncs(QFileInfo(userName).absolutePath(), userName);
        manager.LoadDebugSettings(log);
        EXPECT_EQ(log.LogDebug(), c.logDebug);
        EXPECT_EQ(log.ExpertMode(), c.expertMode);
        // The user file keeps its own text if it existed, or else holds the template's; with
        // neither it is never created.
        const QByteArray expected = c.userText ? c.userText : c.templateText ? c.templateText : "";
        EXPECT_EQ(ReadWholeFile(userName), expected);
        // A copy is synced before it takes its name and the folder after, so no half copy is kept.
        const QStringList copied{"file ." + QFileInfo(userName).fileName() + ".XXXXXX | -",
                                 "folder . | " + TSyncRecorder::Held(expected)};
        // Syncs happen only when the template is copied, so an existing user file is not
        // rewritten.
        EXPECT_EQ(syncs.Syncs(), c.templateText && !c.userText ? copied : QStringList{});
        if (!expected.isEmpty() && !c.userText)
        {
            EXPECT_EQ(ModeOf(userName), 0600);
        }
        if (expected.isEmpty())
        {
            EXPECT_FALSE(QFileInfo::exists(userName));
        }
    }
}
