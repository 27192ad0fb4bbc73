#pragma once

#include "sim/TSimCommandModule.h"
#include "sim/TSimConfigModule.h"

#include <QList>
#include <QPair>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>

// The module's Wi-Fi scan with a chosen ending, on top of its image (which must have table "APSR",
// columns ssid and rssi). "PROP => WiFi:SCAN=1" reports "STATE:{WSCP=1}" on the information channel,
// fills "APSR" with the networks set, then reports the ending: "STATE:{WSCP=2}" (finished),
// "STATE:{WSCP=3}" (failed), "STATE:{WSCP=0}" (finished, as some firmware reports it) or nothing
// (the scan never ends), and answers OK. Every other request is left to the image.
class TSimWifiScan
{
public:
    enum TEnding
    {
        Finished,
        Failed,
        BackToIdle,
        Never
    };

    explicit TSimWifiScan(std::shared_ptr<TSimConfigModule> config);

    void SetEnding(TEnding ending);
    void SetVisibleNetworks(const QList<QPair<QString, int>>& networks);
    int Scans() const;

    std::optional<TSimCommandModule::TReply> Handle(const QString& request);

private:
    std::shared_ptr<TSimConfigModule> m_Config;
    mutable std::mutex m_Lock;
    TEnding m_Ending = Finished;
    QList<QPair<QString, int>> m_Networks;
    int m_Scans = 0;
};
