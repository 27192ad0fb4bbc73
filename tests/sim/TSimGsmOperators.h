#pragma once

#include "sim/TSimCommandModule.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

// The modem's operator list and scan as the simulated module answers them:
//   "PROP => GSMState:OPL?"     "GSMState:OPL=<list>", the list "code,bits;code,bits" (bit 0: 2G,
//                               1: 3G, 2: LTE)
//   "PROP => MDM1:CFG.OPSE=1"   OK, then, the scan delay later, the status line "STATE:{PRN=<provider>}"
//                               on the information channel (10); the list becomes the scan's result
// Other requests are left to the rest of the module (std::nullopt).
class TSimGsmOperators
{
public:
    TSimGsmOperators() = default;
    ~TSimGsmOperators();
    TSimGsmOperators(const TSimGsmOperators&) = delete;
    TSimGsmOperators& operator=(const TSimGsmOperators&) = delete;

    void SetOperators(const QString& list);
    QString Operators() const;
    // What a scan finds and the provider its status line names.
    void SetScanResult(const QString& list, const QString& provider);
    void SetScanDelay(std::chrono::milliseconds delay);
    // Where the status line goes (the connector's information channel).
    void SetInformationSink(std::function<void(const QString&)> sink);
    int Scans() const;

    std::optional<TSimCommandModule::TReply> Handle(const QString& request, int count);

private:
    void StartScan();

    mutable std::mutex m_Lock;
    std::condition_variable m_Wake;
    QString m_Operators = QStringLiteral("21630,7;21670,1");
    QString m_ScanResult = QStringLiteral("21630,7;21670,1;21601,3");
    QString m_Provider = QStringLiteral("Telekom HU");
    std::chrono::milliseconds m_ScanDelay{50};
    std::mutex m_SinkLock; // guards m_Sink
    std::function<void(const QString&)> m_Sink;
    int m_Scans = 0;
    bool m_Stopping = false;
    std::thread m_Scan;
};
