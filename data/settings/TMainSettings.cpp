/*
 * Builds and keeps the program's settings row, its language list and its program-event table, and
 * moves settings between the row and the settings files. One field list drives both the row's
 * columns and its new-row defaults. A key table maps fields to file keys, and one change handler
 * writes those keys back whenever the init phase is off. Loading first seeds the user's file from
 * the all-users one, then reads it into the row, which stays in edit state so later writes need no
 * explicit Edit. Connection-mode lines are not repeated for the mode last written.
 */
#include "data/settings/TMainSettings.h"

#include "Common/CommonHelpers.h"
#include "Common/TApplicationManager.h"
#include "Common/TLogger.h"
#include "connection/TConnectionManager.h"
#include "connection/TModuleHandshake.h"
#include "data/TFieldCaptions.h"
#include "data/TUiLink.h"
#include "platform/PrivateFile.h"
#include "platform/TDBHelper.h"
#include "platform/TIniFile.h"
#include "platform/TLanguageManager.h"

#include <QDateTime>
#include <QFileInfo>

#include <vector>

namespace
{
const QString DebugSection = QStringLiteral("Debug");
const QString UiSection = QStringLiteral("UI");
const QString ConnectionSection = QStringLiteral("Connection");
const QString CommonSection = QStringLiteral("Common");
const QString MainSection = QStringLiteral("Main");
const QString StyleSection = QStringLiteral("Style");

// Language id used when neither settings file names a positive one; it is also the LOCALE_ID
// default of a new settings row.
constexpr int DefaultLocaleId = 1038;
// The window placement keys the main window keeps in [Main].
const char* const PlacementKeys[] = {"Top", "Left", "Height", "Width", "Maximized"};

// One field of the settings row: its type, text size and new-row default (none: the table's own).
struct TSettingField
{
    const char* name;
    TFieldType type;
    int size;
    // An invalid QVariant ({}) is skipped by mdSettingsNewRecord, so the field keeps whatever
    // TDBHelper::InitFieldsOnNewRecord gave it.
    QVariant defaultValue;
};

// The settings row, in field order. The folders and the captions are filled in by the new-row
// handler.
const std::vector<TSettingField>& SettingFields()
{
    constexpr TFieldType Int = TFieldType::Integer;
    constexpr TFieldType Text = TFieldType::String;
    constexpr TFieldType Bool = TFieldType::Boolean;
    // Function-local static, built on the first call; its order becomes the row's column order
    // through DeclareTables' AddField loop.
    static const std::vector<TSettingField> fields = {
        {"SKIN_NAME", Text, 25, QStringLiteral("VS2010")},
        {"LOCALE_ID", Int, 0, DefaultLocaleId},
        {"DEBUG_RECORDCOUNT_LIMIT", Int, 0, 500},
        {"DEBUG_WORK_DIRECTORY", Text, 200, {}},
        {"ENABLE_STATUS", Bool, 0, true},
        {"ENABLE_LOG", Bool, 0, true},
        {"ENABLE_WRITE", Bool, 0, {}},
        {"UID_NEW", Text, 32, {}},
        {"EVENTS_MAX_COUNT", Int, 0, 1000},
        {"EVENTS_FOLLOW", Bool, 0, {}},
        {"READ_WRITE_OPERATION_STATUS", Int, 0, {}},
        {"READ_WRITE_OPERATION_TYPE", Int, 0, -1},
        {"SAVE_LAYOUT", Bool, 0, true},
        {"ADMIN_PASSWORD_LEVEL", Int, 0, 2},
        {"SLOG_CHANNELS", Text, 100, QStringLiteral("STATE,DEBUG,MSG,GSMA")},
        {"UID_OLD", Text, 50, {}},
        {"LOCALIZED", Bool, 0, {}},
        {"IMPORT", Bool, 0, {}},
        {"YUX_MULTIKANDROS", Int, 0, {}},
        {"YUX_IDENTIFIER", Text, 50, {}},
        {"VORNMON_IDENTIFIER", Text, 50, {}},
        {"VORNAPI_IDENTIFIER", Text, 50, {}},
        {"YUX_MODULE", Text, 50, {}},
        {"VORNMON_MODULE", Text, 50, {}},
        {"VORNAPI_MODULE", Text, 50, {}},
        {"UDP_MODULE", Text, 50, {}},
        {"YUX_MODULE_BACKUP", Text, 50, {}},
        {"VORNMON_MODULE_BACKUP", Text, 50, {}},
        {"VORNAPI_MODULE_BACKUP", Text, 50, {}},
        {"UDP_MODULE_BACKUP", Text, 50, {}},
        {"IS_PRO_VERSION", Bool, 0, {}},
        {"CAPTION_SMS", Text, 10, {}},
        {"CAPTION_VOICE", Text, 10, {}},
        {"WORK_DIRECTORY", Text, 255, {}},
        {"UDP_MODULE_IP", Text, 50, {}},
        {"IS_WIFI_VERSION", Bool, 0, {}},
        {"ON_AP_SEARCH", Bool, 0, {}},
        {"ON_AP_SEARCH_READY", Bool, 0, {}},
        // Seconds the Wi-Fi search waits for the module's scan before it counts as failed.
        {"AP_SCAN_TIME_LIMIT", Int, 0, 120},
        {"POWER_USER", Bool, 0, {}},
        {"AUTHENTICATION_FAILED", Bool, 0, {}},
        {"CAPTION_REQUIRED", Text, 50, {}},
        {"CAPTION_RESERVED", Text, 50, {}},
        {"CAPTION_NONE", Text, 50, {}},
        {"LOG_DEBUG", Bool, 0, true},
        {"ON_FACTORY_RESET", Bool, 0, {}},
        {"STATUS_TID_QRCODE", Bool, 0, {}},
        {"PRODUCTION", Bool, 0, {}},
        {"READ_WRITE_OPERATION_POST_OP", Int, 0, -1},
        {"MULTILANGUAGE", Bool, 0, {}},
        {"ON_GSM_OP_SEARCH", Bool, 0, {}},
        {"ON_GSM_OP_SEARCH_READY", Bool, 0, {}},
        {"CAN_UPDATE_FIRMWARE", Bool, 0, {}},
        {"YUX_SERVER", Text, 10, {}},
        {"VORNMON_SERVER", Text, 10, {}},
        {"VORNAPI_SERVER", Text, 10, QStringLiteral("8AB04CAEE1")},
        {"UDP_SERVER", Text, 10, QStringLiteral("C72EBF0F7C")},
        {"YUX_PASSWORD", Text, 50, {}},
        {"VORNMON_PASSWORD", Text, 50, {}},
        {"VORNAPI_PASSWORD", Text, 50, {}},
        {"UDP_PASSWORD", Text, 50, {}},
        {"YUX_GROUP_IDENTIFIER", Text, 5, {}},
    };
    return fields;
}

// Where a setting is written when it changes (outside the init phase).
struct TSettingKey
{
    const char* field;
    // A reference to one of the section constants above; these are defined earlier in this unit,
    // so they are initialised before SettingKeys is.
    const QString& section;
    const char* key;
    bool flag; // written as "1" or "0"
};

// Only these fields, plus ENABLE_WRITE and EVENTS_FOLLOW, get a change handler. Any other field,
// such as POWER_USER loaded from Expert.Mode, is never written back.
const TSettingKey SettingKeys[] = {
    {"SKIN_NAME", UiSection, "Skin", false},
    {"LOCALE_ID", UiSection, "Language", false},
    {"DEBUG_RECORDCOUNT_LIMIT", DebugSection, "RecordCountLimit", false},
    {"DEBUG_WORK_DIRECTORY", DebugSection, "WorkDirectory", false},
    {"WORK_DIRECTORY", CommonSection, "Work.Directory", false},
    {"YUX_MODULE", ConnectionSection, "YUX.Module", false},
    {"VORNMON_MODULE", ConnectionSection, "VORNMon.Module", false},
    {"VORNAPI_MODULE", ConnectionSection, "Vorn.API.Module", false},
    {"UDP_MODULE", ConnectionSection, "UDP.Module", false},
    {"YUX_MULTIKANDROS", ConnectionSection, "YUX.MultiKandros", false},
    {"STATUS_TID_QRCODE", MainSection, "TID.QR.Code", true},
    {"LOG_DEBUG", DebugSection, "Logging", true},
};

// The module of each connection kind, read with its backup.
const std::pair<const char*, const char*> ModuleKeys[] = {
    {"YUX_MODULE", "YUX.Module"},
    {"VORNMON_MODULE", "VORNMon.Module"},
    {"VORNAPI_MODULE", "Vorn.API.Module"},
    {"UDP_MODULE", "UDP.Module"},
};

// A flag key is set only by exactly "1".
bool ReadFlag(const TIniFile& ini, const QString& section, const QString& key, const QString& defaultValue)
{
    // Only the exact text "1" counts, so "true" or "2" reads as false. The default takes part in
    // the comparison, so passing "1" makes a missing key read as true.
    return ini.ReadString(section, key, defaultValue) == QLatin1String("1");
}
} // namespace

