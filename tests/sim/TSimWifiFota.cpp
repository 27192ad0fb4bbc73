/*
 * Answers the Wi-Fi scan and counts the restart command for the simulated module, on top of its
 * configuration image. The test's networks are copied under m_Lock, and the image is updated after
 * the lock is released. Any request it does not finish returns nullopt, so the image handles it.
 */
#include "sim/TSimWifiFota.h"

TSimWifiFota::TSimWifiFota(std::shared_ptr<TSimConfigModule> config) : m_Config(std::move(config)) {}

void TSimWifiFota::SetVisibleNetworks(const QList<QPair<QString, int>>& networks)
{
    std::lock_guard lock(m_Lock);
    m_Networks = networks;
}

int TSimWifiFota::Scans() const
{
    std::lock_guard lock(m_Lock);
    return m_Scans;
}

int TSimWifiFota::Restarts() const
{
    std::lock_guard lock(m_Lock);
    return m_Restarts;
}

std::optional<TSimCommandModule::TReply> TSimWifiFota::Handle(const QString& request, int)
{
    if (request == QLatin1String("PROP => WiFi:SCAN=1"))
    {
        QList<QStringList> rows;
        {
            // The rows are built under the lock, so m_Config is called without m_Lock held.
            std::lock_guard lock(m_Lock);
            ++m_Scans;
            for (const auto& [ssid, rssi] : m_Networks)
                rows.append({ssid, QString::number(rssi)});
        }
        // The table is filled between the WSCP=1 and WSCP=0 reports, so a client that reads "APSR"
        // after the end report sees the new rows.
        m_Config->SendInformation("STATE:{WSCP=1}");
        m_Config->SetRows("APSR", rows);
        m_Config->SendInformation("STATE:{WSCP=0}");
        return TSimCommandModule::TReply{TSimCommandModule::Ok()};
    }
    // A restart is only counted. Falling through to nullopt lets the image store SRTime like any
    // other property.
    if (request.startsWith(QLatin1String("PROP => IPState:SRTime=")))
    {
        std::lock_guard lock(m_Lock);
        ++m_Restarts;
    }
    return std::nullopt;
}
