// The main window speaks the user's language: every action, navigation item, group, layout item,
// check box, button and tip shows its caption in the built-in language (the Hungarian
// text of each) and an English one with the shipped English.lng, whether the language is
// chosen at start-up or switched with Ctrl+0; no text of the window is an identifier.

#include "MainWindowLookup.h"
#include "MainWindowTestSupport.h"
#include "platform/TLanguageManager.h"
#include "support/QtOwnTexts.h"
#include "support/QtPrinters.h"
#include "support/TestPaths.h"
#include "ui/frame/TMainCaptions.h"
#include "ui/frame/TMainLanguage.h"
#include "ui/frame/TMainScreentips.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QStackedWidget>
#include <QTableView>
#include <QToolBar>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace
{
constexpr int EnglishId = 1033;

struct TCaption
{
    const char* Object;
    const char* Text;
};

// Every action of the window and the text it shows in the built-in language before a module is
// connected (the arm and output actions show the captions their rules give with no status).
const TCaption ActionCaptions[] = {
    {"actConnectionParameters", "Kapcsolódási mód"},
    {"actModuleManager", "Modul nyilvántartás"},
    {"actServers", "Szerverek/Szolgáltatások"},
    {"actGeneralSettings", "Általános"},
    {"actAppids", "Mobileszközök"},
    {"actChannels", "Értesítési csatornák"},
    {"actShemas", "Értesítési sablonok"},
    {"actInputs", "Bemenetek"},
    {"actInEvents", "Bemeneti események"},
    {"actServiceEvents", "Szerviz események"},
    {"actUevCfg", "SMS parancsok"},
    {"actIpCam", "IP kamerák"},
    {"actVoiceCaptions", "Hangok"},
    {"actAdminPermissions", "Védett beállítások"},
    {"actAdvancedOptions", "Advanced beállítások"},
    {"actModuleStatus", "Státusz"},
    {"actEvents", "Események"},
    {"actDebugLog", "Rendszeresemény-napló"},
    {"actSettings", "Beállítások"},
    {"actAbout", "Névjegy"},
    {"actSetConnectionModeUSB", "USB"},
    {"actSetConnectionModeYux", "YUX"},
    {"actSetConnectionModeVornmon", "Vornmon"},
    {"actSetConnectionModeVornApi", "V.O.R.N. API"},
    {"actSetConnectionModeUDP", "Direkt IP"},
    {"actConnect", "Kapcsolódás"},
    {"actDisconnect", "Bontás"},
    {"actWrite", "Írás"},
    {"actRead", "Olvasás"},
    {"actFollowEvents", "Események követése"},
    {"actStopFollowEvents", "Követés leállítása"},
    {"actAppend", "Új"},
    {"actModify", "Módosítás"},
    {"actDelete", "Törlés"},
    {"actClone", "Klónozás"},
    {"actResetLayout", "Nézet visszaállítása"},
    {"actChangeAdminPassword", "Admin jelszó csere"},
    {"actChangeSuperAdminPassword", "Szuper admin jelszó csere"},
    {"actFirmwareUpload", "Firmware frissítés"},
    {"actEventStatus", "Események lekérdezése"},
    {"actGetStatus", "Státusz lekérdezése"},
    {"actExport", "Exportálás"},
    {"actImport", "Importálás"},
    {"actGenerateQrCode", "QR-kód"},
    {"actArm", "Élesítés"},
    {"actManualCancelAlarms", "Riasztások kézi leállítása"},
    {"actTestMessage", "Tesztjelentés"},
    {"actOutputManualControl1", "Kimenet 1 aktiválás"},
    {"actOutputManualControl2", "Kimenet 2 aktiválás"},
    {"actScanAPs", "Keresés"},
    {"actRefreshVisibleAPList", "Frissítés"},
    {"actRestartModule", "Újraindítás"},
    {"actTimeSync", "Óra szinkronizáció"},
    {"actConfigurator", "Konfigurátor"},
    {"actVoiceUpload", "Hangfeltöltés"},
    {"actFactoryReset", "Gyári beállítások visszaállítása"},
    {"actLoadFromFile", "Importálás"},
    {"actDeleteVoice", "Hang törlése"},
    {"actDataTrafficCalculator", "Adatmennyiség kalkulátor"},
    {"actScanGsmOperators", "Operátorok keresése"},
    {"actRefresh", "Frissítés"},
    {"actDirectConnect", "Go Baby, go!"},
    {"actCreateModuleShortcut", "Desktop direct link"},
    {"actSaveToFile", "Mentés fájlba"},
    {"actATLog", "AT log"},
    {"actGetQorNextModules", "Modullista"},
    {"actConfiguratorHelp", "Súgó"},
    {"actConnectionModesTip", "?"},
    {"bbQuarl4_K4", "Quarl4 K4"},
    {"bbQuarl4_K4_Pro", "Quarl4 K4 Pro"},
    {"bbQuarl4_K6", "Quarl4 K6"},
    {"bbQuarl4_K6_Pro", "Quarl4 K6 Pro"},
    {"bbQuarl4_K4_WiFi", "Quarl4 K4 WiFi"},
    {"bbQuarl4_K4_WiFi_PRO", "Quarl4 K4 WiFi Pro"},
    {"bbQuarl4_K6_WiFi", "Quarl4 K6 WiFi"},
    {"bbQuarl4_K6_WiFi_PRO", "Quarl4 K6 WiFi Pro"},
    {"bbSetFollowCountTo10", "Utolsó 10"},
    {"bbSetFollowCountTo20", "Utolsó 20"},
    {"bbSetFollowCountToAll", "Mind"},
    {"actColumnAutoWidth", "Automatikus oszlopszélesség"},
    {"actApplyBestFit", "Optimális oszlopszélesség"},
    {"actColumnChooser", "Oszlopválasztó"},
};

// Texts that are names, the same in every language.
const QSet<QString> Names = {"USB",
                             "YUX",
                             "Vornmon",
                             "V.O.R.N. API",
                             "Go Baby, go!",
                             "Desktop direct link",
                             "AT log",
                             "?",
                             "Quarl4 K4",
                             "Quarl4 K4 Pro",
                             "Quarl4 K6",
                             "Quarl4 K6 Pro",
                             "Quarl4 K4 WiFi",
                             "Quarl4 K4 WiFi Pro",
                             "Quarl4 K6 WiFi",
                             "Quarl4 K6 WiFi Pro",
                             "Monitoring",
                             "Kandros"};

// Controls where the window puts its fixed captions, with the text.
const TCaption PartCaptions[] = {
    {"lgConnectionParameters", "Internetes kapcsolódás paraméterei"},
    {"ligtvKandrosEvents", "Részletek"},
    {"licbStorePassword", "Jelszó megjegyzése modul mentésekor"},
    {"lidbcbProtectICCL", "ICCID zárolás és feloldás"},
    {"lidbcbProtectUC", "Ügyfél azonosító módosítása"},
    {"lidbcbProtectSIAID", "SIA ügyfélazonosító módosítása"},
    {"lidbcbProtectSID", "Csoportkód módosítása"},
    {"lidbcbProtectDID", "Eszközazonosító módosítása"},
    {"lidbcbProtectIPC", "Távfelügyeleti szerverek beállítása"},
    {"lidbcbProtectPIN1", "SIM PIN módosítás"},
    {"lidbcbProtectAPN1", "APN módosítása"},
    {"lgUiSettingsCaption", "Felület"},
    {"lgCompanyInformation", "Cég információ"},
    {"lgProduct", "Termék"},
    {"lgAppData", "Adatkönyvtár"},
    {"lgOpenSourceLicences", "Nyílt forráskódú licencek"},
    {"limeAdminPassword", "Admin jelszó"},
    {"lidbmeYuxGroupIdentifier", "Csoportkód"},
    {"lidbmeVornApiIdentifier", "Modul azonosító"},
    {"lidbmeUdpModuleIp", "IP-cím"},
};

const QRegularExpression HungarianLetters("[áéíóöőúüűÁÉÍÓÖŐÚÜŰ]");

// An identifier shown as a text: no blank and a lower-case letter followed by a capital
// ("GetStatus", "UevCfg"), or capitals and digits joined by "_" or "." ("ITEM.KEY", "RECORD_INDEX").
bool LooksLikeIdentifier(const QString& text)
{
    static const QRegularExpression camel("[a-z][A-Z]");
    static const QRegularExpression joined("^[A-Z0-9]+([._][A-Z0-9]+)+$");
    const QString trimmed = text.trimmed();
    return !trimmed.contains(' ') && (camel.match(trimmed).hasMatch() || joined.match(trimmed).hasMatch());
}

// The text a control shows, or its tip ("" when it shows none).
struct TShownText
{
    QString Where;
    QString Text;
};

// Every text the window itself shows: actions (text and tip), navigation items, group titles,
// labels, buttons and check boxes, tips; the dialogs it owns, the grids' columns and the editors'
// contents (data) are not its captions.
QList<TShownText> ShownTexts(TfrmMain& window)
{
    QList<TShownText> texts;
    const auto add = [&texts](const QObject* object, const QString& what, const QString& text) {
        if (!text.trimmed().isEmpty())
            texts.append({object->objectName() + " " + what, text});
    };
    std::function<void(QObject*)> walk = [&](QObject* parent) {
        for (QObject* child : parent->children())
        {
            if (qobject_cast<QDialog*>(child) || qobject_cast<QAbstractItemView*>(child))
                continue;
            if (auto* action = qobject_cast<QAction*>(child))
            {
                add(action, "text", action->text());
                add(action, "tip", action->toolTip());
            }
            else if (auto* group = qobject_cast<QGroupBox*>(child))
                add(group, "title", group->title());
            else if (auto* label = qobject_cast<QLabel*>(child))
                add(label, "label", label->text());
            else if (auto* button = qobject_cast<QAbstractButton*>(child))
                add(button, "button", button->text());
            if (auto* widget = qobject_cast<QWidget*>(child))
            {
                add(widget, "tip", widget->toolTip());
                add(widget, "accessible name", widget->accessibleName());
            }
            walk(child);
        }
    };
    walk(&window);
    QTreeWidget* navigation = window.Navigation();
    for (int group = 0; group < navigation->topLevelItemCount(); ++group)
    {
        QTreeWidgetItem* item = navigation->topLevelItem(group);
        texts.append({item->data(0, Qt::UserRole).toString(), item->text(0)});
        for (int child = 0; child < item->childCount(); ++child)
            texts.append({item->child(child)->data(0, Qt::UserRole).toString(), item->child(child)->text(0)});
    }
    return texts;
}

// The text a layout item, group or button of the window shows as its caption.
QString CaptionOf(TfrmMain& window, const QString& name)
{
    QObject* object = window.findChild<QObject*>(name);
    if (auto* group = qobject_cast<QGroupBox*>(object))
        return group->title();
    if (auto* button = qobject_cast<QAbstractButton*>(object))
        return button->text();
    if (auto* item = qobject_cast<QWidget*>(object))
    {
        if (auto* check = item->findChild<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly))
            return check->text();
        if (auto* label = item->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
            return label->text();
    }
    return "(no such control)";
}

// The main window of a PRO modem module (every page and action there), with the shipped English
// language file loaded beside the built-in texts.
class TMainCaptionsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(TLanguageManager::Instance().LoadLanguageFile(
            QString(TestPaths::ResourcesDir) + "/Localization/English.lng", &error))
            << error.toStdString();
        m_Parts = std::make_unique<TMainWindowParts>(4);
        m_Parts->Main().SetSetting("IS_WIFI_VERSION", false);
        m_Parts->Main().SetSetting("IS_PRO_VERSION", true);
    }
    void TearDown() override
    {
        m_Parts.reset();
        TLanguageManager::Instance().SetActiveLanguage(TLanguageManager::BuiltInLanguageId);
    }

    // The language the user chose ([UI] Language) is the one the window starts in.
    void StartIn(int language)
    {
        ASSERT_TRUE(m_Parts->Main().mdLanguages.Locate("LOCALE_ID", language));
        m_Parts->MakeWindow();
        m_Parts->Window().Modes().SetActionsVisibilities();
    }

    // Ctrl+0 with language switching on: the next language of the list, until it is this one.
    void SwitchTo(int language)
    {
        m_Parts->Main().SetSetting("MULTILANGUAGE", true);
        TMemData& languages = m_Parts->Main().mdLanguages;
        for (int press = 0; press < languages.RecordCount(); ++press)
        {
            if (languages.FieldByName("LOCALE_ID").AsInteger() == language &&
                TLanguageManager::Instance().ActiveLanguage() == language)
                return;
            Window().Language().FormShortCut();
        }
        FAIL() << "language " << language << " not reached";
    }

    TfrmMain& Window() { return m_Parts->Window(); }

    // The window's named actions (Qt's own, such as a dock's toggle, have no name).
    QList<QAction*> Actions()
    {
        QList<QAction*> actions;
        for (QAction* action : Window().findChildren<QAction*>())
        {
            bool dialogs = false;
            for (QObject* up = action->parent(); up && up != &Window(); up = up->parent())
                dialogs = dialogs || qobject_cast<QDialog*>(up);
            if (!dialogs && !action->objectName().isEmpty())
                actions << action;
        }
        return actions;
    }

    std::unique_ptr<TMainWindowParts> m_Parts;
};

