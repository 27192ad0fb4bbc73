#pragma once

#include <QMap>
#include <QString>

// Key/value list passed as one command-line argument (the argument text): items of key, "|", the
// Base64 of the value's UTF-8 bytes, and ";". Keys are case-sensitive.
class TArgumentManager
{
public:
    TArgumentManager() = default;
    // Parses the argument text as the main program writes it: every item ends with ";" (text after
    // the last ";" is not read) and the value is Base64 of UTF-8. An item without "|" is skipped.
    explicit TArgumentManager(const QString& parameter);

    // The identification-file tool's reading: the last item may lack its ";", empty items are
    // skipped, and a value that is not strict Base64 of valid UTF-8 is taken as it stands.
    static TArgumentManager FromToolArgument(const QString& parameter);

    void AddOrSet(const QString& key, const QString& value);
    // The value, or empty text when the key is missing.
    QString Get(const QString& key) const;
    void Clear();
    int Count() const { return static_cast<int>(m_Arguments.size()); }
    bool Contains(const QString& key) const { return m_Arguments.contains(key); }

    // The argument text of all entries (in key order).
    QString ToString() const;

private:
    QMap<QString, QString> m_Arguments;
};
