/*
 * Sends JSON bodies as HTTPS POSTs and waits for each answer in a local event loop. The
 * constructor builds one TLS configuration (system roots plus any PEM certificates from the
 * settings' CA file) and one network manager, both reused by every Post. Post wires lambdas to the
 * reply's signals to track connection progress, the answer's size and redirects, while a timer
 * polls the caller's abort check and the three time limits. Any of these ends the request through
 * stop, which keeps only the first reason and aborts the reply; once the loop returns, the result
 * is sorted into a failure kind or an answer with its status.
 */
#include "cloud/TQorNextHttp.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslError>
#include <QTimer>

namespace
{
using TClock = std::chrono::steady_clock;

// What the network side may hold of an answer before it is read.
constexpr qint64 ReadBufferSize = 64 * 1024;

// Keeps the non-null PEM certificates. error is set only when the file cannot be opened or yields
// none, so a file with some broken entries still gives its good ones without an error.
QList<QSslCertificate> ReadCertificates(const QString& fileName, QString& error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
    {
        error = "CA file " + fileName + " cannot be read: " + file.errorString();
        return {};
    }
    QList<QSslCertificate> certificates;
    for (const QSslCertificate& certificate : QSslCertificate::fromData(file.readAll(), QSsl::Pem))
        if (!certificate.isNull())
            certificates.append(certificate);
    if (certificates.isEmpty())
        error = "CA file " + fileName + " holds no PEM certificate";
    return certificates;
}
} // namespace

TQorNextHttp::TQorNextHttp(const TQorNextSettings& settings, std::chrono::milliseconds abortPoll)
    : m_Settings(settings), m_AbortPoll(abortPoll), m_SslConfiguration(QSslConfiguration::defaultConfiguration())
{
    m_SslConfiguration.setProtocol(QSsl::TlsV1_2OrLater);
    m_SslConfiguration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    // When the CA file yields nothing, the default configuration stays in use and the reason is
    // kept for CaFileError.
    if (!m_Settings.CaFile.isEmpty())
    {
        const QList<QSslCertificate> extra = ReadCertificates(m_Settings.CaFile, m_CaFileError);
        // Setting a list ends the on-demand loading of the system's roots: name them here.
        if (!extra.isEmpty())
            m_SslConfiguration.setCaCertificates(QSslConfiguration::systemCaCertificates() + extra);
    }
    m_Manager = std::make_unique<QNetworkAccessManager>();
    // The manager's own policy is user-verified too, so no redirect is followed without the check
    // in Post.
    m_Manager->setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
}

TQorNextHttp::~TQorNextHttp() = default;

