/*
 * Keeps an INI file as its list of text lines and answers each read and write by scanning those
 * lines, so comments, blank lines and key order outside the touched line stay as they were. The
 * constructor loads the file once through SetText, which splits on any line-break form.
 * FindSection, SectionEnd and FindKey find a header and the key lines before the next header, and
 * each public method takes the recursive mutex before using them. Writes change m_Lines and then
 * go through SaveIfNeeded, which calls UpdateFile only when saveOnWrite was set; otherwise the
 * caller must call UpdateFile itself.
 */
#include "platform/TIniFile.h"

#include "platform/TAtomicFile.h"

#include <QFile>
#include <QSet>

namespace
{
// True when the trimmed line starts with '[' and has a ']'. name gets the trimmed text between '['
// and the first ']', and anything after that is ignored, so "[Main] ; note" is section "Main" and
// "[]" is a section with an empty name.
bool IsSectionHeader(const QString& line, QString* name = nullptr)
{
    const QString t = line.trimmed();
    if (!t.startsWith('['))
        return false;
    const qsizetype close = t.indexOf(']');
    if (close < 0)
        return false;
    if (name)
        *name = t.mid(1, close - 1).trimmed();
    return true;
}

// Splits "key=value"; lines without "=" and comment lines carry no key.
bool SplitKeyLine(const QString& line, QString* key, QString* value)
{
    const QString t = line.trimmed();
    if (t.isEmpty() || t.startsWith(';') || t.startsWith('['))
        return false;
    const qsizetype eq = t.indexOf('=');
    // eq <= 0 also rejects a line that starts with '=', so "=x" carries no key rather than an
    // empty one.
    if (eq <= 0)
        return false;
    if (key)
        *key = t.left(eq).trimmed();
    if (value)
        *value = t.mid(eq + 1).trimmed();
    return true;
}
} // namespace

TIniFile::TIniFile(QString fileName, bool saveOnWrite) : m_FileName(std::move(fileName)), m_SaveOnWrite(saveOnWrite)
{
    QFile file(m_FileName);
    // An empty name or a file that cannot be opened leaves no lines and Loaded() false; reads then
    // return their defaults.
    if (m_FileName.isEmpty() || !file.open(QIODevice::ReadOnly))
        return;
    QByteArray data = file.readAll();
    // The UTF-8 byte-order mark is stripped before parsing and remembered in m_HadBom, so
    // UpdateFile writes it back.
    if (data.startsWith("\xEF\xBB\xBF"))
    {
        m_HadBom = true;
        data.remove(0, 3);
    }
    SetText(QString::fromUtf8(data));
    m_Loaded = true;
}

void TIniFile::SetText(const QString& text)
{
    std::lock_guard lock(m_Mutex);
    QString normalised = text;
    // CRLF is replaced first so it counts as one break, not two; a lone CR then counts as a break
    // too.
    normalised.replace("\r\n", "\n").replace('\r', '\n');
    m_Lines = normalised.split('\n');
    // split leaves an empty last item when the text ends in a break. Dropping it keeps "a\n" as
    // the one line "a", so Text() and UpdateFile, which add a break after every line, give the
    // same text back.
    if (!m_Lines.isEmpty() && m_Lines.last().isEmpty())
        m_Lines.removeLast();
}

QString TIniFile::Text() const
{
    std::lock_guard lock(m_Mutex);
    QString text;
    for (const QString& line : m_Lines)
        text += line + "\n";
    return text;
}

