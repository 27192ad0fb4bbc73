/*
 * Picks out one-shot commands by a fixed list of prefixes following "PROP => " and records those
 * that reach the module. It also keeps per-prefix transit delays for the connector to ask about.
 * Both lists share one lock, while CommandOf uses no state and runs outside it.
 */
#include "sim/TSimOneShotCommands.h"

namespace
{
const QString PropertyPrefix = QStringLiteral("PROP => ");
const char* const OneShotPrefixes[] = {
    "IPState:SRTime=", "REM:FRESET=", "Quarl:TESTR=", "Quarl:ASTOP=", "GSMState:ATLOG", "DateTime:NowStr=",
};
} // namespace

QString TSimOneShotCommands::CommandOf(const QString& request)
{
    // The match is case-sensitive, and only property writes qualify.
    if (!request.startsWith(PropertyPrefix))
        return QString();
    const QString command = request.mid(PropertyPrefix.size());
    for (const char* prefix : OneShotPrefixes)
        if (command.startsWith(QLatin1String(prefix)))
            return command;
    return QString();
}

void TSimOneShotCommands::SetTransitDelay(const QString& prefix, std::chrono::milliseconds delay)
{
    std::lock_guard lock(m_Lock);
    // Entries are appended and never replaced, and TransitDelay takes the first match, so setting
    // the same prefix again has no effect.
    m_Delays.append({prefix, delay});
}

std::chrono::milliseconds TSimOneShotCommands::TransitDelay(const QString& request) const
{
    const QString command = CommandOf(request);
    std::lock_guard lock(m_Lock);
    for (const auto& [prefix, delay] : m_Delays)
        if (!command.isEmpty() && command.startsWith(prefix))
            return delay;
    return std::chrono::milliseconds(0);
}

std::optional<TSimCommandModule::TReply> TSimOneShotCommands::Handle(const QString& request, int)
{
    const QString command = CommandOf(request);
    if (!command.isEmpty())
    {
        std::lock_guard lock(m_Lock);
        m_Commands.append(command);
    }
    // Returns nullopt even for a recorded command, so the next handler still answers it.
    return std::nullopt;
}

QStringList TSimOneShotCommands::Commands() const
{
    std::lock_guard lock(m_Lock);
    return m_Commands;
}

void TSimOneShotCommands::Clear()
{
    std::lock_guard lock(m_Lock);
    m_Commands.clear();
}
