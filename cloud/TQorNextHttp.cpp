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
    if (!m_Settings.CaFile.isEmpty())
    {
        const QList<QSslCertificate> extra = ReadCertificates(m_Settings.CaFile, m_CaFileError);
        // Setting a list ends the on-demand loading of the system's roots: name them here.
        if (!extra.isEmpty())
            m_SslConfiguration.setCaCertificates(QSslConfiguration::systemCaCertificates() + extra);
    }
    m_Manager = std::make_unique<QNetworkAccessManager>();
    m_Manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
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
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);

    QEventLoop loop;
    const std::unique_ptr<QNetworkReply> reply(m_Manager->post(request, body));
    QStringList sslErrors;
    bool connected = false;
    const TClock::time_point started = TClock::now();
    TClock::time_point lastProgress = started;
    TQorNextHttpResult::TFailure stopReason = TQorNextHttpResult::hfNone;
    QString stopText;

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
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, progress);
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);

    QTimer poll;
    poll.setInterval(m_AbortPoll);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const TClock::time_point now = TClock::now();
        if (shouldAbort && shouldAbort())
        {
            stopReason = TQorNextHttpResult::hfAborted;
            stopText = "Request aborted";
        }
        else if (!connected && now - started >= m_Settings.ConnectTimeout)
        {
            stopReason = TQorNextHttpResult::hfTimeout;
            stopText = QString("No connection within %1 ms").arg(m_Settings.ConnectTimeout.count());
        }
        else if (connected && now - lastProgress >= m_Settings.TransferTimeout)
        {
            stopReason = TQorNextHttpResult::hfTimeout;
            stopText = QString("No answer within %1 ms").arg(m_Settings.TransferTimeout.count());
        }
        if (stopReason != TQorNextHttpResult::hfNone)
            reply->abort();
    });
    poll.start();
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    poll.stop();

    if (stopReason != TQorNextHttpResult::hfNone)
    {
        result.Failure = stopReason;
        result.Reason = stopText;
        return result;
    }
    const QNetworkReply::NetworkError error = reply->error();
    result.Status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (error == QNetworkReply::InsecureRedirectError)
    {
        result.Failure = TQorNextHttpResult::hfRedirect;
        result.Status = 0;
        result.Reason = "Redirect to a less secure address refused: " + reply->errorString();
    }
    else if (error == QNetworkReply::SslHandshakeFailedError || !sslErrors.isEmpty())
    {
        result.Failure = TQorNextHttpResult::hfSecure;
        result.Status = 0;
        result.Reason = reply->errorString();
        if (!sslErrors.isEmpty())
            result.Reason += " (" + sslErrors.join("; ") + ")";
    }
    else if (error == QNetworkReply::NoError || result.Status != 0)
        result.Body = reply->readAll(); // an answer, perhaps with an error status
    else
    {
        result.Failure = TQorNextHttpResult::hfNetwork;
        result.Reason = reply->errorString();
    }
    return result;
}
