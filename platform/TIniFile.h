#pragma once

#include <QString>
#include <QStringList>

#include <mutex>
#include <utility>

// Settings file with the rules of the Windows profile functions: sections and keys match without
// regard to case, values are taken as they stand (trimmed; no escapes, no list splitting), and
// writing a key keeps every other line of the file. UTF-8, a byte-order mark is accepted on read.
// Every write is saved at once, whole and durably (TAtomicFile::Save: a link is written through, and
// the file keeps its rights).
class TIniFile
{
public:
    explicit TIniFile(QString fileName, bool saveOnWrite = true);

    const QString& FileName() const { return m_FileName; }
    // True when the file existed and could be read when the object was made.
    bool Loaded() const { return m_Loaded; }

    QString ReadString(const QString& section, const QString& key, const QString& defaultValue = {}) const;
    int ReadInteger(const QString& section, const QString& key, int defaultValue) const;
    bool ReadBool(const QString& section, const QString& key, bool defaultValue) const;

    [[nodiscard]] bool WriteString(const QString& section, const QString& key, const QString& value);
    [[nodiscard]] bool WriteInteger(const QString& section, const QString& key, int value);
    [[nodiscard]] bool WriteBool(const QString& section, const QString& key, bool value);

    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& key) const;
    QStringList ReadSections() const;
    QStringList ReadSection(const QString& section) const; // key names in file order
    // Every key of a section with the value a read of it gives (the first line of a key that is
    // written twice), in file order, in one pass over the section.
    QList<std::pair<QString, QString>> ReadSectionValues(const QString& section) const;
    [[nodiscard]] bool EraseSection(const QString& section);
    [[nodiscard]] bool DeleteKey(const QString& section, const QString& key);

    // Writes the lines to disk (used when saveOnWrite is false).
    [[nodiscard]] bool UpdateFile();
    const QString& ErrorText() const { return m_ErrorText; }

    // Parses text as the file would be read (for tests and in-memory use).
    void SetText(const QString& text);
    QString Text() const;

private:
    int FindSection(const QString& section) const; // index of the header line or -1
    int SectionEnd(int headerLine) const;          // first line after the section
    int FindKey(int headerLine, const QString& key) const;
    bool SaveIfNeeded();

    QString m_FileName;
    bool m_SaveOnWrite;
    bool m_Loaded = false;
    bool m_HadBom = false;
    QStringList m_Lines;
    QString m_ErrorText;
    mutable std::recursive_mutex m_Mutex;
};
