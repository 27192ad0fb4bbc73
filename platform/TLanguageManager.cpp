/*
 * Holds the program's user texts in one shared instance: built-in texts registered by code, and
 * languages loaded from .lng files through TIniFile, both keyed by the lower-cased constant name.
 * Text looks in the active loaded language first and falls back to the built-in text, throwing
 * when neither has the name; each member that touches these tables takes the one mutex. The
 * built-in texts have their own id, which SetBuiltInLanguageId can change, and the active id is
 * either that id or the id of a loaded language. A fixed table maps Windows language identifiers
 * to QLocale languages for ActiveLocale.
 */
#include "platform/TLanguageManager.h"

#include "platform/TIniFile.h"

#include <QDir>
#include <QFileInfo>

namespace
{
struct TLanguageId
{
    QLocale::Language language;
    int id;
};

// Each id and each language appears once here, so LanguageOfId and IdOfLanguage undo each other
// for the ids listed.
constexpr TLanguageId KnownLanguageIds[] = {
    {QLocale::English, 1033},   {QLocale::Hungarian, 1038}, {QLocale::German, 1031},   {QLocale::French, 1036},
    {QLocale::Italian, 1040},   {QLocale::Spanish, 3082},   {QLocale::Polish, 1045},   {QLocale::Czech, 1029},
    {QLocale::Slovak, 1051},    {QLocale::Romanian, 1048},  {QLocale::Croatian, 1050}, {QLocale::Serbian, 2074},
    {QLocale::Slovenian, 1060}, {QLocale::Dutch, 1043},     {QLocale::Russian, 1049},  {QLocale::Ukrainian, 1058},
};

// Only "\n" and "\\" are escapes; any other backslash, and one at the very end, stays as written.
// The pair "\\" is taken first, so the characters x, \, \, n give x, \, n, with the n left plain.
QString Unescape(const QString& value)
{
    QString result;
    result.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i)
    {
        if (value[i] == '\\' && i + 1 < value.size())
        {
            const QChar next = value[i + 1];
            if (next == 'n')
            {
                result += '\n';
                ++i;
                continue;
            }
            if (next == '\\')
            {
                result += '\\';
                ++i;
                continue;
            }
        }
        result += value[i];
    }
    return result;
}
} // namespace

TLanguageManager& TLanguageManager::Instance()
{
    static TLanguageManager manager;
    return manager;
}

void TLanguageManager::RegisterConstant(const QString& name, const QString& text)
{
    std::lock_guard lock(m_Mutex);
    // The lower-cased name is the key, so "Save" and "SAVE" are one constant; m_BuiltInNames keeps
    // the spelling of the last registration.
    m_BuiltIn.insert(name.toLower(), text);
    m_BuiltInNames.insert(name.toLower(), name);
}

void TLanguageManager::RegisterConstants(std::initializer_list<std::pair<const char*, const char*>> constants)
{
    std::lock_guard lock(m_Mutex);
    for (const auto& [name, text] : constants)
    {
        const QString registered = QString::fromUtf8(name);
        m_BuiltIn.insert(registered.toLower(), QString::fromUtf8(text));
        m_BuiltInNames.insert(registered.toLower(), registered);
    }
}

QString TLanguageManager::Text(const QString& name) const
{
    std::lock_guard lock(m_Mutex);
    const QString key = name.toLower();
    // Only the language whose id is active is searched. A name it lacks falls through to the
    // built-in text, so a partial language file still shows every text. A language loaded under
    // the built-in id overrides the built-in texts.
    for (const TLanguage& language : m_Languages)
        if (language.id == m_Active)
        {
            auto it = language.texts.constFind(key);
            if (it != language.texts.constEnd())
                return *it;
        }
    auto it = m_BuiltIn.constFind(key);
    if (it == m_BuiltIn.constEnd())
        throw ELanguageError(("No text for the constant " + name).toStdString());
    return *it;
}

QString TLanguageManager::TextOr(const QString& name, const QString& fallback) const
{
    try
    {
        // Text takes the lock itself and TextOr holds none, so the non-recursive mutex is never
        // locked twice.
        return Text(name);
    }
    catch (const ELanguageError&)
    {
        return fallback;
    }
}

bool TLanguageManager::HasConstant(const QString& name) const
{
    std::lock_guard lock(m_Mutex);
    return m_BuiltIn.contains(name.toLower());
}

QStringList TLanguageManager::BuiltInNames() const
{
    std::lock_guard lock(m_Mutex);
    // The values of the case map give one registered spelling per name; sorting without case puts
    // them in alphabetical order.
    QStringList names = m_BuiltInNames.values();
    names.sort(Qt::CaseInsensitive);
    return names;
}

QString TLanguageManager::BuiltInText(const QString& name) const
{
    std::lock_guard lock(m_Mutex);
    return m_BuiltIn.value(name.toLower());
}

QHash<QString, QString> TLanguageManager::LanguageTexts(int id) const
{
    std::lock_guard lock(m_Mutex);
    for (const TLanguage& language : m_Languages)
        if (language.id == id)
            return language.texts;
    return {};
}

int TLanguageManager::ScanFolder(const QString& folder, const QString& program)
{
    int loaded = 0;
    const QFileInfoList files = QDir(folder).entryInfoList({"*.lng"}, QDir::Files, QDir::Name);
    for (const QFileInfo& file : files)
    {
        const QString baseName = file.completeBaseName();
        const qsizetype dot = baseName.indexOf('.');
        // Without a program, "English.lng" is taken because its base name has no dot. With program
        // "Tool", only names like "Tool.English.lng" are taken, compared without case. A base name
        // starting with a dot never matches a program.
        const bool mine =
            program.isEmpty() ? dot < 0 : dot > 0 && baseName.left(dot).compare(program, Qt::CaseInsensitive) == 0;
        if (mine && LoadLanguageFile(file.absoluteFilePath()))
            ++loaded;
    }
    return loaded;
}

