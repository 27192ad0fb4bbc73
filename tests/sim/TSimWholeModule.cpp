/*
 * Combines several simulated subsystems into one module whose requests are answered by a chain of
 * handlers. The chain asks the GSM operators first, then the flash, then the Wi-Fi and firmware
 * part, and falls back to the configuration image. A VFLIST request, when the image has that
 * table, goes to both the flash and the image, and the image's reply is used. Handle adds test
 * controls in front of the chain: a silent mode and a one-shot drop of the nth request with a
 * given prefix. Handler wraps Handle for the transport simulators.
 */
#include "sim/TSimWholeModule.h"

TSimWholeModule::TSimWholeModule()
    : m_Commands(std::make_shared<TSimCommandModule>()), m_Config(std::make_shared<TSimConfigModule>()),
      m_Flash(std::make_shared<TSimFlash>()), m_GsmOperators(std::make_shared<TSimGsmOperators>()),
      m_WifiFota(std::make_shared<TSimWifiFota>(m_Config))
{
    // The flash takes its own commands first: the image would store "FLASH:" writes as properties.
    m_Commands->SetHandler([flash = m_Flash, config = m_Config, gsm = m_GsmOperators,
                            wifiFota = m_WifiFota](const QString& request, int count) {
        // The operator list and scan.
        if (std::optional<TSimCommandModule::TReply> reply = gsm->Handle(request, count))
            return reply;
        // With a voice list in the image, the list answers and the flash keeps the captions written.
        if (request.startsWith(QLatin1String("VFLIST::")) && config->HasTable(QStringLiteral("VFLIST")))
        {
            (void)flash->Handle(request, count);
            // The flash still sees the request, so it records the captions, but its reply is
            // discarded.
            return config->Handle(request, count);
        }
        if (std::optional<TSimCommandModule::TReply> reply = flash->Handle(request, count))
            return reply;
        // The Wi-Fi scan and the modem firmware commands.
        if (std::optional<TSimCommandModule::TReply> reply = wifiFota->Handle(request, count))
            return reply;
        // The image answers whatever no other part claims.
        return config->Handle(request, count);
    });
}

bool TSimWholeModule::Load(const QString& imageFile, QString* error)
{
    return m_Config->Load(imageFile, error);
}

QByteArray TSimWholeModule::Handle(const QString& request)
{
    bool drop = false;
    std::function<void()> action;
    {
        std::lock_guard lock(m_Lock);
        if (m_Silent)
            return {};
        // Only requests with the prefix count down. With nth 3, the third matching request is
        // dropped, and a count of 0 or less never drops anything.
        if (m_DropCountdown > 0 && request.startsWith(m_DropPrefix) && --m_DropCountdown == 0)
        {
            drop = true;
            ++m_Dropped;
            action = std::move(m_DropAction);
            m_DropAction = nullptr;
        }
    }
    // The action runs once, outside m_Lock, so it may call back into this module. It is cleared so
    // a later DropAt needs its own.
    if (drop)
    {
        if (action)
            action();
        return {};
    }
    return m_Commands->Handle(request).bytes;
}

std::function<QByteArray(const QString&)> TSimWholeModule::Handler()
{
    // The lambda holds this, so the module must outlive every transport that keeps the handler.
    return [this](const QString& request) { return Handle(request); };
}

void TSimWholeModule::SetSilent(bool silent)
{
    std::lock_guard lock(m_Lock);
    m_Silent = silent;
}

// Each call replaces any drop still pending, including its action.
void TSimWholeModule::DropAt(const QString& prefix, int nth, std::function<void()> action)
{
    std::lock_guard lock(m_Lock);
    m_DropPrefix = prefix;
    m_DropCountdown = nth;
    m_DropAction = std::move(action);
}

int TSimWholeModule::Dropped() const
{
    std::lock_guard lock(m_Lock);
    return m_Dropped;
}