void TMainSettings::RegisterTexts()
{
    // Name and built-in text pairs; the names are what LangText and TextOr look up later in
    // mdSettingsNewRecord and Localize.
    TLanguageManager::Instance().RegisterConstants({
        {"SMS", "SMS"},
        {"Voice", "Hang"},
        {"Required", "Kötelező"},
        {"Reserved", "Tartalék"},
        {"None", "Nincs"},
        {"ReConnectionMode", "Kapcsolódás mód"},
    });
}

TMainSettings::TMainSettings(QString moduleName) : m_ModuleName(std::move(moduleName))
{
    // The fields and their handlers exist from construction on, before any Init step opens a
    // table.
    DeclareTables();
}

void TMainSettings::DeclareTables()
{
    for (const TSettingField& field : SettingFields())
        mdSettings.AddField(field.name, field.type, field.size);
    // Runs on every Append to the settings table, which in practice is the single Append in
    // InitSettings.
    mdSettings.OnNewRecord = [this](TMemData& table) { mdSettingsNewRecord(table); };
    // Must come after the AddField loop, because AttachHandlers finds its fields by name.
    AttachHandlers();

    mdLanguages.AddField("LOCALE_ID", TFieldType::Integer);
    mdLanguages.AddField("NAME", TFieldType::String, 50);

    mdKandrosEvents.AddField("TIMESTAMP", TFieldType::DateTime);
    mdKandrosEvents.AddField("EVENT", TFieldType::String, 255);
    // Stamps each new event with the current time, so AddKandrosEvent only has to set EVENT.
    mdKandrosEvents.OnNewRecord = [](TMemData& table) {
        TDBHelper::InitFieldsOnNewRecord(table);
        table.FieldByName("TIMESTAMP").SetAsDateTime(QDateTime::currentDateTime());
    };
}