std::map<QString, QString> BuiltInActionCaptions()
{
    std::map<QString, QString> captions;
    for (const TCaption& c : ActionCaptions)
        captions[c.Object] = QString::fromUtf8(c.Text);
    return captions;
}
} // namespace

// Each action shows its caption, and so does its navigation item and page; none shows its name.
TEST_F(TMainCaptionsTest, EveryActionShowsItsCaptionInTheBuiltInLanguage)
{
    StartIn(TLanguageManager::BuiltInLanguageId);
    const auto expected = BuiltInActionCaptions();
    QStringList seen;
    for (QAction* action : Actions())
    {
        const QString name = action->objectName();
        SCOPED_TRACE(name.toStdString());
        seen << name;
        const auto caption = expected.find(name);
        ASSERT_NE(caption, expected.end()) << "an action of the window without its caption in the table";
        EXPECT_EQ(action->text(), caption->second);
        EXPECT_FALSE(LooksLikeIdentifier(action->text())) << action->text().toStdString();
        if (name.startsWith("act") && !Names.contains(caption->second))
        {
            EXPECT_NE(action->text().remove(' ').toLower(), name.mid(3).toLower()) << "the name shown";
        }
    }
    EXPECT_EQ(seen.size(), static_cast<qsizetype>(expected.size())) << seen.join(',').toStdString();

    QTreeWidget* navigation = Window().Navigation();
    const QStringList groups = {"Kapcsolat", "Modul", "Monitoring", "Kandros"};
    ASSERT_EQ(navigation->topLevelItemCount(), groups.size());
    int items = 0;
    for (int group = 0; group < navigation->topLevelItemCount(); ++group)
    {
        EXPECT_EQ(navigation->topLevelItem(group)->text(0), groups[group]);
        for (int child = 0; child < navigation->topLevelItem(group)->childCount(); ++child, ++items)
        {
            QTreeWidgetItem* item = navigation->topLevelItem(group)->child(child);
            const QString name = item->data(0, Qt::UserRole).toString().mid(3);
            EXPECT_EQ(item->text(0), expected.at("act" + name)) << name.toStdString();
            QWidget* page = Window().Page(PageIdOf("ts" + name));
            ASSERT_NE(page, nullptr) << name.toStdString();
            EXPECT_EQ(page->accessibleName(), expected.at("act" + name)) << name.toStdString();
        }
    }
    EXPECT_EQ(items, 20);
}

