#pragma once

#include "sim/TSimCommandModule.h"
#include "sim/TSimConfigModule.h"

#include <QList>
#include <QPair>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>

// The Wi-Fi scan and the modem firmware update of the simulated module, on top of its image.
//   "PROP => WiFi:SCAN=1"          reports "STATE:{WSCP=1}" on the information channel, fills table
//                                  "APSR" (columns ssid, rssi) with the networks set by
//                                  SetVisibleNetworks, reports "STATE:{WSCP=0}" and answers OK
//   "PROP => IPState:SRTime=<s>"   the restart command: counted, then stored by the image like any
//                                  other property
// "FOTA:CFG.VER" (the modem firmware version) and "FOTA:CFG.ST" (1: update the modem firmware) are
// parameters of the image's "CFG" table; the update's entry goes to table "GFOTA" (vkey, url, comm).
class TSimWifiFota
{
public:
    explicit TSimWifiFota(std::shared_ptr<TSimConfigModule> config);

    // The networks the next scan finds: name and signal strength.
    void SetVisibleNetworks(const QList<QPair<QString, int>>& networks);
    int Scans() const;
    int Restarts() const;

    std::optional<TSimCommandModule::TReply> Handle(const QString& request, int count);

private:
    std::shared_ptr<TSimConfigModule> m_Config;
    mutable std::mutex m_Lock;
    QList<QPair<QString, int>> m_Networks;
    int m_Scans = 0;
    int m_Restarts = 0;
};