void TMainSettings::mdSettingsNewRecord(TMemData& table)
{
    // Generic initialisation runs first so that the per-field defaults below override it.
    TDBHelper::InitFieldsOnNewRecord(table);
    for (const TSettingField& field : SettingFields())
        if (field.defaultValue.isValid())
            table.FieldByName(field.name).SetValue(field.defaultValue);
    // Both work folders start at the app-data folder; the path is empty when no application
    // manager exists.
    const QString folder = AppdataPath();
    table.FieldByName("DEBUG_WORK_DIRECTORY").SetAsString(folder);
    table.FieldByName("WORK_DIRECTORY").SetAsString(folder);
    auto& languages = TLanguageManager::Instance();
    // TextOr returns its second argument when the constant has no text; only SMS has a non-empty
    // fallback here.
    table.FieldByName("CAPTION_SMS").SetAsString(languages.TextOr("SMS", "SMS"));
    table.FieldByName("CAPTION_VOICE").SetAsString(languages.TextOr("Voice", QString()));
    table.FieldByName("CAPTION_REQUIRED").SetAsString(languages.TextOr("Required", QString()));
    table.FieldByName("CAPTION_RESERVED").SetAsString(languages.TextOr("Reserved", QString()));
    table.FieldByName("CAPTION_NONE").SetAsString(languages.TextOr("None", QString()));
}

void TMainSettings::EnsureEditing()
{
    // No-op on a closed table; otherwise Edit is started only when the row is not already being
    // edited.
    if (!mdSettings.Active())
        return;
    if (!mdSettings.Editing())
        mdSettings.Edit();
}

