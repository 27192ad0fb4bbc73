#pragma once

#include <QHash>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <mutex>
#include <stdexcept>

// Raised when a text is asked for by a constant name that has no text.
class ELanguageError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// User texts by constant name. The built-in (default) texts are registered by the code that uses
// them; further languages come from ".lng" files: INI files with a section [Language] (keys "Id",
// the decimal language identifier, and "Name") and a section [Constants] of name=text lines, where
// "\n" stands for a line break and "\\" for a backslash. Names match without regard to case.
class TLanguageManager
{
public:
    static TLanguageManager& Instance();

    // Built-in texts; a later registration of the same name replaces the text.
    void RegisterConstant(const QString& name, const QString& text);
    void RegisterConstants(std::initializer_list<std::pair<const char*, const char*>> constants);

    // The text of the active language, else the built-in text; ELanguageError when neither exists.
    QString Text(const QString& name) const;
    // As Text, but the fallback (and no error) when the name has no text.
    QString TextOr(const QString& name, const QString& fallback) const;
    bool HasConstant(const QString& name) const;

    // The names of the built-in texts as they were registered, and the built-in text of a name
    // (empty when it has none): what a language file has to cover.
    QStringList BuiltInNames() const;
    QString BuiltInText(const QString& name) const;
    // The texts of a loaded language, keyed by constant name in lower case; empty when none is loaded
    // under id.
    QHash<QString, QString> LanguageTexts(int id) const;

    // Loads the language files of the folder; returns the number loaded. Several programs share one
    // folder: a file "<program>.<language>.lng" belongs to that program, a file "<language>.lng" to the
    // main program. Without a program name the files without a program part are loaded, with one only
    // that program's files.
    int ScanFolder(const QString& folder, const QString& program = {});
    // Loads one ".lng" file; false with an error text when it is not a language file.
    [[nodiscard]] bool LoadLanguageFile(const QString& fileName, QString* errorText = nullptr);

    // The language id of the built-in texts (default BuiltInLanguageId); while they are the active
    // language, they stay active under the new id.
    void SetBuiltInLanguageId(int id);

    // Language identifiers available: the built-in one first.
    QList<int> LanguageIds() const;
    QString LanguageName(int id) const;
    // Selects a loaded language (or the built-in one); false when the id is unknown.
    bool SetActiveLanguage(int id);
    int ActiveLanguage() const;

    static constexpr int BuiltInLanguageId = 1038; // the main program's built-in texts are Hungarian

    // The language a Windows language identifier stands for (1033 English, 1038 Hungarian...);
    // QLocale::AnyLanguage for an identifier not known here.
    static QLocale::Language LanguageOfId(int id);
    // The Windows language identifier of a language; 0 for a language not known here.
    static int IdOfLanguage(QLocale::Language language);
    // The language the texts of id are written in: the built-in texts are Hungarian, whatever id they
    // are registered under; any other id as LanguageOfId.
    QLocale::Language TextLanguage(int id) const;
    // The locale dates and times are shown in: the program's own (the system's, unless the program
    // chose another) when it is of the active language, so its country's forms stay (en_GB,
    // en_US); else the active language's main locale (English: en_US, Hungarian: hu_HU).
    QLocale ActiveLocale() const;

    // Forgets every registration and loaded language (tests).
    void Reset();
    // Forgets one loaded language; the built-in texts become active when it was active (tests).
    void UnloadLanguage(int id);

private:
    struct TLanguage
    {
        int id = 0;
        QString name;
        QHash<QString, QString> texts; // keys in lower case
    };

    mutable std::mutex m_Mutex;
    QHash<QString, QString> m_BuiltIn;      // keys in lower case
    QHash<QString, QString> m_BuiltInNames; // lower case -> as registered
    QList<TLanguage> m_Languages;
    int m_BuiltInId = BuiltInLanguageId;
    int m_Active = BuiltInLanguageId;
};

// Shorthand for TLanguageManager::Instance().Text(name).
QString LangText(const QString& name);

// text with each "%s" replaced by the next of values (a value's own "%s" stays as it is).
QString FormatText(QString text, const QStringList& values);
