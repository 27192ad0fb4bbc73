/*
 * Keeps three process-wide secrets (a password key, a text key and an archive password) in
 * file-scope values guarded by one mutex, each starting at its built-in default. Getters return
 * the value under the lock and setters replace it under the lock. LoadFrom reads an ini file and
 * hands only well-formed values to the setters. Since each setter locks on its own, a reader
 * during LoadFrom may see some new values beside old ones.
 */
#include "Common/TSecrets.h"

#include "platform/TCodePage.h"
#include "platform/TIniFile.h"

#include <mutex>

namespace
{
const QByteArray DefaultPasswordKey = "Kx7#pQ2mVr9LwT4z";
const QByteArray DefaultTextKey = QByteArray::fromHex("3A7F1C92E45B08D6AF23C17E9B4D6058");
const QByteArray DefaultArchivePassword = "Vr3hAz2RjV9dQa4Ww0Ky";
constexpr int ArchivePasswordLength = 20;

// One mutex for all three values, so RestoreDefaults replaces them together.
std::mutex g_Mutex;
QByteArray g_PasswordKey = DefaultPasswordKey;
QByteArray g_TextKey = DefaultTextKey;
QByteArray g_ArchivePassword = DefaultArchivePassword;

bool IsArchivePassword(const QString& text)
{
    if (text.size() != ArchivePasswordLength)
        return false;
    // The ASCII test comes first because isLetterOrNumber also accepts letters such as 'é', which
    // would not survive toLatin1 as one of the 20 allowed characters.
    for (const QChar c : text)
        if (c.unicode() > 0x7F || !c.isLetterOrNumber())
            return false;
    return true;
}
} // namespace

QByteArray TSecrets::PasswordKey()
{
    std::lock_guard lock(g_Mutex);
    return g_PasswordKey;
}

QByteArray TSecrets::TextKey()
{
    std::lock_guard lock(g_Mutex);
    return g_TextKey;
}

QByteArray TSecrets::ArchivePassword()
{
    std::lock_guard lock(g_Mutex);
    return g_ArchivePassword;
}

void TSecrets::SetPasswordKey(const QByteArray& key)
{
    std::lock_guard lock(g_Mutex);
    g_PasswordKey = key;
}

void TSecrets::SetTextKey(const QByteArray& key)
{
    std::lock_guard lock(g_Mutex);
    g_TextKey = key;
}

void TSecrets::SetArchivePassword(const QByteArray& password)
{
    std::lock_guard lock(g_Mutex);
    g_ArchivePassword = password;
}

void TSecrets::RestoreDefaults()
{
    std::lock_guard lock(g_Mutex);
    g_PasswordKey = DefaultPasswordKey;
    g_TextKey = DefaultTextKey;
    g_ArchivePassword = DefaultArchivePassword;
}

bool TSecrets::LoadFrom(const QString& iniFileName, QString& error)
{
    TIniFile ini(iniFileName, false);
    if (!ini.Loaded())
        return true;
    bool ok = true;
    const QString passwordKey = ini.ReadString("Keys", "PasswordKey");
    if (!passwordKey.isEmpty())
    {
        const QByteArray ansi = TCodePage::ToAnsi(passwordKey);
        // The length is counted after conversion to the ANSI code page, so it is 16 bytes rather
        // than 16 QChars.
        if (ansi.size() == 16)
            SetPasswordKey(ansi);
        else
        {
            ok = false;
            error += "PasswordKey must have 16 characters. ";
        }
    }
    const QString textKey = ini.ReadString("Keys", "TextKey");
    if (!textKey.isEmpty())
    {
        const QByteArray bytes = QByteArray::fromHex(textKey.toLatin1());
        // fromHex skips characters that are not hex digits, so re-encoding and comparing catches
        // them; the comparison ignores case, so lower-case digits are accepted.
        if (textKey.size() == 32 && bytes.size() == 16 &&
            bytes.toHex().compare(textKey.toLatin1(), Qt::CaseInsensitive) == 0)
            SetTextKey(bytes);
        else
        {
            ok = false;
            error += "TextKey must have 32 hexadecimal digits. ";
        }
    }
    const QString archivePassword = ini.ReadString("Keys", "ArchivePassword");
    if (!archivePassword.isEmpty())
    {
        if (IsArchivePassword(archivePassword))
            SetArchivePassword(archivePassword.toLatin1());
        else
        {
            ok = false;
            error += "ArchivePassword must have 20 letters and digits. ";
        }
    }
    // Values that were accepted stay applied even when a later one was refused and false is
    // returned.
    return ok;
}
