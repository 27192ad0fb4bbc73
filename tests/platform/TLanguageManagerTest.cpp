#include "platform/TLanguageManager.h"

#include "support/QtPrinters.h"
#include "support/TempFolders.h"
#include "support/TestPaths.h"

#include <QDir>

#include <gtest/gtest.h>

namespace
{
const QString LocalizationFixtures = QString(TestPaths::DataDir) + "/Localization";

class TLanguageManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Manager.RegisterConstants({
            {"SMsgHello", "Szia"},
            {"SMsgPath", "Mappa"},
            {"SMsgBuiltInOnly", "Csak beépített"},
        });
    }

    TLanguageManager m_Manager;
};
} // namespace

TEST_F(TLanguageManagerTest, BuiltInTextsAreFoundIgnoringCase)
{
    EXPECT_EQ(m_Manager.Text("SMsgHello"), "Szia");
    EXPECT_EQ(m_Manager.Text("smsghello"), "Szia");
    EXPECT_EQ(m_Manager.Text("SMSGHELLO"), "Szia");
    EXPECT_EQ(m_Manager.Text("SMsgBuiltInOnly"), QString::fromUtf8("Csak beépített"));
    EXPECT_TRUE(m_Manager.HasConstant("smsgpath"));
    m_Manager.RegisterConstant("SMSGHELLO", "Helló");
    EXPECT_EQ(m_Manager.Text("SMsgHello"), QString::fromUtf8("Helló"));
}

TEST_F(TLanguageManagerTest, UnknownNameRaisesLanguageError)
{
    EXPECT_THROW(m_Manager.Text("SMsgNoSuchText"), ELanguageError);
    EXPECT_EQ(m_Manager.TextOr("SMsgNoSuchText", "fallback"), "fallback");
    EXPECT_FALSE(m_Manager.HasConstant("SMsgNoSuchText"));
}

// Only "*.lng" files with a [Language] Id are languages; their texts replace the built-in ones,
// and a text a language lacks falls back to the built-in one.
TEST_F(TLanguageManagerTest, LanguageFilesAreLoadedFromAFolder)
{
    EXPECT_EQ(m_Manager.ScanFolder(LocalizationFixtures), 2); // English and German; Broken.lng is refused
    EXPECT_EQ(m_Manager.LanguageIds(), (QList<int>{TLanguageManager::BuiltInLanguageId, 1033, 1031}));
    EXPECT_EQ(m_Manager.LanguageName(1031), "Deutsch");
    EXPECT_EQ(m_Manager.Text("SMsgHello"), "Szia"); // the built-in language stays active

    ASSERT_TRUE(m_Manager.SetActiveLanguage(1031));
    EXPECT_EQ(m_Manager.ActiveLanguage(), 1031);
    EXPECT_EQ(m_Manager.Text("SMSGHELLO"), "Hallo\nWelt");
    EXPECT_EQ(m_Manager.Text("smsgpath"), "C:\\Daten\\neu");
    EXPECT_EQ(m_Manager.Text("SMsgBuiltInOnly"), QString::fromUtf8("Csak beépített"));
    EXPECT_EQ(m_Manager.Text("SMsgOnlyHere"), "Nur hier");
    EXPECT_THROW(m_Manager.Text("SMsgNoSuchText"), ELanguageError);

    ASSERT_TRUE(m_Manager.SetActiveLanguage(1033));
    EXPECT_EQ(m_Manager.Text("SMsgHello"), "Hello");
    EXPECT_FALSE(m_Manager.SetActiveLanguage(1040)); // only in a ".txt" file
    EXPECT_EQ(m_Manager.ActiveLanguage(), 1033);
    ASSERT_TRUE(m_Manager.SetActiveLanguage(TLanguageManager::BuiltInLanguageId));
    EXPECT_EQ(m_Manager.Text("SMsgHello"), "Szia");
}

// A language forgotten again (as a test that loaded one leaves the manager): the built-in texts are
// active when it was, the other languages stay.
TEST_F(TLanguageManagerTest, AnUnloadedLanguageIsGone)
{
    ASSERT_EQ(m_Manager.ScanFolder(LocalizationFixtures), 2);
    ASSERT_TRUE(m_Manager.SetActiveLanguage(1033));
    m_Manager.UnloadLanguage(1033);
    EXPECT_EQ(m_Manager.ActiveLanguage(), TLanguageManager::BuiltInLanguageId);
    EXPECT_EQ(m_Manager.Text("SMsgHello"), "Szia");
    EXPECT_EQ(m_Manager.LanguageIds(), (QList<int>{TLanguageManager::BuiltInLanguageId, 1031}));
    EXPECT_FALSE(m_Manager.SetActiveLanguage(1033));
    ASSERT_TRUE(m_Manager.SetActiveLanguage(1031));
    m_Manager.UnloadLanguage(1033);
    EXPECT_EQ(m_Manager.ActiveLanguage(), 1031);
}

TEST_F(TLanguageManagerTest, FileWithoutLanguageSectionIsRefusedWithAReason)
{
    QString error;
    EXPECT_FALSE(m_Manager.LoadLanguageFile(LocalizationFixtures + "/Broken.lng", &error));
    EXPECT_TRUE(error.contains("Broken.lng"));
    EXPECT_FALSE(m_Manager.LoadLanguageFile(LocalizationFixtures + "/Missing.lng", &error));
    EXPECT_EQ(m_Manager.LanguageIds(), QList<int>{TLanguageManager::BuiltInLanguageId});
}

