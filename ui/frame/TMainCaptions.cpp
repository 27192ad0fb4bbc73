/*
 * Turns the main window's texts into one table of definitions and shows them on live Qt objects.
 * Captions builds the table once from the const arrays below, from the pages' groups and fields in
 * MainFields, and from a few entries added by hand. RegisterTexts passes the table's built-in
 * texts to the language manager. TCaptionBindings pairs objects with the table's entries by object
 * name, using an index kept by DefsByObject. Apply looks up each entry's constant with LangText
 * and writes the result as a caption or a tip, chosen by the entry's target and the object's Qt
 * type.
 */
#include "ui/frame/TMainCaptions.h"

#include "platform/TLanguageManager.h"
#include "ui/frame/TMainFields.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QToolBar>
#include <QTreeWidget>

namespace MainCaptions
{
namespace
{
// An object name and its built-in text, both as C strings. The text is UTF-8 and is turned into a
// QString with fromUtf8 when the table is built.
struct TText
{
    const char* Object;
    const char* BuiltIn;
};

// The navigation groups.
const TText NavigationGroups[] = {
    {"nbgConnection", "Kapcsolat"},
    {"nbgDevice", "Modul"},
    {"nbgMonitoring", "Monitoring"},
    {"nbgKandros", "Kandros"},
};

// Every action of the window: the navigation (the pages' captions), the connection modes, the main
// toolbar, the configurator's menu and help, the follow menu and the connection page's tip.
const TText Actions[] = {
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
    {"actOutputManualControl1", "Kimenet 1 vezérlés"},
    {"actOutputManualControl2", "Kimenet 2 vezérlés"},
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
};

// The configurator's entries: each one's tip is its caption.
const char* const ConfiguratorEntries[] = {
    "bbQuarl4_K4",      "bbQuarl4_K4_Pro",      "bbQuarl4_K6",      "bbQuarl4_K6_Pro",
    "bbQuarl4_K4_WiFi", "bbQuarl4_K4_WiFi_PRO", "bbQuarl4_K6_WiFi", "bbQuarl4_K6_WiFi_PRO",
};

// The other controls the window makes itself (the pages' fields come from MainFields).
const TText Controls[] = {
    {"barMain", "Eszköztár"},
    {"ligtvKandrosEvents", "Részletek"},
    {"btnDeleteAppid1", "Törlés"},
    {"btnDeleteAppid2", "Törlés"},
    {"btnDeleteAppid3", "Törlés"},
    {"btnDeleteAppid4", "Törlés"},
    {"lgUiSettingsCaption", "Felület"},
    {"lidbcbbSkinName", "Megjelenés"},
    {"lidbmeServer", "Szerver"},
    {"lidbmePort", "Port"},
    {"lgCompanyInformation", "Cég információ"},
    {"lgProduct", "Termék"},
    {"lgAppData", "Adatkönyvtár"},
    {"lgOpenSourceLicences", "Nyílt forráskódú licencek"},
};

// The connection modes' tip: its header (the tip of its action and button) and its lines.
const char* const ConnectionModesTipHeader = "Kapcsolódási mód";
// Each mode's button is named by its caption (the actions' captions above).
const char* const ConnectionModesTipLines[] = {
    "Válassza az \"USB\" gombot ha a modul a számítógéphez van csatlakoztatva USB kábelen keresztül.",
    "Válassza a \"YUX\" gombot, ha a modul az alábbi szerverek/vevőegységek közül bármelyikre YUX "
    "protokollon keresztül csatlakozik:",
    "- QOR.Next (centrál) szerver;",
    "- VORNMon vevőegység;",
    "- YUX-QOR szerver;",
    "- YUX BASE vagy YUX PRO szerver.",
    "Válassza a \"Vornmon\" gombot, ha a modul az alábbi szerverek/vevőegységek közül bármelyikre "
    "VORNMon protokollon keresztül csatlakozik:",
    "- QOR.Next (centrál) szerver;",
    "- VORNMon vevőegység.",
    "Válassza a \"V.O.R.N. API\" gombot, ha a modul a felhőre csatlakozik.",
    "Válassza a \"Direkt IP\" gombot, ha a modult közvetlenül, az IP-címén éri el.",
    "Amennyiben a modul több csatornán is csatlakoztatva van, úgy a fentiek közül választhatja bármelyik "
    "lehetőséget, amelyiken a modul elérhető.",
};

// An English built-in text stored under the caption constant of jllFFmpegLicence, in an entry with
// no object. No binding applies it, so it is only registered.
const char* const FFmpegLicenceCaption = "This software uses libraries from the FFmpeg project under the LGPLv2.1";

// A tip's constant is the object name with ".Hint" appended, e.g. "actConnectionModesTip" gives
// "actConnectionModesTip.Hint".
QString TipConstant(const QString& object)
{
    return object + ".Hint";
}

// A caption entry whose constant follows the object's name: Shown("actRead", text) yields target
// Caption and constant "actRead.Caption", with text as its built-in value.
TCaptionDef Shown(const QString& object, const QString& builtIn)
{
    return {object, TTarget::Caption, CaptionConstant(object), builtIn};
}

// Returns true at the first letter found. An empty text, or one made only of digits and
// punctuation such as "1.", gives false; such items get no entry, so Apply leaves their text as it
// is.
bool HasLetter(const QString& text)
{
    for (const QChar c : text)
        if (c.isLetter())
            return true;
    return false;
}

// Builds the table in a fixed order. DefsByObject keeps that order for each object, so an object
// named by several entries has them applied in this order. Entries with a null BuiltIn carry no
// text of their own, and RegisterTexts skips them.
QList<TCaptionDef> DeclareCaptions()
{
    QList<TCaptionDef> captions;
    for (const TText& text : NavigationGroups)
        captions.append(Shown(text.Object, QString::fromUtf8(text.BuiltIn)));
    for (const TText& text : Actions)
        captions.append(Shown(text.Object, QString::fromUtf8(text.BuiltIn)));
    for (const char* entry : ConfiguratorEntries)
        captions.append({entry, TTarget::Tip, CaptionConstant(entry), QString()});
    for (const TText& text : Controls)
        captions.append(Shown(text.Object, QString::fromUtf8(text.BuiltIn)));
    // The pages' groups and layout items (numbers, such as the SMS rows' "1.", are no text).
    for (const MainFields::TGroupDef& group : MainFields::Groups())
        if (HasLetter(group.Caption))
            captions.append(Shown(group.Name, group.Caption));
    // Fields are named by field.Item(), so the caption lands on the layout item, and ShowCaption
    // passes it on to that item's check box or label.
    for (const MainFields::TFieldDef& field : MainFields::Fields())
        if (HasLetter(field.Caption))
            captions.append(Shown(field.Item(), field.Caption));
    // This constant does not follow the object-plus-".Caption" rule, and its null BuiltIn keeps
    // RegisterTexts from registering it here. The same holds for the three grid-menu entries
    // below.
    captions.append({"lblUserCodeForCidRequired", TTarget::Caption, "UserCodeForCidRequired", QString()});
    // The grids' menu, which every form of the program has.
    captions.append({"actColumnAutoWidth", TTarget::Caption, "ColumnAutoWidth", QString()});
    captions.append({"actApplyBestFit", TTarget::Caption, "ApplyBestFit", QString()});
    captions.append({"actColumnChooser", TTarget::Caption, "ColumnChooser", QString()});

    // The action and the button cxButton1 share one tip constant. Only the action's entry carries
    // the header as built-in text, so the constant is registered once.
    const QString tip = TipConstant("actConnectionModesTip");
    QStringList lines;
    for (const char* line : ConnectionModesTipLines)
        lines << QString::fromUtf8(line);
    captions.append({"actConnectionModesTip", TTarget::Tip, tip, QString::fromUtf8(ConnectionModesTipHeader)});
    captions.append({"cxButton1", TTarget::Tip, tip, QString()});
    // An empty Object keeps DefsByObject from indexing this entry, so no binding shows the
    // description. Its built-in text is the tip's lines joined with newlines, and it is only
    // registered.
    captions.append({QString(), TTarget::Caption, "actConnectionModesTip.Description", lines.join('\n')});
    captions.append({QString(), TTarget::Caption, CaptionConstant("jllFFmpegLicence"), FFmpegLicenceCaption});
    return captions;
}

// The definitions of each named object, in the table's order.
const QHash<QString, QList<const TCaptionDef*>>& DefsByObject()
{
    // Built once, on first use, from the static table that Captions keeps for the rest of the run,
    // so the stored pointers into it stay valid. Entries with an empty Object are left out, and
    // each name's list keeps the table's order.
    static const QHash<QString, QList<const TCaptionDef*>> defs = [] {
        QHash<QString, QList<const TCaptionDef*>> byObject;
        for (const TCaptionDef& def : Captions())
            if (!def.Object.isEmpty())
                byObject[def.Object].append(&def);
        return byObject;
    }();
    return defs;
}

// The control of a layout item that shows the item's caption: its check box, else its label.
QWidget* ItemCaption(const QObject* item)
{
    QLabel* label = nullptr;
    for (QObject* child : item->children())
        if (auto* check = qobject_cast<QCheckBox*>(child))
            return check;
        else if (auto* found = qobject_cast<QLabel*>(child); found && !label)
            label = found;
    return label;
}

// Chooses the setter by the object's Qt type, trying the action first. An object that matches none
// is taken as a layout item, and its caption child gets the text. The recursion stops after one
// level because that child is a check box or a label. Objects with no such child keep their text.
void ShowCaption(QObject* object, const QString& text)
{
    if (auto* action = qobject_cast<QAction*>(object))
        action->setText(text);
    else if (auto* group = qobject_cast<QGroupBox*>(object))
        group->setTitle(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(object))
        button->setText(text);
    else if (auto* label = qobject_cast<QLabel*>(object))
        label->setText(text);
    else if (auto* bar = qobject_cast<QToolBar*>(object))
        bar->setWindowTitle(text);
    else if (QWidget* caption = ItemCaption(object))
        // A layout item whose control is a check box: the box carries the caption.
        ShowCaption(caption, text);
}

// An action gets the text both as its tooltip and as its status-bar tip. Any other widget gets it
// only as a tooltip, and an object that is neither is left unchanged.
void ShowTip(QObject* object, const QString& text)
{
    if (auto* action = qobject_cast<QAction*>(object))
    {
        action->setToolTip(text);
        action->setStatusTip(text);
    }
    else if (auto* widget = qobject_cast<QWidget*>(object))
        widget->setToolTip(text);
}
} // namespace

// DeclareCaptions builds the table on the first call, and it is shared afterwards. The references
// and pointers handed out all point into this one static list.
const QList<TCaptionDef>& Captions()
{
    static const QList<TCaptionDef> captions = DeclareCaptions();
    return captions;
}

// Registers the constant of every entry whose BuiltIn is not null. The test is isNull rather than
// isEmpty, so an empty but non-null text would still be registered.
void RegisterTexts()
{
    TLanguageManager& languages = TLanguageManager::Instance();
    for (const TCaptionDef& def : Captions())
        if (!def.BuiltIn.isNull())
            languages.RegisterConstant(def.Constant, def.BuiltIn);
}

QString CaptionConstant(const QString& object)
{
    return object + ".Caption";
}

// Returns the caption of an object in the active language: e.g. Caption("nbgDevice") asks LangText
// for "nbgDevice.Caption".
QString Caption(const QString& object)
{
    return LangText(CaptionConstant(object));
}

// A null object binds nothing. A name missing from the index gives an empty list through value(),
// so it binds nothing either. Binding the same object again appends its entries again, and Apply
// then sets them twice.
void TCaptionBindings::BindObject(QObject* object, const QString& name)
{
    if (!object)
        return;
    for (const TCaptionDef* def : DefsByObject().value(name))
        m_Bindings.append({object, def});
}

// A null page or an empty action name is ignored. The action's caption is looked up only when
// Apply runs, so a language change also reaches the title.
void TCaptionBindings::BindPageTitle(QWidget* page, const QString& action)
{
    if (page && !action.isEmpty())
        m_PageTitles.append({page, action});
}

// Held through a QPointer, so Apply skips the tree once it has been destroyed.
void TCaptionBindings::BindNavigation(QTreeWidget* navigation)
{
    m_Navigation = navigation;
}

// Applies every binding and page title, then the navigation's group rows. Column 0 of each
// top-level row holds, under Qt::UserRole, the name of a group, e.g. "nbgConnection", whose
// caption constant "nbgConnection.Caption" gives the row's text. Child rows are not touched.
void TCaptionBindings::Apply() const
{
    ApplyWithin(nullptr);
    if (m_Navigation)
        for (int i = 0; i < m_Navigation->topLevelItemCount(); ++i)
        {
            QTreeWidgetItem* group = m_Navigation->topLevelItem(i);
            group->setText(0, Caption(group->data(0, Qt::UserRole).toString()));
        }
}

// A null root does nothing here, unlike ApplyWithin(nullptr), which would apply everything. This
// overload does not refresh the navigation tree.
void TCaptionBindings::Apply(const QObject* root) const
{
    if (root)
        ApplyWithin(root);
}

void TCaptionBindings::ApplyWithin(const QObject* root) const
{
    // True when root is the object itself or one of its ancestors along the parent chain. With no
    // root, every object counts as within.
    const auto within = [root](const QObject* object) {
        if (!root)
            return true;
        for (; object; object = object->parent())
            if (object == root)
                return true;
        return false;
    };
    for (const TBinding& binding : m_Bindings)
    {
        // A QPointer that reads null means the object was destroyed after binding, so the binding
        // is skipped.
        if (!binding.Object || !within(binding.Object))
            continue;
        const QString text = LangText(binding.Def->Constant);
        if (binding.Def->Target == TTarget::Tip)
            ShowTip(binding.Object, text);
        else
            ShowCaption(binding.Object, text);
    }
    // Page titles pass through the same root filter. Both the window title and the accessible name
    // take the action's caption.
    for (const TPageTitle& title : m_PageTitles)
        if (title.Page && within(title.Page))
        {
            title.Page->setWindowTitle(Caption(title.Action));
            title.Page->setAccessibleName(Caption(title.Action));
        }
}
} // namespace MainCaptions
