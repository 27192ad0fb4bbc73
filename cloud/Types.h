#pragma once

#include <QString>

#include <chrono>
#include <cstdint>

// How the cloud client reaches the service. A site sets these in the program's settings; the
// service's address and credentials come with each job.
struct TQorNextSettings
{
    // PEM file of further trusted CA certificates (a site's own service), trusted beside the
    // system's; empty for none.
    QString CaFile;
    // Longest wait from the start of a request until it is sent (connect and TLS handshake).
    std::chrono::milliseconds ConnectTimeout{10000};
    // Longest wait without any progress once the request is sent.
    std::chrono::milliseconds TransferTimeout{30000};
    // Longest time one request may take from its start to the last byte of its answer, however
    // steadily the answer comes; well above ConnectTimeout and TransferTimeout together.
    std::chrono::milliseconds RequestDeadline{60000};
    // Largest answer taken, in bytes: a device list of many thousand devices fits with room to
    // spare. A larger answer is refused and its reading stopped.
    int64_t MaxAnswerSize{8 * 1024 * 1024};
};

enum TQorNextStatus
{
    nsConnecting,
    nsConnected, // never entered
    nsConnectionFailed,
    ncDisconnecting,
    nsDisconnected,
    nsAuthenticated,
    nsAutheticationFailed,
    nsBlocked
};

// What a progress display shows for the client: nothing, the login, or a request.
enum TQorNextProgressMode
{
    pmNone,
    pmConnecting,
    pmInitialize
};
