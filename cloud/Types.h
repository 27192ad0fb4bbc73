#pragma once

#include <QString>

#include <chrono>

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