// Returns the first header that matches, ignoring case and surrounding blanks. A second header of
// the same name is never found, so every read and write goes to the first one.
int TIniFile::FindSection(const QString& section) const
{
    QString name;
    for (int i = 0; i < m_Lines.size(); ++i)
        if (IsSectionHeader(m_Lines[i], &name) && name.compare(section.trimmed(), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// The section ends at the next header line or at m_Lines.size(); blank and comment lines before
// that belong to it. Callers pass only a header FindSection found.
int TIniFile::SectionEnd(int headerLine) const
{
    int i = headerLine + 1;
    while (i < m_Lines.size() && !IsSectionHeader(m_Lines[i]))
        ++i;
    return i;
}

// Only the first matching key line counts, so a key written twice reads its first value and a
// write changes that line alone.
int TIniFile::FindKey(int headerLine, const QString& key) const
{
    const int end = SectionEnd(headerLine);
    QString name;
    for (int i = headerLine + 1; i < end; ++i)
        if (SplitKeyLine(m_Lines[i], &name, nullptr) && name.compare(key.trimmed(), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& defaultValue) const
{
    std::lock_guard lock(m_Mutex);
    const int header = FindSection(section);
    if (header < 0)
        return defaultValue;
    const int line = FindKey(header, key);
    if (line < 0)
        return defaultValue;
    QString value;
    SplitKeyLine(m_Lines[line], nullptr, &value);
    return value;
}

int TIniFile::ReadInteger(const QString& section, const QString& key, int defaultValue) const
{
    // ReadString trims the value, so " 42 " reads as 42. An absent key gives an empty string,
    // which fails both parses and yields defaultValue.
    const QString text = ReadString(section, key);
    bool ok = false;
    int value = 0;
    // A "0x" prefix in any case switches to base 16: "0x1F" gives 31 and "0xZZ" gives
    // defaultValue. Other text is read as decimal only, so "1F" also gives defaultValue.
    if (text.startsWith("0x", Qt::CaseInsensitive))
        value = text.mid(2).toInt(&ok, 16);
    else
        value = text.toInt(&ok, 10);
    return ok ? value : defaultValue;
}

bool TIniFile::ReadBool(const QString& section, const QString& key, bool defaultValue) const
{
    // Any nonzero integer is true. Text that is not an integer, such as "yes", falls back to the
    // default through ReadInteger.
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

bool TIniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    std::lock_guard lock(m_Mutex);
    // A line break in a value would add lines of its own to the file.
    QString clean = value;
    clean.replace('\r', ' ').replace('\n', ' ');
    // Key and value are trimmed here as the readers trim them, so what is written reads back
    // unchanged.
    const QString line = key.trimmed() + "=" + clean.trimmed();
    int header = FindSection(section);
    if (header < 0)
    {
        // A blank line separates the new section from the last line unless the file already ends
        // in a blank line; an empty list gets no leading blank.
        if (!m_Lines.isEmpty() && !m_Lines.last().trimmed().isEmpty())
            m_Lines.append(QString());
        m_Lines.append("[" + section.trimmed() + "]");
        m_Lines.append(line);
        return SaveIfNeeded();
    }
    const int existing = FindKey(header, key);
    if (existing >= 0)
    {
        // The line is replaced where it stands, so the key keeps its place; its spelling becomes
        // the one passed now.
        m_Lines[existing] = line;
        return SaveIfNeeded();
    }
    // Append after the last non-blank line of the section.
    int insertAt = SectionEnd(header);
    // Stepping back over trailing blanks puts the key before the blank lines that part this
    // section from the next. With "[A]", "x=1", "", "[B]", SectionEnd is 3 and the new key goes in
    // at 2. The loop never goes above the line after the header.
    while (insertAt > header + 1 && m_Lines[insertAt - 1].trimmed().isEmpty())
        --insertAt;
    m_Lines.insert(insertAt, line);
    return SaveIfNeeded();
}

bool TIniFile::WriteInteger(const QString& section, const QString& key, int value)
{
    return WriteString(section, key, QString::number(value));
}

bool TIniFile::WriteBool(const QString& section, const QString& key, bool value)
{
    return WriteString(section, key, value ? "1" : "0");
}

bool TIniFile::SectionExists(const QString& section) const
{
    std::lock_guard lock(m_Mutex);
    return FindSection(section) >= 0;
}

bool TIniFile::ValueExists(const QString& section, const QString& key) const
{
    std::lock_guard lock(m_Mutex);
    const int header = FindSection(section);
    return header >= 0 && FindKey(header, key) >= 0;
}

QStringList TIniFile::ReadSections() const
{
    std::lock_guard lock(m_Mutex);
    QStringList result;
    QString name;
    for (const QString& line : m_Lines)
        if (IsSectionHeader(line, &name))
            result.append(name);
    return result;
}

QStringList TIniFile::ReadSection(const QString& section) const
{
    std::lock_guard lock(m_Mutex);
    QStringList result;
    const int header = FindSection(section);
    if (header < 0)
        return result;
    const int end = SectionEnd(header);
    QString name;
    for (int i = header + 1; i < end; ++i)
        if (SplitKeyLine(m_Lines[i], &name, nullptr))
            result.append(name);
    return result;
}

QList<std::pair<QString, QString>> TIniFile::ReadSectionValues(const QString& section) const
{
    std::lock_guard lock(m_Mutex);
    QList<std::pair<QString, QString>> result;
    const int header = FindSection(section);
    if (header < 0)
        return result;
    const int end = SectionEnd(header);
    QSet<QString> seen; // case-folded: keys match without regard to case
    QString name;
    QString value;
    for (int i = header + 1; i < end; ++i)
        if (SplitKeyLine(m_Lines[i], &name, &value))
        {
            const QString folded = name.toCaseFolded();
            // A later line with the same key, in any case, is skipped, so each pair holds what
            // ReadString would return for that key.
            if (seen.contains(folded))
                continue;
            seen.insert(folded);
            result.append({name, value});
        }
    return result;
}

bool TIniFile::EraseSection(const QString& section)
{
    std::lock_guard lock(m_Mutex);
    const int header = FindSection(section);
    // A missing section counts as success and nothing is saved.
    if (header < 0)
        return true;
    const int end = SectionEnd(header);
    // Erases the header and every line up to the next header, including comments and blanks that
    // trail the section.
    m_Lines.erase(m_Lines.begin() + header, m_Lines.begin() + end);
    return SaveIfNeeded();
}

bool TIniFile::DeleteKey(const QString& section, const QString& key)
{
    std::lock_guard lock(m_Mutex);
    const int header = FindSection(section);
    if (header < 0)
        return true;
    const int line = FindKey(header, key);
    if (line < 0)
        return true;
    m_Lines.removeAt(line);
    return SaveIfNeeded();
}

bool TIniFile::SaveIfNeeded()
{
    // With saveOnWrite off, writes change only the lines in memory and report success.
    return m_SaveOnWrite ? UpdateFile() : true;
}

bool TIniFile::UpdateFile()
{
    // The mutex is recursive because writers call this through SaveIfNeeded while they already
    // hold it.
    std::lock_guard lock(m_Mutex);
    // Without a file name there is nothing to write, and that counts as success.
    if (m_FileName.isEmpty())
        return true;
    QByteArray data;
    if (m_HadBom)
        data = "\xEF\xBB\xBF";
    for (const QString& line : m_Lines)
        data += line.toUtf8() + "\r\n";
    // Settings other users or programs read keep the rights they have.
    return TAtomicFile::Save(m_FileName, data, TAtomicFile::TAccess::Shared, &m_ErrorText);
}