void TMainSettings::SetSetting(const QString& name, const QVariant& value)
{
    EnsureEditing();
    Setting(name).SetValue(value);
}

void TMainSettings::InitSettings()
{
    // Close and Open empty the table, and Append creates the one row, filled by
    // mdSettingsNewRecord.
    mdSettings.Close();
    mdSettings.Open();
    mdSettings.Append(); // the one row; it stays in insert or edit state for good
}

void TMainSettings::InitKandrosEvents()
{
    // The guard is held while the table is reopened, as in InitLocalization.
    TControlsDisabled disabled(mdKandrosEvents);
    mdKandrosEvents.Close();
    mdKandrosEvents.Open();
}

// ---------------------------------------------------------------------------------------------
// Settings files

QString TMainSettings::AppdataPath()
{
    // Empty when there is no application manager; the callers test isEmpty before touching any
    // file.
    return g_ApplicationManager ? g_ApplicationManager->AppdataPath() : QString();
}

QString TMainSettings::UserSettingsFile()
{
    return UserSettingsFileName();
}

QString TMainSettings::AllUsersSettingsFile()
{
    if (!g_ApplicationManager)
        return QString();
    // The all-users copy of the ".local" file that the user's file is seeded from.
    return g_ApplicationManager->CommonSettingsFileName(".local");
}

int TMainSettings::SettingsLanguageId()
{
    int id = DefaultLocaleId;
    // First source: [UI] Language of the common file, read as an integer with the default as
    // fallback.
    const QString commonFile = CommonSettingsFileName();
    if (!commonFile.isEmpty() && QFileInfo::exists(commonFile))
        id = TIniFile(commonFile, false).ReadInteger(UiSection, "Language", DefaultLocaleId);
    // The language chosen in the program is kept in the user's file and wins over the all-users one.
    QString userFile = UserSettingsFileName();
    // Before seeding, the all-users ".local" stands in for the user's file. Example: on a first
    // start with no user file and Language=5 in the all-users file, 5 is returned.
    if (!userFile.isEmpty() && !QFileInfo::exists(userFile))
        userFile = AllUsersSettingsFile();
    if (!userFile.isEmpty() && QFileInfo::exists(userFile))
    {
        bool ok = false;
        // A missing, non-numeric, zero or negative value leaves the id from the common file or the
        // default.
        const int chosen = TIniFile(userFile, false).ReadString(UiSection, "Language").toInt(&ok);
        if (ok && chosen > 0)
            id = chosen;
    }
    return id;
}

void TMainSettings::InitLocalization()
{
    const QString sender = "InitLocalization (" + m_ModuleName + ")";
    TLanguageManager& languages = TLanguageManager::Instance();
    TControlsDisabled disabled(mdLanguages);
    mdLanguages.Close();
    // Reopening empties the list, so the languages are never listed twice after a repeated call.
    mdLanguages.Open();
    // The built-in texts are a language of their own, so the user can switch back to them.
    for (const int id : languages.LanguageIds())
    {
        mdLanguages.Append();
        mdLanguages.FieldByName("LOCALE_ID").SetAsInteger(id);
        mdLanguages.FieldByName("NAME").SetAsString(languages.LanguageName(id));
        mdLanguages.Post();
        LogLine(ltDebug, sender, "Add language #" + QString::number(id) + " " + languages.LanguageName(id));
    }
    // The cursor is left on the first language; LoadSettings later locates the chosen one.
    mdLanguages.First();
}

void TMainSettings::SeedUserSettingsFile(const QString& sender)
{
    const QString userFile = UserSettingsFile();
    const QString allUsersFile = AllUsersSettingsFile();
    // The copy happens only when the user has no file and the all-users one exists, so an existing
    // user file is never overwritten.
    if (userFile.isEmpty() || QFileInfo::exists(userFile) || allUsersFile.isEmpty() || !QFileInfo::exists(allUsersFile))
        return;
    // The user's copy may come to hold module passwords: readable by the owner only.
    QByteArray content;
    QString error;
    // Reading is capped at 1 MiB. A failure in either step is only logged and does not stop the
    // start.
    if (!PrivateFile::Read(allUsersFile, 1024 * 1024, &content, &error) ||
        !PrivateFile::Write(userFile, content, &error))
        LogLine(ltError, sender, "Cannot copy " + allUsersFile + ": " + error);
}

