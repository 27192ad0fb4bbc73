#include "MainWindowTestSupport.h"
#include "ProgramDialogsTestSupport.h"

#include "cloud/TQorNextClient.h"
#include "connection/jobs/Jobs.h"
#include "data/TdmVoiceCaptions.h"
#include "platform/TDBHelper.h"
#include "platform/TLanguageManager.h"
#include "support/LanguageChecks.h"
#include "support/TestPaths.h"
#include "transports/TVORNMonConnector.h"
#include "ui/frame/TFirmwareFile.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace
{
constexpr int English = 1033;

// Texts that English writes as the built-in language does (not names or numbers).
const QSet<QString> SameInEnglish = {
    // Names: the program, the cloud service and relay, a built-in cloud server, the relay program word.
    "ApplicationTitle",
    "ServerType5CEBAF651F",
    "Cloud8AB04CAEE1",
    "cmVORNMon",
    "StatusItemTID",
    "ConnectionModeVORNMon",
    // A link and date formats.
    "FFmpegLicenceLink",
    "DateFormat1",
    "DateFormat2",
    // The module's input flags carry their English names in both languages.
    "frmInputDlg.dbcbForced.Caption",
    "frmInputDlg.dbcbFollow.Caption",
    "frmInputDlg.dbcbLimited.Caption",
    // Texts whose built-in form is English already: event names and signal classes of the module.
    "EntryDelayStarted",
    "LeaveDelayStarted",
    "RssiValue0",
    "RssiValue1",
    "RssiValue2",
    "RssiValue3",
    "RssiValue4",
    // Words both languages write alike.
    "Firmware",
    "frmServerDlg.cePort.Caption",
    "VoiceCaptionId",
    "EventDlg.ccbbEmail.Caption",
    "EventDlg.ccbbPush.Caption",
    "EventDlg.lgMessages.Caption",
    // The main window: names of the modes, models, groups and commands, and the licence line, which
    // read alike in both languages.
    "actATLog.Caption",
    "actCreateModuleShortcut.Caption",
    "actDirectConnect.Caption",
    "actSetConnectionModeVornmon.Caption",
    "bbQuarl4_K4.Caption",
    "bbQuarl4_K4_Pro.Caption",
    "bbQuarl4_K4_WiFi.Caption",
    "bbQuarl4_K4_WiFi_PRO.Caption",
    "bbQuarl4_K6.Caption",
    "bbQuarl4_K6_Pro.Caption",
    "bbQuarl4_K6_WiFi.Caption",
    "bbQuarl4_K6_WiFi_PRO.Caption",
    "jllFFmpegLicence.Caption",
    "lgEmail.Caption",
    "lgInternet.Caption",
    "lgWifi.Caption",
    "lidbceIpcPort1.Caption",
    "lidbceIpcPort2.Caption",
    "lidbceIpcPort3.Caption",
    "lidbceIpcPort4.Caption",
    "lidblcVornApiService.Caption",
    "lidblcVornmonServer.Caption",
    "lidbmePort.Caption",
    "nbgKandros.Caption",
    "nbgMonitoring.Caption",
    // Grid columns: the port, a voice's index and the input flags' English names.
    "ColumnPort",
    "ColumnVoiceIndex",
    "ColumnLimited",
    "ColumnForced",
    "ColumnFollow",
};

// The lookup lists' texts (Contact ID codes, time zones) are written by tools/lookupgen, whose check
// keeps English.lng's block of them current; most of their built-in texts are English names.
bool LookupListConstant(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^(Cid|TimeZone)\\d+$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern.match(name).hasMatch();
}

// The texts of the jobs, transports and files, registered when they are first used.
void RegisterFirstUseTexts()
{
    Jobs::RegisterVoiceTexts();
    TVORNMonConnector::RegisterTexts();
    TQorNextClient::RegisterTexts();
    TDBHelper::RegisterTexts();
    TFirmwareFile::RegisterTexts();
    TdmVoiceCaptions::RegisterTexts();
}

QString EnglishFile()
{
    return QString(TestPaths::ResourcesDir) + "/Localization/English.lng";
}
} // namespace

// Every text the program registers, as start-up and first use make them (its window, every dialog,
// the texts of the jobs and transports), with the shipped English loaded beside them.
class TLanguageFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Parts.MakeWindow();
        CreateEveryDialog();
        RegisterFirstUseTexts();
        QString error;
        ASSERT_TRUE(TLanguageManager::Instance().LoadLanguageFile(EnglishFile(), &error)) << error.toStdString();
        english = TLanguageManager::Instance().LanguageTexts(English);
    }

    // What check finds in the built-in and the English text of every constant.
    QStringList EveryTextsProblems(QStringList (*check)(const QString&, const QStringList&)) const
    {
        TLanguageManager& languages = TLanguageManager::Instance();
        QStringList problems;
        for (const QString& name : languages.BuiltInNames())
            problems += check(name, {languages.BuiltInText(name), english.value(name.toLower())});
        return problems;
    }

    QHash<QString, QString> english;

private:
    TMainWindowParts m_Parts;
};

// Every text the program registers (its forms, dialogs and data modules as start-up and first use
// make them, and the texts of the jobs and transports registered when they first run) has its own
// English in the shipped English.lng, so a site that chooses English reads no Hungarian; the file
// holds each constant once and none that the program does not have.
TEST_F(TLanguageFiles, EveryTextOfTheProgramHasItsEnglish)
{
    TLanguageManager& languages = TLanguageManager::Instance();
    const QStringList names = languages.BuiltInNames();
    ASSERT_GT(names.size(), 100);

    QStringList problems;
    QSet<QString> registered;
    for (const QString& name : names)
    {
        registered.insert(name.toLower());
        if (LookupListConstant(name))
            continue;
        const auto text = english.constFind(name.toLower());
        if (text == english.constEnd())
        {
            problems << name + ": no English text (built-in: \"" + languages.BuiltInText(name) + "\")";
            continue;
        }
        problems += LanguageChecks::TranslationProblems(name, languages.BuiltInText(name), *text, SameInEnglish, true);
    }
    for (const QString& key : LanguageChecks::ConstantKeys(EnglishFile()))
        if (!registered.contains(key.toLower()) && !LookupListConstant(key))
            problems << key + ": in English.lng, but the program has no such text";
    for (const QString& key : LanguageChecks::RepeatedKeys(LanguageChecks::ConstantKeys(EnglishFile())))
        problems << key + ": more than once in English.lng";
    EXPECT_TRUE(problems.isEmpty()) << problems.size() << " problems:\n" << problems.join('\n').toStdString();
}

// No text of the program begins or ends with a blank, in either language, a group's caption neither
// (its frame spaces it).
TEST_F(TLanguageFiles, NoTextHasABlankAtAnEnd)
{
    const QStringList problems = EveryTextsProblems(&LanguageChecks::BlankAtAnEnd);
    EXPECT_TRUE(problems.isEmpty()) << problems.size() << " problems:\n" << problems.join('\n').toStdString();
}

// No text of the program has two blanks in a row, in either language.
TEST_F(TLanguageFiles, NoTextHasTwoBlanksInARow)
{
    const QStringList problems = EveryTextsProblems(&LanguageChecks::TwoBlanksInARow);
    EXPECT_TRUE(problems.isEmpty()) << problems.size() << " problems:\n" << problems.join('\n').toStdString();
}
