#include "Common/TSettingsStore.h"

#include "Common/TApplicationManager.h"
#include "support/TLogCapture.h"
#include "support/TempFolders.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <memory>

namespace
{
class TSettingsStoreTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Manager = std::make_unique<TApplicationManager>("VORN", "Mobrix", "2.1.0.153",
                                                          TApplicationManagerOptions::MaintenanceTool(nullptr));
    }
    QString Common() const { return m_Manager->CommonSettingsFileName(".common"); }
    QString Local() const { return m_Manager->UserSettingsFileName(".local"); }
    TSettingsStore MakeStore() const { return TSettingsStore(Common(), Local(), *m_Manager); }

    TTempFolders m_Folders;
    std::unique_ptr<TApplicationManager> m_Manager;
};
} // namespace

// Every setting is read when the ".common" file exists, with the defaults for what is missing;
// without the ".common" file nothing is read.
TEST_F(TSettingsStoreTest, InitReadsBothFiles)
{
    struct TCase
    {
        const char* name;
        const char* common; // nullptr: no file
        const char* local;  // nullptr: no file
        int language;
        bool expertMode;
        bool localizationMode;
        QString skin;
        QString workDirectory; // empty: AppdataPath
    };
    const TCase cases[] = {
        {"all set", "[UI]\nLanguage=1033\n",
         "[Debug]\nExpert.Mode=1\nLocalization.Mode=1\n[UI]\nSkin=Dark\n[Common]\nWork.Directory=/srv/exports\n", 1033,
         true, true, "Dark", "/srv/exports"},
        {"defaults", "[Other]\nX=1\n", nullptr, 1038, false, false, "DevExpressStyle", ""},
        {"only \"1\" switches on", "[UI]\nLanguage=1038\n", "[Debug]\nExpert.Mode=yes\nLocalization.Mode=2\n", 1038,
         false, false, "DevExpressStyle", ""},
        {"no common file", nullptr, "[Debug]\nExpert.Mode=1\n[Common]\nWork.Directory=/srv\n", 1038, false, false,
         "DevExpressStyle", ""},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        QFile::remove(Common());
        QFile::remove(Local());
        if (c.common)
        {
            ASSERT_TRUE(WriteTextFile(Common(), c.common));
        }
        if (c.local)
        {
            ASSERT_TRUE(WriteTextFile(Local(), c.local));
        }
        TSettingsStore store = MakeStore();
        store.Init();
        EXPECT_EQ(store.Language(), c.language);
        EXPECT_EQ(store.ExpertMode(), c.expertMode);
        EXPECT_EQ(store.LocalizationMode(), c.localizationMode);
        EXPECT_EQ(store.SkinName(), c.skin);
        EXPECT_EQ(store.WorkDirectory(), c.workDirectory.isEmpty() ? m_Manager->AppdataPath() : c.workDirectory);
    }
}

// A new work folder is used at once and saved into an existing ".local" file, keeping its other
// lines; without the file nothing is made.
TEST_F(TSettingsStoreTest, WorkDirectoryIsSavedOnlyIntoAnExistingFile)
{
    TSettingsStore store = MakeStore();
    store.SetWorkDirectory("/srv/first");
    EXPECT_EQ(store.WorkDirectory(), "/srv/first");
    EXPECT_FALSE(QFileInfo::exists(Local()));

    ASSERT_TRUE(WriteTextFile(Local(), "[Debug]\r\nLogging=1\r\n"));
    ASSERT_TRUE(QFile::setPermissions(Local(), QFile::ReadOwner | QFile::WriteOwner));
    store.SetWorkDirectory(QString::fromUtf8("/srv/mentések és exportok"));
    EXPECT_EQ(ReadWholeFile(Local()),
              QString::fromUtf8("[Debug]\r\nLogging=1\r\n\r\n[Common]\r\nWork.Directory=/srv/mentések és exportok\r\n")
                  .toUtf8());
    EXPECT_EQ(QFile::permissions(Local()), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    ASSERT_TRUE(WriteTextFile(Common(), "[UI]\r\nLanguage=1038\r\n"));
    TSettingsStore reread = MakeStore();
    reread.Init();
    EXPECT_EQ(reread.WorkDirectory(), QString::fromUtf8("/srv/mentések és exportok"));
}

// Linux allows line breaks in folder names; written into the ".local" file one would start a new
// key or section. Such a folder is used but not saved, and the refusal is logged.
TEST_F(TSettingsStoreTest, WorkDirectoryWithLineBreakIsUsedButNotSaved)
{
    TLogCapture log;
    const QByteArray before = "[Common]\r\nWork.Directory=/srv/old\r\n";
    ASSERT_TRUE(WriteTextFile(Local(), before));
    TSettingsStore store = MakeStore();
    for (const char* folder : {"/tmp/x\n[Debug]\nExpert.Mode=1", "/tmp/y\rz", "/tmp/a\r\nb"})
    {
        store.SetWorkDirectory(folder);
        EXPECT_EQ(store.WorkDirectory(), folder);
    }
    EXPECT_EQ(ReadWholeFile(Local()), before);
    const QString text = log.Text();
    EXPECT_EQ(text.count("SaveSettingValue (TSettingsStore)"), 3) << text.toStdString();
    EXPECT_TRUE(text.contains("Work.Directory is refused")) << text.toStdString();
}