void TMainSettings::LoadSettings()
{
    const QString sender = "LoadSettings (" + m_ModuleName + ")";
    // The row must be editable before any field below is set.
    EnsureEditing();
    // Seeding comes before the read, so on a first start the site's values are loaded right away.
    SeedUserSettingsFile(sender);
    const QString userFile = UserSettingsFile();
    // Without a user file the row keeps its new-row defaults, except LOCALE_ID below.
    if (!userFile.isEmpty() && QFileInfo::exists(userFile))
    {
        const TIniFile ini(userFile, false);
        // These writes fire the change handlers of the fields listed in SettingKeys. Outside the
        // init phase, each value read here would be written straight back to the file.
        Setting("POWER_USER").SetAsBoolean(ReadFlag(ini, DebugSection, "Expert.Mode", "0"));
        Setting("PRODUCTION").SetAsBoolean(ReadFlag(ini, DebugSection, "Production.Mode", "0"));
        Setting("MULTILANGUAGE").SetAsBoolean(ReadFlag(ini, DebugSection, "Localization.Mode", "0"));
        Setting("LOG_DEBUG").SetAsBoolean(ReadFlag(ini, DebugSection, "Logging", "1"));
        // A missing Skin key gives "DevExpressStyle", not the VS2010 new-row default.
        Setting("SKIN_NAME").SetAsString(ini.ReadString(UiSection, "Skin", "DevExpressStyle"));
        Setting("WORK_DIRECTORY").SetAsString(ini.ReadString(CommonSection, "Work.Directory", AppdataPath()));
        Setting("STATUS_TID_QRCODE").SetAsBoolean(ReadFlag(ini, MainSection, "TID.QR.Code", "0"));
    }
    // Set whether or not the user file exists, from the chain in SettingsLanguageId.
    Setting("LOCALE_ID").SetAsInteger(SettingsLanguageId());

    const int localeId = Setting("LOCALE_ID").AsInteger();
    // Moves the language list's cursor to the chosen language. On failure, the log names the id
    // the cursor stands on instead.
    if (mdLanguages.Locate("LOCALE_ID", localeId))
        LogLine(ltDebug, sender, "Located to " + QString::number(localeId));
    else
        LogLine(ltDebug, sender, "Locate was unsuccesful to " + mdLanguages.FieldByName("LOCALE_ID").AsString());
}

void TMainSettings::LoadConnectionSettings()
{
    EnsureEditing();
    const QString userFile = UserSettingsFile();
    if (!userFile.isEmpty() && QFileInfo::exists(userFile))
    {
        const TIniFile ini(userFile, false);
        Setting("YUX_MULTIKANDROS").SetAsInteger(ini.ReadInteger(ConnectionSection, "YUX.MultiKandros", 0));
        // Each connection kind's module is stored twice, the live field and its _BACKUP, both from
        // the same key.
        for (const auto& [field, key] : ModuleKeys)
        {
            const QString value = ini.ReadString(ConnectionSection, key);
            Setting(field).SetAsString(value);
            Setting(QString(field) + "_BACKUP").SetAsString(value);
        }
    }
    // Post commits the row and Edit reopens it at once, keeping the row editable as the rest of
    // the code expects.
    mdSettings.Post();
    mdSettings.Edit();
}

void TMainSettings::AttachHandlers()
{
    for (const TSettingKey& key : SettingKeys)
        mdSettings.FieldByName(key.field).OnChange = [this](TMemField& field) { OnSettingChange(field); };
    for (const char* name : {"ENABLE_WRITE", "EVENTS_FOLLOW"})
        mdSettings.FieldByName(name).OnChange = [this](TMemField& field) { OnSettingChange(field); };
}