TEST_F(TLanguageManagerTest, EmptyOrMissingFolderLoadsNothing)
{
    TTempFolders folders;
    EXPECT_EQ(m_Manager.ScanFolder(folders.Root()), 0);
    EXPECT_EQ(m_Manager.ScanFolder(folders.Root() + "/none"), 0);
    EXPECT_EQ(m_Manager.Text("SMsgHello"), "Szia");
}

// The shipped language files load, so the start checks and the language choice have something to find.
TEST_F(TLanguageManagerTest, ShippedLanguageFilesLoad)
{
    const QString folder = QString(TestPaths::ResourcesDir) + "/Localization";
    const QStringList files = QDir(folder).entryList({"*.lng"}, QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    for (const QString& file : files)
    {
        QString error;
        EXPECT_TRUE(m_Manager.LoadLanguageFile(folder + "/" + file, &error)) << error.toStdString();
    }
    EXPECT_TRUE(m_Manager.LanguageIds().contains(1033));
}

TEST(LangTextTest, UsesTheProgramWideManager)
{
    TLanguageManager::Instance().RegisterConstant("SMsgLangTextProbe", "probe");
    EXPECT_EQ(LangText("smsglangtextprobe"), "probe");
    EXPECT_THROW(LangText("SMsgLangTextMissing"), ELanguageError);
}

// Programs share one Localization folder: "<program>.<language>.lng" belongs to that program only,
// "<language>.lng" to the main program. A program with its own built-in language id lists it first
// and returns to it.
TEST_F(TLanguageManagerTest, ProgramsKeepTheirOwnLanguageFiles)
{
    TTempFolders folders;
    const auto language = [](int id, const char* text) {
        return QString("[Language]\nId=%1\nName=L%1\n[Constants]\nSMsgHello=%2\n").arg(id).arg(text).toUtf8();
    };
    ASSERT_TRUE(WriteTextFile(folders.Root() + "/English.lng", language(1033, "main")));
    ASSERT_TRUE(WriteTextFile(folders.Root() + "/Mobrix.English.lng", language(1033, "tool")));
    ASSERT_TRUE(WriteTextFile(folders.Root() + "/mobrix.Magyar.lng", language(1038, "eszköz")));
    ASSERT_TRUE(WriteTextFile(folders.Root() + "/Other.Deutsch.lng", language(1031, "andere")));

    struct TCase
    {
        const char* program;
        int builtIn;
        int loaded;
        QList<int> ids;
        const char* english;
    };
    const TCase cases[] = {
        {"", TLanguageManager::BuiltInLanguageId, 1, {TLanguageManager::BuiltInLanguageId, 1033}, "main"},
        {"Mobrix", 17418, 2, {17418, 1033, 1038}, "tool"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.program);
        TLanguageManager manager;
        manager.RegisterConstant("SMsgHello", "Szia");
        manager.SetBuiltInLanguageId(c.builtIn);
        EXPECT_EQ(manager.ActiveLanguage(), c.builtIn);
        EXPECT_EQ(manager.ScanFolder(folders.Root(), c.program), c.loaded);
        EXPECT_EQ(manager.LanguageIds(), c.ids);
        ASSERT_TRUE(manager.SetActiveLanguage(1033));
        EXPECT_EQ(manager.Text("SMsgHello"), c.english);
        EXPECT_FALSE(manager.SetActiveLanguage(1031));
        ASSERT_TRUE(manager.SetActiveLanguage(c.builtIn));
        EXPECT_EQ(manager.Text("SMsgHello"), "Szia");
    }
}

// What a language file has to cover: the built-in names as registered (a later registration of a
// name in another case replaces the earlier one), their texts, and the texts a loaded language holds.
TEST_F(TLanguageManagerTest, BuiltInNamesAndLanguageTextsCanBeListed)
{
    m_Manager.RegisterConstant("SMSGPATH", "Útvonal");
    EXPECT_EQ(m_Manager.BuiltInNames(), (QStringList{"SMsgBuiltInOnly", "SMsgHello", "SMSGPATH"}));
    EXPECT_EQ(m_Manager.BuiltInText("smsgpath"), QString::fromUtf8("Útvonal"));
    EXPECT_TRUE(m_Manager.BuiltInText("SMsgNoSuchText").isEmpty());

    EXPECT_TRUE(m_Manager.LanguageTexts(1031).isEmpty());
    EXPECT_EQ(m_Manager.ScanFolder(LocalizationFixtures), 2);
    const QHash<QString, QString> german = m_Manager.LanguageTexts(1031);
    EXPECT_EQ(german.value("smsghello"), "Hallo\nWelt");
    EXPECT_EQ(german.value("smsgonlyhere"), "Nur hier");
    EXPECT_FALSE(german.contains("smsgbuiltinonly"));
    // Listing changes nothing of the active language.
    EXPECT_EQ(m_Manager.Text("SMsgHello"), "Szia");

    m_Manager.Reset();
    EXPECT_TRUE(m_Manager.BuiltInNames().isEmpty());
    EXPECT_TRUE(m_Manager.LanguageTexts(1031).isEmpty());
}