// The fixed captions sit where the window puts them; the program's events are the
// connection page's details.
TEST_F(TMainCaptionsTest, PartCaptionsSitOnTheirControls)
{
    StartIn(TLanguageManager::BuiltInLanguageId);
    for (const TCaption& c : PartCaptions)
        EXPECT_EQ(CaptionOf(Window(), c.Object), QString::fromUtf8(c.Text)) << c.Object;
    QWidget* details = Window().findChild<QWidget*>("ligtvKandrosEvents");
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(GridNamed(Window(), "gtvKandrosEvents")->parentWidget(), details);
    EXPECT_TRUE(Window().Page(TPageId::ConnectionParameters)->isAncestorOf(details));
    EXPECT_EQ(Window().findChild<QWidget*>("cxButton1")->toolTip(), "Kapcsolódási mód");
}

// Every group of every page is named by its title as written, without a blank at either end, in
// both languages: a screen reader reads the name as it stands and a search by it finds the group.
TEST_F(TMainCaptionsTest, GroupTitlesHaveNoBlankAtTheirEnds)
{
    StartIn(TLanguageManager::BuiltInLanguageId);
    VisitEveryPage(Window());
    for (const int language : {EnglishId, TLanguageManager::BuiltInLanguageId})
    {
        SwitchTo(language);
        int titled = 0;
        for (QGroupBox* group : Window().findChildren<QGroupBox*>())
        {
            if (group->title().isEmpty() || qobject_cast<QDialog*>(group->window()))
                continue;
            ++titled;
            EXPECT_EQ(group->title(), group->title().trimmed()) << language << " " << group->objectName().toStdString();
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(group);
            ASSERT_NE(accessible, nullptr);
            const QString name = accessible->text(QAccessible::Name);
            EXPECT_EQ(name, name.trimmed()) << language << " " << group->objectName().toStdString();
        }
        EXPECT_GT(titled, 20) << language;
    }
}

