#pragma once

#include "cloud/Types.h"

#include <QByteArray>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QNetworkAccessManager;

// The outcome of one POST.
struct TQorNextHttpResult
{
    enum TFailure
    {
        hfNone,     // an answer came: see Status
        hfNetwork,  // no answer (refused, unreachable, closed)
        hfSecure,   // no secure connection: certificate, host name or TLS version refused
        hfRedirect, // a redirect to a less secure address or to another host was refused
        hfTimeout,  // connect or transfer time-out, or the request's deadline passed
        hfTooLarge, // the answer was larger than the settings allow; its reading was stopped
        hfAborted   // the caller gave up
    };

    TFailure Failure = hfNone;
    int Status = 0; // HTTP status; 0 when no answer came
    QByteArray Body;
    QString Reason; // why it failed, for the log
};

// HTTPS POST of JSON bodies for the cloud client, on the thread that creates it (its event loop
// runs only while a request waits). TLS 1.2 or later, the peer's certificate and host name
// checked against the system's CA certificates and the settings' CA file. A redirect is followed
// only to https on the request's own host: a 307 or 308 sends the body (the login's credentials)
// again. An answer is read only up to the settings' size limit, and a request ends at its
// deadline however steadily its answer comes.
class TQorNextHttp
{
public:
    explicit TQorNextHttp(const TQorNextSettings& settings,
                          std::chrono::milliseconds abortPoll = std::chrono::milliseconds(20));
    ~TQorNextHttp();

    TQorNextHttp(const TQorNextHttp&) = delete;
    TQorNextHttp& operator=(const TQorNextHttp&) = delete;

    // Posts body (JSON) to url and waits for the answer. shouldAbort is asked every abortPoll while
    // the request runs; when it returns true the request is aborted at once.
    TQorNextHttpResult Post(const QUrl& url, const QByteArray& body, const std::function<bool()>& shouldAbort);

    // Why the settings' CA file gave no certificate; empty when it did or none is set.
    const QString& CaFileError() const { return m_CaFileError; }

private:
    TQorNextSettings m_Settings;
    std::chrono::milliseconds m_AbortPoll;
    QSslConfiguration m_SslConfiguration;
    QString m_CaFileError;
    std::unique_ptr<QNetworkAccessManager> m_Manager;
};
