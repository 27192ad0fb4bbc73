/*
 * Answers the Wi-Fi scan request with an ending the test chooses, on top of the configuration
 * image. Every other request returns nullopt and goes to the image. The ending and the networks
 * are read under m_Lock, and the image calls run after the lock is released.
 */
#include "sim/TSimWifiScan.h"

TSimWifiScan::TSimWifiScan(std::shared_ptr<TSimConfigModule> config) : m_Config(std::move(config)) {}

void TSimWifiScan::SetEnding(TEnding ending)
{
    std::lock_guard lock(m_Lock);
    m_Ending = ending;
}

void TSimWifiScan::SetVisibleNetworks(const QList<QPair<QString, int>>& networks)
{
    std::lock_guard lock(m_Lock);
    m_Networks = networks;
}

int TSimWifiScan::Scans() const
{
    std::lock_guard lock(m_Lock);
    return m_Scans;
}

std::optional<TSimCommandModule::TReply> TSimWifiScan::Handle(const QString& request)
{
    if (request != QLatin1String("PROP => WiFi:SCAN=1"))
        return std::nullopt;
    QList<QStringList> rows;
    // This default is always replaced under the lock by the ending the test last set.
    TEnding ending = Finished;
    {
        std::lock_guard lock(m_Lock);
        ++m_Scans;
        ending = m_Ending;
        for (const auto& [ssid, rssi] : m_Networks)
            rows.append({ssid, QString::number(rssi)});
    }
    m_Config->SendInformation("STATE:{WSCP=1}");
    m_Config->SetRows("APSR", rows);
    // Each ending sends at most one end report after the table is filled.
    switch (ending)
    {
    case Finished:
        m_Config->SendInformation("STATE:{WSCP=2}");
        break;
    case Failed:
        m_Config->SendInformation("STATE:{WSCP=3}");
        break;
    case BackToIdle:
        m_Config->SendInformation("STATE:{WSCP=0}");
        break;
    // No end report is sent, so a client waiting on the state sees WSCP stay at 1.
    case Never:
        break;
    }
    // OK is answered for every ending, Failed and Never included.
    return TSimCommandModule::TReply{TSimCommandModule::Ok()};
}
