#pragma once

#include "sim/TSimCommandModule.h"
#include "sim/TSimConfigModule.h"
#include "sim/TSimFlash.h"
#include "sim/TSimGsmOperators.h"
#include "sim/TSimWifiFota.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

// The module's whole command side for tests of a complete link: the connect sequence's answers
// (TSimCommandModule), the configuration image (TSimConfigModule) and the flash (TSimFlash) behind
// one request handler that a link-level simulated module (HID or UDP) calls. Two switches serve the
// fault tests: the module falls silent, or one request is dropped (neither answered nor carried
// out) and an action of the test runs in its place, such as pulling the plug.
class TSimWholeModule
{
public:
    TSimWholeModule();

    [[nodiscard]] bool Load(const QString& imageFile, QString* error = nullptr);

    TSimCommandModule& Commands() { return *m_Commands; }
    TSimConfigModule& Config() { return *m_Config; }
    TSimFlash& Flash() { return *m_Flash; }
    TSimGsmOperators& GsmOperators() { return *m_GsmOperators; }
    TSimWifiFota& WifiFota() { return *m_WifiFota; }

    // The reply to one request without its CR LF: answer and terminator, or empty for none.
    QByteArray Handle(const QString& request);
    // A handler for TSimHidModule::SetRequestHandler and TSimUdpModule::SetRequestHandler; it refers
    // to this object, which must outlive the link module's use of it.
    std::function<QByteArray(const QString&)> Handler();

    void SetSilent(bool silent);
    // The nth request from now that starts with prefix is dropped and action runs (on the thread
    // that handles the request); afterwards requests are answered as before.
    void DropAt(const QString& prefix, int nth, std::function<void()> action = {});
    int Dropped() const;

private:
    std::shared_ptr<TSimCommandModule> m_Commands;
    std::shared_ptr<TSimConfigModule> m_Config;
    std::shared_ptr<TSimFlash> m_Flash;
    std::shared_ptr<TSimGsmOperators> m_GsmOperators;
    std::shared_ptr<TSimWifiFota> m_WifiFota;

    mutable std::mutex m_Lock; // guards the switches below
    bool m_Silent = false;
    QString m_DropPrefix;
    int m_DropCountdown = 0;
    std::function<void()> m_DropAction;
    int m_Dropped = 0;
};
