#pragma once

#include <QString>

// What the end of a successful read asks of the modem firmware list: whether it holds an update for
// the module's modem firmware version, with the entry's comment as stored (Base64 of UTF-8 text),
// and the sending of that update.
class TModemFotaLink
{
public:
    virtual ~TModemFotaLink() = default;
    virtual bool HasModemFotaUpdate(const QString& version, QString& comment) = 0;
    virtual void SendModemFotaUpdate() = 0;
};

// What the end of a successful read asks of the status module: start following the module's events.
class TEventFollowLink
{
public:
    virtual ~TEventFollowLink() = default;
    virtual void FollowEvents() = 0;
};
