#pragma once

#include "sim/TSimCommandModule.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <chrono>
#include <mutex>
#include <optional>

// The module's one-shot commands as they reach it: restart "IPState:SRTime=86395", factory reset
// "REM:FRESET=1", test report "Quarl:TESTR=1", alarm stop "Quarl:ASTOP=1", the modem's AT log
// "GSMState:ATLOG=..." / "GSMState:ATLOG1=..." and the clock "DateTime:NowStr=...". Each is recorded
// in the order it arrives; the module answers it as any property write.
//
// A command may be given a transit time (a slow relay): written to the link, it reaches the module
// only that much later, and is lost when the link closes meanwhile. The in-process connector asks
// TransitDelay for every request it is given.
class TSimOneShotCommands
{
public:
    // The one-shot command a request carries ("PROP => " taken off), or empty for any other request.
    static QString CommandOf(const QString& request);

    // Commands starting with prefix take this long to reach the module.
    void SetTransitDelay(const QString& prefix, std::chrono::milliseconds delay);
    std::chrono::milliseconds TransitDelay(const QString& request) const;

    // A request that reached the module: recorded when it is a one-shot command; never answers, so
    // the module's own answer follows (chain it: return commands.Handle(r, c) ? ... : flash.Handle(r, c)).
    std::optional<TSimCommandModule::TReply> Handle(const QString& request, int count);

    QStringList Commands() const;
    void Clear();

private:
    mutable std::mutex m_Lock;
    QList<QPair<QString, std::chrono::milliseconds>> m_Delays;
    QStringList m_Commands;
};