TQorNextHttpResult TQorNextHttp::Post(const QUrl& url, const QByteArray& body, const std::function<bool()>& shouldAbort)
{
    TQorNextHttpResult result;
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
    {
        result.Failure = TQorNextHttpResult::hfNetwork;
        result.Reason = "Not an https address: " + url.toDisplayString();
        return result;
    }

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setSslConfiguration(m_SslConfiguration);
    // Every redirect is looked at below before it is followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);

    QEventLoop loop;
    // The reply is owned here and deleted when Post returns, so no answer outlives the call.
    const std::unique_ptr<QNetworkReply> reply(m_Manager->post(request, body));
    // The network side holds no more than this before the answer is read here.
    reply->setReadBufferSize(ReadBufferSize);
    QStringList sslErrors;
    bool connected = false;
    const TClock::time_point started = TClock::now();
    TClock::time_point lastProgress = started;
    TQorNextHttpResult::TFailure stopReason = TQorNextHttpResult::hfNone;
    QString stopText;
    QByteArray answer;

    // Only the first reason counts: a later stop, including any raised while the abort is being
    // handled, changes nothing. Aborting makes the reply finish, which ends the loop below.
    auto stop = [&](TQorNextHttpResult::TFailure failure, const QString& text) {
        if (stopReason != TQorNextHttpResult::hfNone)
            return;
        stopReason = failure;
        stopText = text;
        reply->abort();
    };
    // The message prefix is built once and completed by whichever size check trips.
    const QString tooLarge = QString("Answer larger than the limit of %1 bytes: ").arg(m_Settings.MaxAnswerSize);
    // Any of the connected signals marks the connection as made, which switches the timer from the
    // connect limit to the transfer limit and restarts the idle clock.
    auto progress = [&] {
        connected = true;
        lastProgress = TClock::now();
    };
    QObject::connect(reply.get(), &QNetworkReply::sslErrors, [&](const QList<QSslError>& errors) {
        for (const QSslError& error : errors)
            sslErrors.append(error.errorString());
    });
    QObject::connect(reply.get(), &QNetworkReply::encrypted, progress);
    QObject::connect(reply.get(), &QNetworkReply::requestSent, progress);
    QObject::connect(reply.get(), &QNetworkReply::uploadProgress, progress);
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, progress);
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, [&] {
        progress();
        // A size named up front is refused before any of the answer is read.
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > m_Settings.MaxAnswerSize)
            stop(TQorNextHttpResult::hfTooLarge, tooLarge + "Content-Length " + QString::number(length.toLongLong()));
    });
    // Takes what has come of the answer, never more than a byte past the limit: an answer without
    // a length is stopped as soon as it passes it.
    auto readAnswer = [&] {
        // The read is capped at one byte past the limit. For example, with a limit of 100 and 95
        // bytes held, at most 6 more are read, so reaching 101 trips the stop.
        answer += reply->read(m_Settings.MaxAnswerSize + 1 - answer.size());
        if (answer.size() > m_Settings.MaxAnswerSize)
            stop(TQorNextHttpResult::hfTooLarge, tooLarge + "reading stopped after " + QString::number(answer.size()));
    };
    QObject::connect(reply.get(), &QNetworkReply::readyRead, readAnswer);
    // Only an https target whose host matches the request's host, ignoring case, is let through.
    QObject::connect(reply.get(), &QNetworkReply::redirected, [&](const QUrl& target) {
        if (target.scheme() != QLatin1String("https"))
            stop(TQorNextHttpResult::hfRedirect,
                 "Redirect to a less secure address refused: " + target.toDisplayString());
        else if (target.host().compare(url.host(), Qt::CaseInsensitive) != 0)
            stop(TQorNextHttpResult::hfRedirect, "Redirect to another host refused: " + target.toDisplayString());
        else
            emit reply->redirectAllowed();
    });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);

    QTimer poll;
    poll.setInterval(m_AbortPoll);
    // Checked in this order on each tick: the caller's abort first, then the connect limit while
    // nothing has connected, then the idle limit once something has, then the overall deadline.
    // With the defaults, an answer trickling in every second never trips the 30 s idle limit but
    // is stopped at 60 s.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const TClock::time_point now = TClock::now();
        if (shouldAbort && shouldAbort())
            stop(TQorNextHttpResult::hfAborted, "Request aborted");
        else if (!connected && now - started >= m_Settings.ConnectTimeout)
            stop(TQorNextHttpResult::hfTimeout,
                 QString("No connection within %1 ms").arg(m_Settings.ConnectTimeout.count()));
        else if (connected && now - lastProgress >= m_Settings.TransferTimeout)
            stop(TQorNextHttpResult::hfTimeout,
                 QString("No answer within %1 ms").arg(m_Settings.TransferTimeout.count()));
        else if (now - started >= m_Settings.RequestDeadline)
            stop(TQorNextHttpResult::hfTimeout,
                 QString("No complete answer within %1 ms").arg(m_Settings.RequestDeadline.count()));
    });
    poll.start();
    // A reply that has already finished emitted finished before the loop existed, so exec would
    // never be quit. It is skipped then.
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    poll.stop();
    // Takes the bytes still buffered after the last readyRead; a stopped request keeps no body.
    if (stopReason == TQorNextHttpResult::hfNone)
        readAnswer(); // what is left of it

    if (stopReason != TQorNextHttpResult::hfNone)
    {
        result.Failure = stopReason;
        result.Reason = stopText;
        return result;
    }
    const QNetworkReply::NetworkError error = reply->error();
    result.Status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Any reported certificate problem counts as a failed secure connection, even when Qt gave
    // another error code, and the status is dropped.
    if (error == QNetworkReply::SslHandshakeFailedError || !sslErrors.isEmpty())
    {
        result.Failure = TQorNextHttpResult::hfSecure;
        result.Status = 0;
        result.Reason = reply->errorString();
        if (!sslErrors.isEmpty())
            result.Reason += " (" + sslErrors.join("; ") + ")";
    }
    else if (error == QNetworkReply::NoError || result.Status != 0)
        result.Body = answer; // an answer, perhaps with an error status
    else
    {
        result.Failure = TQorNextHttpResult::hfNetwork;
        result.Reason = reply->errorString();
    }
    return result;
}