// The connection modes' help names each mode's button by the caption the button shows, in the
// bar's order, in both languages, and no button the bar does not have.
TEST_F(TMainCaptionsTest, ConnectionModesHelpNamesEachButtonByItsCaption)
{
    StartIn(TLanguageManager::BuiltInLanguageId);
    static const QRegularExpression quoted("\"([^\"]+)\"");
    for (const int language : {TLanguageManager::BuiltInLanguageId, EnglishId})
    {
        SwitchTo(language);
        QStringList captions;
        for (QAction* mode : Window().ActionTable().ConnectionModes())
            captions << mode->text();
        ASSERT_EQ(captions.size(), 5) << language;
        QStringList named;
        for (auto match = quoted.globalMatch(MainScreentips::Text("actConnectionModesTip")); match.hasNext();)
            named << match.next().captured(1);
        EXPECT_EQ(named, captions) << language;
    }
}

// With English chosen, the window starts in English: no text of its own is Hungarian, none is an
// identifier, and every action shows an English caption of its own.
TEST_F(TMainCaptionsTest, EnglishChosenAtStartUpShowsEveryCaptionInEnglish)
{
    StartIn(EnglishId);
    ASSERT_EQ(TLanguageManager::Instance().ActiveLanguage(), EnglishId);
    const auto hungarian = BuiltInActionCaptions();
    for (QAction* action : Actions())
    {
        const QString name = action->objectName();
        SCOPED_TRACE(name.toStdString());
        const QString text = action->text();
        EXPECT_FALSE(text.trimmed().isEmpty());
        if (!Names.contains(hungarian.at(name)))
        {
            EXPECT_NE(text, hungarian.at(name)) << "not translated";
        }
    }
    for (const TShownText& shown : ShownTexts(Window()))
    {
        EXPECT_FALSE(shown.Text.contains(HungarianLetters))
            << shown.Where.toStdString() << ": " << shown.Text.toStdString();
        EXPECT_FALSE(LooksLikeIdentifier(shown.Text)) << shown.Where.toStdString() << ": " << shown.Text.toStdString();
    }
    EXPECT_FALSE(MainScreentips::Text("actConnectionModesTip").contains(HungarianLetters));
    EXPECT_EQ(CaptionOf(Window(), "lidbcbProtectICCL"), "ICCID lock and unlock");
    EXPECT_EQ(ActionNamed(Window(), "actConnect")->text(), "Connect");
}

