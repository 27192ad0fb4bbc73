#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>

// What the module registry needs of the QOR.Next cloud client: hand it one job, learn when the job
// has ended, read its result. The client itself is TQorNextClient; tests of the callers use a fake.

enum TQorNextClientTodoType
{
    tdNothing,
    tdGetDeviceList,
    tdGetKandrosIdentifier
};

// One job: the service's address and credentials and one thing to do.
struct TQorNextClientJob
{
    QString Host;
    uint32_t Port = 0;
    QString CompanyName;
    QString UserName;
    QString Password; // already decrypted; never logged
    TQorNextClientTodoType TodoType = tdNothing;
    QString Todo; // the device identifier for tdGetKandrosIdentifier
};

// Relay connection data of one device, as the service hands it out.
struct TQorNextConnectionParameters
{
    QString Host;
    int32_t Port = 0;
    QString KandrosIdentifier;

    bool operator==(const TQorNextConnectionParameters&) const = default;
};

// One device of the account's device list.
struct TQorNextDevice
{
    QString Id;
    QString DeviceType;
    QString Iccs; // the ICC values of its connections joined by ","

    bool operator==(const TQorNextDevice&) const = default;
};

using TQorNextJobNumber = uint64_t;

class TQorNextClientLink
{
public:
    virtual ~TQorNextClientLink() = default;

    // Starts a job and returns its number (never 0). A job still running is replaced: its done is
    // never run and its results are dropped. The error message, the device list and the connection
    // parameters of the previous job are cleared. done (may be empty) runs once on the main thread
    // when the job ends, whatever the outcome (a failed login too); the results are then in place.
    virtual TQorNextJobNumber Open(const TQorNextClientJob& job, std::function<void()> done) = 0;

    // The message of the last job that ended, then cleared: empty after success, otherwise the
    // service's error text or a message of the client ("ConnectionError", ...), never "null".
    virtual QString ErrorMessage() = 0;
    // The device list of the last successful device-list job, handed over once.
    virtual QList<TQorNextDevice> TakeDeviceList() = 0;
    // The relay parameters of the last successful identifier job (empty otherwise).
    virtual TQorNextConnectionParameters ConnectionParameters() = 0;

    // Whether the client has taken job up (its requests go out, or it has ended): until then the
    // client may still be busy with its own start or with the job before.
    virtual bool Begun(TQorNextJobNumber job) = 0;

    // The caller no longer waits for job: when it is still running it ends without running its done
    // and without touching the results. A finished or unknown job is ignored.
    virtual void Abandon(TQorNextJobNumber job) = 0;
};