bool TLanguageManager::LoadLanguageFile(const QString& fileName, QString* errorText)
{
    // saveOnWrite is off, so loading never writes the file back.
    TIniFile ini(fileName, false);
    bool ok = false;
    const int id = ini.ReadString("Language", "Id").toInt(&ok);
    // The Id must be a positive decimal number. A missing file, a missing key or text such as
    // "abc" rejects the file and changes nothing.
    if (!ini.Loaded() || !ok || id <= 0)
    {
        if (errorText)
            *errorText = fileName + " is not a language file (no [Language] Id)";
        return false;
    }
    TLanguage language;
    language.id = id;
    language.name = ini.ReadString("Language", "Name", QString::number(id));
    // ReadSectionValues gives the first line of a key that is written twice, so that line's text
    // is the one kept.
    for (const auto& [key, text] : ini.ReadSectionValues("Constants"))
        language.texts.insert(key.toLower(), Unescape(text));

    // The file is parsed before locking, so the mutex is held only while the list changes.
    std::lock_guard lock(m_Mutex);
    for (TLanguage& existing : m_Languages)
        if (existing.id == id)
        {
            // Loading an id again replaces the whole language, dropping any text the new file
            // lacks.
            existing = language;
            return true;
        }
    m_Languages.append(language);
    return true;
}

void TLanguageManager::SetBuiltInLanguageId(int id)
{
    std::lock_guard lock(m_Mutex);
    // If the built-in texts were active, they stay active under the new id; an active loaded
    // language stays active.
    if (m_Active == m_BuiltInId)
        m_Active = id;
    m_BuiltInId = id;
}

QList<int> TLanguageManager::LanguageIds() const
{
    std::lock_guard lock(m_Mutex);
    // The built-in id comes first, and a loaded language with that id is not listed twice.
    QList<int> ids{m_BuiltInId};
    for (const TLanguage& language : m_Languages)
        if (language.id != m_BuiltInId)
            ids.append(language.id);
    return ids;
}

QString TLanguageManager::LanguageName(int id) const
{
    std::lock_guard lock(m_Mutex);
    for (const TLanguage& language : m_Languages)
        if (language.id == id)
            return language.name;
    // A language loaded under the built-in id gives its own name; otherwise the built-in texts
    // have a fixed name.
    return id == m_BuiltInId ? QString("Magyar") : QString();
}

bool TLanguageManager::SetActiveLanguage(int id)
{
    std::lock_guard lock(m_Mutex);
    // The built-in id needs no loaded file; any other id must have been loaded.
    if (id == m_BuiltInId)
    {
        m_Active = id;
        return true;
    }
    for (const TLanguage& language : m_Languages)
        if (language.id == id)
        {
            m_Active = id;
            return true;
        }
    return false;
}

int TLanguageManager::ActiveLanguage() const
{
    std::lock_guard lock(m_Mutex);
    return m_Active;
}

QLocale::Language TLanguageManager::LanguageOfId(int id)
{
    for (const TLanguageId& entry : KnownLanguageIds)
        if (entry.id == id)
            return entry.language;
    return QLocale::AnyLanguage;
}

int TLanguageManager::IdOfLanguage(QLocale::Language language)
{
    for (const TLanguageId& entry : KnownLanguageIds)
        if (entry.language == language)
            return entry.id;
    return 0;
}

QLocale::Language TLanguageManager::TextLanguage(int id) const
{
    {
        // The lock covers only the read of m_BuiltInId; LanguageOfId reads just the constant
        // table.
        std::lock_guard lock(m_Mutex);
        if (id == m_BuiltInId)
            return QLocale::Hungarian;
    }
    return LanguageOfId(id);
}

QLocale TLanguageManager::ActiveLocale() const
{
    const QLocale::Language language = TextLanguage(ActiveLanguage());
    const QLocale own;
    // With a system locale of en_GB and English active, en_GB is kept; with Hungarian active,
    // QLocale(Hungarian) is returned. An id missing from the table keeps the program's own locale.
    if (language == QLocale::AnyLanguage || own.language() == language)
        return own;
    return QLocale(language);
}

void TLanguageManager::Reset()
{
    std::lock_guard lock(m_Mutex);
    m_BuiltIn.clear();
    m_BuiltInNames.clear();
    m_Languages.clear();
    m_BuiltInId = BuiltInLanguageId;
    m_Active = BuiltInLanguageId;
}

void TLanguageManager::UnloadLanguage(int id)
{
    std::lock_guard lock(m_Mutex);
    // When the active language is removed, the built-in texts become active.
    m_Languages.removeIf([id](const TLanguage& language) { return language.id == id; });
    if (m_Active == id)
        m_Active = m_BuiltInId;
}

QString LangText(const QString& name)
{
    return TLanguageManager::Instance().Text(name);
}

QString FormatText(QString text, const QStringList& values)
{
    qsizetype from = 0;
    for (const QString& value : values)
    {
        // Searching on from after the inserted value leaves a "%s" inside a value untouched. "%s
        // and %s" with the values "%s" and "x" gives "%s and x". Extra values are ignored, and a
        // "%s" left without a value stays.
        const qsizetype at = text.indexOf(QLatin1String("%s"), from);
        if (at < 0)
            break;
        text.replace(at, 2, value);
        from = at + value.size();
    }
    return text;
}