// Ctrl+0 switches every caption to English and back: nothing stays in the language left, and the
// built-in texts come back as they were.
TEST_F(TMainCaptionsTest, SwitchingTheLanguageRenewsEveryCaption)
{
    StartIn(TLanguageManager::BuiltInLanguageId);
    const QList<TShownText> builtIn = ShownTexts(Window());
    for (const TShownText& shown : builtIn)
        EXPECT_FALSE(LooksLikeIdentifier(shown.Text)) << shown.Where.toStdString() << ": " << shown.Text.toStdString();

    SwitchTo(EnglishId);
    const QList<TShownText> english = ShownTexts(Window());
    for (const TShownText& shown : english)
        EXPECT_FALSE(shown.Text.contains(HungarianLetters))
            << shown.Where.toStdString() << ": " << shown.Text.toStdString();

    SwitchTo(TLanguageManager::BuiltInLanguageId);
    const QList<TShownText> again = ShownTexts(Window());
    ASSERT_EQ(again.size(), builtIn.size());
    for (qsizetype i = 0; i < again.size(); ++i)
        EXPECT_EQ(again[i].Text, builtIn[i].Text) << again[i].Where.toStdString();
}

// Qt's own texts (a file dialog over the window, a text field's right-click menu) are Hungarian when
// the window starts in the built-in language, English after Ctrl+0 has switched to English, and
// Hungarian again after the switch back.
TEST_F(TMainCaptionsTest, QtOwnTextsFollowTheLanguageSwitch)
{
    StartIn(TLanguageManager::BuiltInLanguageId);
    auto* edit = Window().findChild<QLineEdit*>("meAdminPassword");
    ASSERT_NE(edit, nullptr);
    for (const auto& [language, hungarian] :
         {std::pair{TLanguageManager::BuiltInLanguageId, true}, std::pair{EnglishId, false},
          std::pair{TLanguageManager::BuiltInLanguageId, true}})
    {
        SCOPED_TRACE(language);
        SwitchTo(language);
        const QStringList shown = QtOwnTexts::Shown(Window(), *edit);
        EXPECT_EQ(QtOwnTexts::Missing(shown, hungarian), QStringList()) << shown.join(" | ").toStdString();
    }
}

