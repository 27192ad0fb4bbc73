#pragma once

#include "connection/DataModuleLinks.h"
#include "platform/TMemData.h"

#include <QString>
#include <QVariant>

#include <optional>

// The program's settings, its installed languages and the program events shown to the user: the
// one settings row, kept in edit or insert state for good, with its two settings files (the user's
// ".local", copied from the all-users one when the user has none, and the all-users ".common"), the
// language list and the program-event table.
//
// It also keeps the main data module's init phase: while the module is created, reinitialised or
// loads an archive nothing is written back to the settings file, so what start-up reads is never
// written back, and the rules that react to edits stay quiet. Main thread only.
class TMainSettings
{
public:
    // moduleName: the data module's name, as its log senders carry it.
    explicit TMainSettings(QString moduleName);
    TMainSettings(const TMainSettings&) = delete;
    TMainSettings& operator=(const TMainSettings&) = delete;

    // The texts of the settings captions and the program events.
    static void RegisterTexts();

    // ---- Creation steps, in the order the data module runs them

    // The language list: every language the language manager knows, the built-in texts included.
    void InitLocalization();
    // The settings row with its defaults; it stays in insert or edit state for good.
    void InitSettings();
    // The program-event table, empty.
    void InitKandrosEvents();
    // The settings of the two settings files (the all-users ".local" copied to the user first when
    // the user has none); the language row located.
    void LoadSettings();
    // The connection kinds' modules and their backups, and the relay's multi-program setting.
    void LoadConnectionSettings();

    // The captions of the settings row and of the program-event columns in the language now in force.
    void Localize();
    // The connection mode as a program event, once: before the first localisation has ended.
    void AddConnectionModeEvent();
    // The device link has taken mode: a program event once the texts are localised, unless the mode
    // line last written already names it (the first localisation writes the start-up mode; the device
    // link's word of taking it may reach the main thread only after that).
    void AppendConnectionModeEvent(TConnectionMode mode);

    // ---- The init phase

    bool InitPhase() const { return m_InitPhase; }
    void SetInitPhase(bool value) { m_InitPhase = value; }
    // Sets the init phase for the life of the object and restores what it was.
    class TInitPhase
    {
    public:
        explicit TInitPhase(TMainSettings& owner) : m_Owner(owner), m_Saved(owner.m_InitPhase)
        {
            owner.m_InitPhase = true;
        }
        ~TInitPhase() { m_Owner.m_InitPhase = m_Saved; }
        TInitPhase(const TInitPhase&) = delete;
        TInitPhase& operator=(const TInitPhase&) = delete;

    private:
        TMainSettings& m_Owner;
        bool m_Saved;
    };

    // ---- The settings row

    TMemField& Setting(const QString& name) const { return mdSettings.FieldByName(name); }
    void SetSetting(const QString& name, const QVariant& value);
    // The settings of the connect sequence, read here on the main thread for TConnectionManager::Connect.
    TConnectSettings ConnectSettings() const;
    // Forgets the saved layout: section [Style] and the window placement keys of [Main] of the
    // user's settings file (the other keys of [Main] stay).
    void ClearIniFile();
    // The language chosen for the program: [UI] Language of the user's settings file when it holds
    // one, else that of the all-users ".common" file, else the built-in texts (1038). Before the
    // user has a settings file (the first start, which seeds it from the all-users ".local"), the
    // all-users ".local" stands for it, so the language is the same before and after the seeding.
    static int SettingsLanguageId();
    // Gives the user a ".local" of their own, copied from the all-users one, when they have none. The
    // program does it at start before anything reads the user's file (the log, the connection's
    // timings), so a site's values count from the first start on.
    static void SeedUserSettingsFile(const QString& sender);

    // ---- Program events

    // Appends a program event whatever LOCALIZED says (the data module's own events and the
    // progress window's).
    void AddKandrosEvent(const QString& event);
    // Appends a program event once the texts are localised (LOCALIZED): the device link's events.
    void AppendKandrosEvent(const QString& event);

    TMemData mdSettings{"mdSettings"};
    TMemData mdLanguages{"mdLanguages"};
    TMemData mdKandrosEvents{"mdKandrosEvents"};

private:
    void DeclareTables();
    void AttachHandlers();
    void OnSettingChange(TMemField& field);
    void mdSettingsNewRecord(TMemData& table);
    void EnsureEditing();

    // The settings files: the user's ".local", the all-users ".local" it is copied from.
    static QString UserSettingsFile();
    static QString AllUsersSettingsFile();
    static QString AppdataPath();

    // Writes the program event of mode in the active language and keeps it as the last mode written.
    void AddModeLine(TConnectionMode mode);

    QString m_ModuleName;
    bool m_InitPhase = false;
    // The mode the last mode line named; none before the first.
    std::optional<TConnectionMode> m_LoggedMode;
};