void TMainSettings::OnSettingChange(TMemField& field)
{
    const QString& name = field.FieldName();
    if (name == QLatin1String("ENABLE_WRITE"))
    {
        // Not saved; only the main window's action visibility follows it.
        UiLink().SetActionsVisibilities();
        return;
    }
    if (name == QLatin1String("EVENTS_FOLLOW"))
    {
        // Forwarded only when a connection manager exists; the flag itself is never saved.
        if (TConnectionManager* manager = g_ConnectionManager)
            manager->SetFollow(field.AsBoolean());
        return;
    }
    for (const TSettingKey& key : SettingKeys)
    {
        if (name != QLatin1String(key.field))
            continue;
        // During the init phase the value stays in the row only. Flag fields are written as "1" or
        // "0", the form ReadFlag accepts.
        if (!m_InitPhase)
            SaveSettingValue(key.section, key.key,
                             key.flag ? QString(field.AsBoolean() ? "1" : "0") : field.AsString());
        break;
    }
    // LOG_DEBUG also retunes the logger, even during the init phase, with POWER_USER as it stands
    // at that moment.
    if (name == QLatin1String("LOG_DEBUG") && g_Logger)
        g_Logger->SetParameters(Setting("POWER_USER").AsBoolean(), field.AsBoolean());
}

void TMainSettings::ClearIniFile()
{
    const QString fileName = UserSettingsFile();
    if (fileName.isEmpty() || !QFileInfo::exists(fileName))
        return;
    TIniFile ini(fileName, false);
    // done gathers every result. Because of "&& done", every DeleteKey still runs after an earlier
    // failure, and any failure, or a failed UpdateFile, logs the ini's error text.
    bool done = ini.EraseSection(StyleSection);
    for (const char* key : PlacementKeys)
        done = ini.DeleteKey(MainSection, key) && done;
    if (!done || !ini.UpdateFile())
        LogLine(ltError, "ClearIniFile (" + m_ModuleName + ")", ini.ErrorText());
}

TConnectSettings TMainSettings::ConnectSettings() const
{
    TConnectSettings settings;
    // Copied into a plain value here on the main thread, so the connect sequence does not read the
    // row itself.
    settings.SlogChannels = Setting("SLOG_CHANNELS").AsString();
    settings.EventsFollow = Setting("EVENTS_FOLLOW").AsBoolean();
    return settings;
}

// ---------------------------------------------------------------------------------------------
// Captions and program events

void TMainSettings::Localize()
{
    // SetSetting puts the row in edit first. CAPTION fields have no change handler, so nothing
    // reaches the file.
    SetSetting("CAPTION_SMS", LangText("SMS"));
    SetSetting("CAPTION_VOICE", LangText("Voice"));
    SetSetting("CAPTION_REQUIRED", LangText("Required"));
    SetSetting("CAPTION_RESERVED", LangText("Reserved"));
    SetSetting("CAPTION_NONE", LangText("None"));
    FieldCaptions::Apply(mdKandrosEvents, {
                                              {"TIMESTAMP", "ColumnTimestamp", "Időpont"},
                                              {"EVENT", "ColumnEvent", "Esemény"},
                                          });
}

void TMainSettings::AddConnectionModeEvent()
{
    // Once LOCALIZED is set this does nothing, and AppendConnectionModeEvent writes the mode lines
    // from then on.
    if (Setting("LOCALIZED").AsBoolean())
        return;
    const TConnectionManager* manager = g_ConnectionManager;
    // Without a connection manager, the line names cmNone.
    AddModeLine(manager ? manager->ConnectionMode() : cmNone);
}

void TMainSettings::AppendConnectionModeEvent(TConnectionMode mode)
{
    // Example: start-up writes mode A, then the link reports A, and no second line is written; a
    // later B is written.
    if (Setting("LOCALIZED").AsBoolean() && m_LoggedMode != mode)
        AddModeLine(mode);
}

void TMainSettings::AddModeLine(TConnectionMode mode)
{
    AddKandrosEvent(ConnectionTexts::ModeEvent(mode));
    // Remembered so that AppendConnectionModeEvent can skip the same mode.
    m_LoggedMode = mode;
}

void TMainSettings::AddKandrosEvent(const QString& event)
{
    // Append fires the timestamp handler, so only EVENT is set before Post.
    mdKandrosEvents.Append();
    mdKandrosEvents.FieldByName("EVENT").SetAsString(event);
    mdKandrosEvents.Post();
}

void TMainSettings::AppendKandrosEvent(const QString& event)
{
    // Before localisation the event is dropped, not queued.
    if (Setting("LOCALIZED").AsBoolean())
        AddKandrosEvent(event);
}