// The caption bindings reach the controls their makers bound, not the controls that bear a name.
class TCaptionBindingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        MainCaptions::RegisterTexts();
        QString error;
        ASSERT_TRUE(TLanguageManager::Instance().LoadLanguageFile(
            QString(TestPaths::ResourcesDir) + "/Localization/English.lng", &error))
            << error.toStdString();
    }
    void TearDown() override { TLanguageManager::Instance().SetActiveLanguage(TLanguageManager::BuiltInLanguageId); }

    void ApplyIn(int language)
    {
        TLanguageManager::Instance().SetActiveLanguage(language);
        m_Bindings.Apply();
    }

    MainCaptions::TCaptionBindings m_Bindings;
    QWidget m_Root;
};

// Each kind of control shows the caption (or tip) of the definition it was bound to, in the active
// language, again after each change of language.
TEST_F(TCaptionBindingsTest, BoundControlsShowTheirTextInEachLanguage)
{
    enum class TKind
    {
        Action,
        Group,
        ToolBar,
        ItemWithCheckBox,
        ButtonTip,
    };
    struct TCase
    {
        TKind Kind;
        const char* Name;
        const char* BuiltIn;
        const char* English;
    };
    const TCase cases[] = {
        {TKind::Action, "actConnect", "Kapcsolódás", "Connect"},
        {TKind::Group, "lgProduct", "Termék", "Product"},
        {TKind::ToolBar, "barMain", "Eszköztár", "Toolbar"},
        {TKind::ItemWithCheckBox, "lidbcbProtectICCL", "ICCID zárolás és feloldás", "ICCID lock and unlock"},
        {TKind::ButtonTip, "cxButton1", "Kapcsolódási mód", "Connection mode"},
    };
    std::vector<std::function<QString()>> shown;
    for (const TCase& c : cases)
        switch (c.Kind)
        {
        case TKind::Action: {
            auto* action = m_Bindings.Bind(new QAction(&m_Root), c.Name);
            shown.push_back([action] { return action->text(); });
            break;
        }
        case TKind::Group: {
            auto* group = m_Bindings.Bind(new QGroupBox(&m_Root), c.Name);
            shown.push_back([group] { return group->title(); });
            break;
        }
        case TKind::ToolBar: {
            auto* bar = m_Bindings.Bind(new QToolBar(&m_Root), c.Name);
            shown.push_back([bar] { return bar->windowTitle(); });
            break;
        }
        case TKind::ItemWithCheckBox: {
            // A layout item: its label stays empty, its check box carries the caption.
            auto* item = m_Bindings.Bind(new QWidget(&m_Root), c.Name);
            auto* check = new QCheckBox(item);
            auto* label = new QLabel(item);
            shown.push_back([check, label] { return check->text() + label->text(); });
            break;
        }
        case TKind::ButtonTip: {
            auto* button = m_Bindings.Bind(new QPushButton(QStringLiteral("?"), &m_Root), c.Name);
            shown.push_back([button] { return button->text() == "?" ? button->toolTip() : QString(); });
            break;
        }
        }
    for (const auto& [language, english] :
         {std::pair{EnglishId, true}, std::pair{TLanguageManager::BuiltInLanguageId, false}})
    {
        ApplyIn(language);
        for (std::size_t i = 0; i < std::size(cases); ++i)
            EXPECT_EQ(shown[i](), QString::fromUtf8(english ? cases[i].English : cases[i].BuiltIn))
                << cases[i].Name << " in " << language;
    }
}

