// Qt's own texts follow the program's language: Qt's translation of its base texts is installed for
// the language in force, swapped when the language changes, and a language without one leaves Qt's
// texts English with a line in the log.

#include "platform/TQtTranslation.h"

#include "MemDataTestSupport.h"
#include "platform/TLanguageManager.h"
#include "support/QtPrinters.h"
#include "support/TestPaths.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{
// Texts of Qt's file dialog and standard buttons, as Qt writes them and as its Hungarian and German
// translations do.
struct TQtText
{
    const char* Context;
    const char* English;
    const char* Hungarian;
    const char* German;
};

const TQtText QtTexts[] = {
    {"QFileDialog", "Open", "Megnyitás", "Öffnen"},
    {"QFileDialog", "Look in:", "Keresés itt:", "Suchen in:"},
    {"QFileDialog", "File &name:", "Fájl &neve:", "Datei&name:"},
    {"QPlatformTheme", "Cancel", "Mégse", "Abbrechen"},
};

// What Qt shows for its text in the language installed now.
QString Shown(const TQtText& text)
{
    return QCoreApplication::translate(text.Context, text.English);
}

class TQtTranslationTest : public testing::Test
{
protected:
    void TearDown() override
    {
        TQtTranslation::Apply(QLocale::English);
        TLanguageManager& languages = TLanguageManager::Instance();
        languages.UnloadLanguage(1031);
        languages.UnloadLanguage(UnknownId);
        languages.SetBuiltInLanguageId(TLanguageManager::BuiltInLanguageId);
        languages.SetActiveLanguage(TLanguageManager::BuiltInLanguageId);
    }

    // Every text in the language given by pick, with a trace of which one differs.
    static void ExpectTexts(const char* TQtText::*pick, const char* language)
    {
        for (const TQtText& text : QtTexts)
            EXPECT_EQ(Shown(text), QString::fromUtf8(text.*pick)) << language << ": " << text.English;
    }

    static constexpr int UnknownId = 1234;
};
} // namespace

// Hungarian and back: the Hungarian translation is installed, and English takes it away again.
TEST_F(TQtTranslationTest, QtTextsFollowTheLanguageBothWays)
{
    ExpectTexts(&TQtText::English, "before");
    ASSERT_TRUE(TQtTranslation::Apply(QLocale::Hungarian));
    EXPECT_EQ(TQtTranslation::InstalledFile(), TQtTranslation::Folder() + "/qtbase_hu.qm");
    ExpectTexts(&TQtText::Hungarian, "Hungarian");
    EXPECT_TRUE(TQtTranslation::Apply(QLocale::Hungarian)) << "the same language again";
    ExpectTexts(&TQtText::Hungarian, "Hungarian again");
    EXPECT_FALSE(TQtTranslation::Apply(QLocale::English));
    EXPECT_TRUE(TQtTranslation::InstalledFile().isEmpty());
    ExpectTexts(&TQtText::English, "English");
}

// A language Qt has no translation for is logged and leaves Qt's texts English: the translation of
// the language before does not stay.
TEST_F(TQtTranslationTest, ALanguageWithoutAFileIsLoggedAndLeavesQtEnglish)
{
    ASSERT_TRUE(TQtTranslation::Apply(QLocale::Hungarian));
    const TPlatformLogCapture log;
    EXPECT_FALSE(TQtTranslation::Apply(QLocale::Slovenian));
    ExpectTexts(&TQtText::English, "Slovenian");
    ASSERT_EQ(TPlatformLogCapture::Lines().size(), 1u);
    EXPECT_EQ(TPlatformLogCapture::Lines()[0].level, PlatformLog::Level::Warning);
    EXPECT_TRUE(TPlatformLogCapture::Lines()[0].text.contains("qtbase_sl.qm"))
        << TPlatformLogCapture::AllText().toStdString();

    TPlatformLogCapture::Lines().clear();
    EXPECT_FALSE(TQtTranslation::Apply(QLocale::English));
    EXPECT_TRUE(TPlatformLogCapture::Lines().empty())
        << "English needs no file: " << TPlatformLogCapture::AllText().toStdString();
}

// The language manager's active language decides: its built-in texts are Hungarian under any id (the
// registry tool registers them under one of its own), a loaded language by its id, and an id no
// language is known by gives none, logged.
TEST_F(TQtTranslationTest, TheActiveLanguageOfTheLanguageManagerDecides)
{
    TLanguageManager& languages = TLanguageManager::Instance();
    languages.SetBuiltInLanguageId(17418);
    ASSERT_EQ(languages.ActiveLanguage(), 17418);
    EXPECT_TRUE(TQtTranslation::ApplyActiveLanguage());
    ExpectTexts(&TQtText::Hungarian, "built-in texts");

    ASSERT_TRUE(languages.LoadLanguageFile(QString(TestPaths::DataDir) + "/Localization/German.lng"));
    ASSERT_TRUE(languages.SetActiveLanguage(1031));
    EXPECT_TRUE(TQtTranslation::ApplyActiveLanguage());
    ExpectTexts(&TQtText::German, "German");

    QTemporaryDir folder;
    QFile file(folder.filePath("Unknown.lng"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QString("[Language]\nId=%1\nName=Unknown\n[Constants]\nSMsgHello=x\n").arg(UnknownId).toUtf8());
    file.close();
    ASSERT_TRUE(languages.LoadLanguageFile(file.fileName()));
    ASSERT_TRUE(languages.SetActiveLanguage(UnknownId));
    const TPlatformLogCapture log;
    EXPECT_FALSE(TQtTranslation::ApplyActiveLanguage());
    ExpectTexts(&TQtText::English, "unknown language");
    ASSERT_EQ(TPlatformLogCapture::Lines().size(), 1u);
    EXPECT_TRUE(TPlatformLogCapture::Lines()[0].text.contains(QString::number(UnknownId)));
}
