#include "tools/registry/TfrmMaintenanceWizard.h"

#include "Common/TApplicationManager.h"
#include "platform/TLanguageManager.h"
#include "support/EnvGuard.h"
#include "support/LanguageChecks.h"
#include "support/QtPrinters.h"
#include "support/TempFolders.h"
#include "support/TestPaths.h"
#include "tools/registry/MaintenanceTexts.h"

#include <QAbstractButton>
#include <QLabel>
#include <QSet>

#include <memory>

#include <gtest/gtest.h>

namespace
{
constexpr int English = 1033;
constexpr int Hungarian = 1038;

// Texts that both languages write alike (not names or numbers).
const QSet<QString> SameInBoth = {
    "ServerType5CEBAF651F", // the cloud service's name
    "ColumnPort",
};

QString LanguageFile(const char* language)
{
    return QString(TestPaths::ResourcesDir) + "/Localization/Mobrix." + language + ".lng";
}

// The wizard as the program opens it, in the language of its ".common" file.
struct TWizardRun
{
    explicit TWizardRun(int language)
    {
        MaintenanceTexts::Register();
        EXPECT_TRUE(WriteTextFile(manager.CommonSettingsFileName(".common"),
                                  QString("[UI]\nLanguage=%1\n").arg(language).toUtf8()));
        window = std::make_unique<TfrmMaintenanceWizard>(manager);
    }

    const TTempFolders folders;
    const TEnvGuard programDir{"KANDROS_PROGRAM_DIR", TestPaths::ResourcesDir};
    const TApplicationManager manager{"VORN", "Mobrix", "2.1.0.153",
                                      TApplicationManagerOptions::MaintenanceTool(nullptr)};
    std::unique_ptr<TfrmMaintenanceWizard> window;
};
} // namespace

// Every text the registry tool registers has its Hungarian and its English in the shipped language
// files: the Hungarian file replaces the built-in placeholders ("ExportData", "Backup",
// "Information") with Hungarian words, the two differ unless a text is a name, and each file holds
// each constant once and none that the tool does not have.
TEST(TMobrixLanguages, EveryTextHasItsHungarianAndItsEnglish)
{
    const TWizardRun run(Hungarian);
    TLanguageManager& languages = TLanguageManager::Instance();
    const QHash<QString, QString> english = languages.LanguageTexts(English);
    const QHash<QString, QString> hungarian = languages.LanguageTexts(Hungarian);
    ASSERT_FALSE(english.isEmpty());
    ASSERT_FALSE(hungarian.isEmpty());

    QStringList problems;
    QSet<QString> registered;
    for (const QString& name : languages.BuiltInNames())
    {
        registered.insert(name.toLower());
        const auto englishText = english.constFind(name.toLower());
        const auto hungarianText = hungarian.constFind(name.toLower());
        if (englishText == english.constEnd())
            problems << name + ": no English text";
        if (hungarianText == hungarian.constEnd())
            problems << name + ": no Hungarian text";
        if (englishText == english.constEnd() || hungarianText == hungarian.constEnd())
            continue;
        problems += LanguageChecks::TranslationProblems(name, *hungarianText, *englishText, SameInBoth, true);
        problems += LanguageChecks::BlankAtAnEnd(name, {languages.BuiltInText(name), *hungarianText, *englishText});
        if (LanguageChecks::LooksLikeIdentifier(*hungarianText) && !LanguageChecks::IsNameOrNumber(*hungarianText))
            problems << name + ": the Hungarian text reads like an identifier: \"" + *hungarianText + "\"";
    }
    for (const char* language : {"English", "Magyar"})
    {
        const QStringList keys = LanguageChecks::ConstantKeys(LanguageFile(language));
        for (const QString& key : keys)
            if (!registered.contains(key.toLower()))
                problems << key + ": in Mobrix." + language + ".lng, but the tool has no such text";
        for (const QString& key : LanguageChecks::RepeatedKeys(keys))
            problems << key + ": more than once in Mobrix." + language + ".lng";
    }
    EXPECT_TRUE(problems.isEmpty()) << problems.size() << " problems:\n" << problems.join('\n').toStdString();
}

// The first page reads in the language chosen: the question and the five operations, none an
// identifier, and the Hungarian menu differs from the English one item by item.
TEST(TMobrixLanguages, TheMenuReadsInTheLanguageChosen)
{
    QStringList menus[2];
    for (const int language : {Hungarian, English})
    {
        SCOPED_TRACE(language);
        const TWizardRun run(language);
        QStringList& menu = menus[language == English ? 1 : 0];
        for (int item = 0; item < 5; ++item)
        {
            auto* radio = run.window->findChild<QAbstractButton*>(QString("rgMainMenuItem%1").arg(item));
            ASSERT_NE(radio, nullptr);
            menu << radio->text();
            EXPECT_FALSE(LanguageChecks::LooksLikeIdentifier(radio->text())) << radio->text().toStdString();
            EXPECT_EQ(LanguageChecks::HasHungarianLetters(radio->text()), language == Hungarian)
                << radio->text().toStdString();
        }
    }
    for (int item = 0; item < 5; ++item)
        EXPECT_NE(menus[0][item], menus[1][item]) << menus[0][item].toStdString();
}