// Controls that share a name each take the caption they were bound to; a control that only bears
// a captioned name, or is bound to a name without a caption, keeps its own text.
TEST_F(TCaptionBindingsTest, BindingsNotNamesDecideWhatIsCaptioned)
{
    auto* first = m_Bindings.Bind(new QGroupBox(QStringLiteral("first"), &m_Root), "lgProduct");
    auto* second = m_Bindings.Bind(new QGroupBox(QStringLiteral("second"), &m_Root), "lgProduct");
    first->setObjectName("twin");
    second->setObjectName("twin");
    auto* named = new QGroupBox(QStringLiteral("own"), &m_Root);
    named->setObjectName("lgProduct");
    auto* uncaptioned = m_Bindings.Bind(new QGroupBox(QStringLiteral("kept"), &m_Root), "gbNoSuchCaption");

    ApplyIn(EnglishId);
    EXPECT_EQ(first->title(), "Product");
    EXPECT_EQ(second->title(), "Product");
    EXPECT_EQ(named->title(), "own");
    EXPECT_EQ(uncaptioned->title(), "kept");
}

// A control freed after it was bound is passed over; the others are still captioned.
TEST_F(TCaptionBindingsTest, AControlFreedSinceIsSkipped)
{
    auto* gone = m_Bindings.Bind(new QAction(&m_Root), "actConnect");
    auto* stays = m_Bindings.Bind(new QAction(&m_Root), "actDisconnect");
    delete gone;
    ApplyIn(TLanguageManager::BuiltInLanguageId);
    EXPECT_EQ(stays->text(), "Bontás");
}

// A page takes its navigation action's caption as title and accessible name; the navigation's group
// rows take their groups' captions.
TEST_F(TCaptionBindingsTest, PagesAndNavigationGroupsTakeTheirCaptions)
{
    auto* page = new QWidget(&m_Root);
    m_Bindings.BindPageTitle(page, "actAbout");
    auto* navigation = new QTreeWidget(&m_Root);
    auto* group = new QTreeWidgetItem(navigation, QStringList{QStringLiteral("?")});
    group->setData(0, Qt::UserRole, QStringLiteral("nbgDevice"));
    m_Bindings.BindNavigation(navigation);

    ApplyIn(TLanguageManager::BuiltInLanguageId);
    EXPECT_EQ(page->windowTitle(), "Névjegy");
    EXPECT_EQ(page->accessibleName(), "Névjegy");
    EXPECT_EQ(group->text(0), "Modul");
}
