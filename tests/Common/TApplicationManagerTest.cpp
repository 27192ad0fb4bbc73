#include "Common/TApplicationManager.h"

#include "platform/Folders.h"
#include "support/EnvGuard.h"
#include "support/QtPrinters.h"
#include "support/TempFolders.h"
#include "support/TestChild.h"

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
const char* const MultipleRunDefault =
    "An instance of the program is already running. You cannot run multiple instances.";
const char* const MissingFilesDefault =
    "Sorry, but the program cannot start due to missing files. Please reinstall the software.";

int ModeOf(const QString& path)
{
    struct stat info = {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? static_cast<int>(info.st_mode & 0777) : -1;
}

QString ProgramBaseName()
{
    return QFileInfo(Folders::ProgramFileName()).completeBaseName();
}

// Private XDG folders and a program folder of our own, and where the required items go in them.
class TLayout
{
public:
    TLayout() : m_ProgramDir("KANDROS_PROGRAM_DIR", (m_Folders.Root() + "/program").toUtf8()) {}

    const TTempFolders& Folders() const { return m_Folders; }
    QString ProgramDir() const { return m_Folders.Root() + "/program"; }
    QString CommonData() const { return m_Folders.CommonData() + "/VORN/Common"; }
    QString CommonAppdata() const { return m_Folders.CommonData() + "/VORN/Quarl4 v2"; }
    QString Appdata() const { return m_Folders.UserData() + "/VORN/Quarl4 v2"; }

    // The six required items in the order they are checked.
    QStringList RequiredItems() const
    {
        return {ProgramDir() + "/Localization/",
                ProgramDir() + "/Localization/English.lng",
                CommonData() + "/TimeZoneInformations.bla",
                CommonData() + "/CidCodeNames.bla",
                CommonAppdata() + "/" + ProgramBaseName() + ".local",
                CommonAppdata() + "/" + ProgramBaseName() + ".common"};
    }

    QStringList MissingLines() const
    {
        return {"Not found " + ProgramDir() + "/Localization/",
                "Not found " + ProgramDir() + "/Localization/*.lng*",
                "Not found " + CommonData() + "/TimeZoneInformations.bla",
                "Not found " + CommonData() + "/CidCodeNames.bla",
                "Not found " + CommonAppdata() + "/" + ProgramBaseName() + ".local",
                "Not found " + CommonAppdata() + "/" + ProgramBaseName() + ".common"};
    }

    // Lays out every required item except the one at index skip (-1: all); without the folder
    // there is no language file either.
    bool LayOutRequiredFiles(int skip = -1) const
    {
        const QStringList items = RequiredItems();
        for (int i = 0; i < items.size(); ++i)
        {
            if (i == skip || (i == 1 && skip == 0))
                continue;
            const bool made = items[i].endsWith('/') ? QDir().mkpath(items[i]) : WriteTextFile(items[i], "[x]\n");
            if (!made)
                return false;
        }
        return true;
    }

private:
    TTempFolders m_Folders;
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
    std::cout << (canRun ? "running" : "refused") << std::endl;
    std::string line;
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
    EXPECT_EQ(ModeOf(manager->AppdataPath()), 0700);
    EXPECT_EQ(ModeOf(manager->UserCommonDataPath()), 0700);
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
        EXPECT_EQ(QFileInfo(manager.AppdataPath()).fileName(), c.folder);
    }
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
        const QStringList expected = layout.MissingLines().mid(missing);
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
    EXPECT_TRUE(QFileInfo::exists(m_Layout.Folders().Runtime() + "/" + Folders::ProgramFileName().toLower() + ".lock"));
    {
        const auto second = MakeManager();
        EXPECT_FALSE(second->CanRunApplication());
        EXPECT_EQ(second->ErrorMessage(), MultipleRunDefault);
    }
    {
        QTemporaryDir otherRuntime;
        TEnvGuard runtime("XDG_RUNTIME_DIR", otherRuntime.path().toUtf8());
        const auto otherUser = MakeManager();
        EXPECT_TRUE(otherUser->CanRunApplication()) << otherUser->ErrorMessage().toStdString();
    }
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
        while (!other.canReadLine() && other.state() == QProcess::Running)
            other.waitForReadyRead(100);
        ASSERT_EQ(other.readLine().trimmed(), "running") << other.readAllStandardError().toStdString();

        {
            const auto manager = MakeManager();
            EXPECT_FALSE(manager->CanRunApplication());
            EXPECT_EQ(manager->ErrorMessage(), MultipleRunDefault);
        }
        if (kill)
            other.kill();
        else
            other.closeWriteChannel();
        ASSERT_TRUE(other.waitForFinished(10000));
        if (!kill)
        {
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
    const QString key = QString::number(TApplicationManager::SystemLanguageId());
    ASSERT_TRUE(WriteTextFile(m_Layout.CommonData() + "/Messages.bla",
                              ("\xEF\xBB\xBF[MultipleRun]\r\n1=Wrong language\r\n" + key +
                               "=Már fut egy példány.\r\n\r\n[MissingFiles]\r\n" + key +
                               "=Hiányzó fájlok.\r\n1=Wrong language\r\n")
                                  .toUtf8()));
    {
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

    ASSERT_TRUE(WriteTextFile(m_Layout.CommonData() + "/Messages.bla", "[MultipleRun]\r\n1=Wrong language\r\n"));
    const auto third = MakeManager();
    EXPECT_FALSE(third->CanRunApplication());
    EXPECT_EQ(third->ErrorMessage(), MultipleRunDefault);
}

TEST_F(TApplicationManagerTest, IdentificationFile)
{
    struct TCase
    {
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
        const QString fileName = manager->CreateIdentificationFile(c.pro, c.wifi, c.k6, folder, "ABC123", "1.2.3");
        EXPECT_EQ(fileName, folder + "/" + c.name);
        EXPECT_EQ(ReadWholeFile(fileName), "\xEF\xBB\xBF"
                                           "exe name: " +
                                               Folders::ProgramFileName().toUtf8() +
                                               "\r\nexe version: 2.1.0.153\r\ndevice: none\r\n"
                                               "device id: ABC123\r\nfw version: 1.2.3\r\n");
        EXPECT_EQ(TApplicationManager::GetIdentificationFileCreator(fileName), Folders::ProgramFileName().toUpper());
    }
    TApplicationManager::SetConnectedProbe([] { return true; });
    const QString connected = manager->CreateIdentificationFile(true, true, true, folder, "ABC123", "1.2.3");
    TApplicationManager::SetConnectedProbe({});
    EXPECT_TRUE(ReadWholeFile(connected).contains("\r\ndevice: connected\r\n"));
}

TEST_F(TApplicationManagerTest, IdentificationFileCreator)
{
    struct TCase
    {
        QByteArray content;
        const char* creator;
    };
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
