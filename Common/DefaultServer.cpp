/*
 * Holds one process-wide default server address behind a mutex. It starts as the built-in address
 * and can be replaced from settings after a pattern check. Readers get their own QString, so a
 * concurrent SetAddress does not change a string already handed out.
 */
#include "Common/DefaultServer.h"

#include "platform/TIniFile.h"

#include <QRegularExpression>

#include <mutex>

namespace
{
std::mutex g_Mutex;
QString g_Address = QString::fromLatin1(DefaultServer::BuiltInAddress);
} // namespace

QString DefaultServer::Address()
{
    std::lock_guard lock(g_Mutex);
    return g_Address;
}

void DefaultServer::SetAddress(const QString& address)
{
    std::lock_guard lock(g_Mutex);
    g_Address = address;
}

void DefaultServer::RestoreDefault()
{
    SetAddress(QString::fromLatin1(BuiltInAddress));
}

bool DefaultServer::IsValidAddress(const QString& address)
{
    // The pattern allows one to 60 characters: a first character, up to 58 inner ones and a last,
    // with only the inner ones allowing ".", "-" and ":". A single "a" matches.
    static const QRegularExpression pattern("^[A-Za-z0-9](?:[A-Za-z0-9.:-]{0,58}[A-Za-z0-9])?$");
    return pattern.match(address).hasMatch();
}

bool DefaultServer::LoadFrom(const TIniFile& settings, QString& error)
{
    const QString address = settings.ReadString("Connection", "DefaultServerAddress").trimmed();
    // An empty or missing key counts as success and leaves the address untouched.
    if (address.isEmpty())
        return true;
    if (!IsValidAddress(address))
    {
        error = "DefaultServerAddress must be a host name or an IP address";
        return false;
    }
    SetAddress(address);
    return true;
}
