#pragma once

#include "support/ExternalTool.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// Certificates made at test time with the openssl program: a test CA that the client is told to
// trust, a server certificate from it for 127.0.0.1, one from it for another host name, and a
// server certificate from a second CA that the client does not know.
class TTestPki
{
public:
    struct TServerCertificate
    {
        QString Cert;
        QString Key;
    };

    static const TTestPki& Instance()
    {
        static const TTestPki pki;
        return pki;
    }

    bool Ok() const { return m_Error.isEmpty(); }
    const QString& Error() const { return m_Error; }
    QString CaFile() const { return Path("ca.pem"); }
    TServerCertificate Trusted() const { return {Path("server.pem"), Path("server.key")}; }
    TServerCertificate WrongHost() const { return {Path("otherhost.pem"), Path("otherhost.key")}; }
    TServerCertificate Untrusted() const { return {Path("stranger.pem"), Path("stranger.key")}; }

private:
    TTestPki()
    {
        if (!m_Dir.isValid())
        {
            m_Error = "No temporary folder";
            return;
        }
        MakeCa("ca", "Kandros Test CA");
        MakeCa("otherca", "Unknown Test CA");
        MakeServer("server", "ca", "IP:127.0.0.1,DNS:localhost");
        MakeServer("otherhost", "ca", "DNS:other.example");
        MakeServer("stranger", "otherca", "IP:127.0.0.1,DNS:localhost");
    }

    QString Path(const QString& name) const { return m_Dir.filePath(name); }

    void Run(const QStringList& arguments)
    {
        if (!m_Error.isEmpty())
            return;
        const TToolResult result = RunTool("openssl", arguments);
        if (!result.Ok())
            m_Error = "openssl " + arguments.join(' ') + ": " + QString::fromUtf8(result.errors);
    }

    void MakeCa(const QString& name, const QString& commonName)
    {
        Run({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
             Path(name + ".key"), "-out", Path(name + ".pem"), "-days", "2", "-subj", "/CN=" + commonName, "-addext",
             "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
    }

    void MakeServer(const QString& name, const QString& ca, const QString& altNames)
    {
        Run({"req",
             "-x509",
             "-newkey",
             "ec",
             "-pkeyopt",
             "ec_paramgen_curve:prime256v1",
             "-nodes",
             "-keyout",
             Path(name + ".key"),
             "-out",
             Path(name + ".pem"),
             "-days",
             "2",
             "-subj",
             "/CN=" + name,
             "-CA",
             Path(ca + ".pem"),
             "-CAkey",
             Path(ca + ".key"),
             "-addext",
             "subjectAltName=" + altNames,
             "-addext",
             "basicConstraints=CA:FALSE",
             "-addext",
             "extendedKeyUsage=serverAuth",
             "-addext",
             "keyUsage=digitalSignature"});
    }

    QTemporaryDir m_Dir;
    QString m_Error;
};

struct TSimQorNextServerOptions
{
    TTestPki::TServerCertificate Certificate = TTestPki::Instance().Trusted();
    bool Tls10Only = false;
    bool Silent = false; // accepts no connection
};

// The simulated cloud service (tests/sim/SimQorNextServer.py) as a child process on loopback.
class TSimQorNextServer
{
public:
    using TOptions = TSimQorNextServerOptions;

    explicit TSimQorNextServer(const QJsonObject& routes, const TOptions& options = {})
    {
        if (!SetRoutes(routes))
            return;
        QStringList arguments{QString(TestPaths::SimDir) + "/SimQorNextServer.py",
                              "--cert",
                              options.Certificate.Cert,
                              "--key",
                              options.Certificate.Key,
                              "--script",
                              ScriptFile(),
                              "--log",
                              LogFile()};
        if (options.Tls10Only)
            arguments << "--tls"
                      << "1.0";
        if (options.Silent)
            arguments << "--silent";
        m_Process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_Process.start(PythonProgram(), arguments);
        QByteArray line;
        while (!line.contains('\n') && m_Process.waitForReadyRead(15000))
            line += m_Process.readAllStandardOutput();
        const QList<QByteArray> parts = line.trimmed().split(' ');
        if (parts.size() == 3 && parts[0] == "PORT")
        {
            m_Port = parts[1].toUShort();
            m_PlainPort = parts[2].toUShort();
        }
    }

    ~TSimQorNextServer()
    {
        m_Process.kill();
        m_Process.waitForFinished(5000);
    }

    TSimQorNextServer(const TSimQorNextServer&) = delete;
    TSimQorNextServer& operator=(const TSimQorNextServer&) = delete;

    bool Started() const { return m_Port != 0; }
    uint16_t Port() const { return m_Port; }
    // A plain HTTP listener of the same service that logs whatever reaches it.
    uint16_t PlainPort() const { return m_PlainPort; }

    // Replaces the canned answers (between jobs: the server reads them for every request).
    bool SetRoutes(const QJsonObject& routes)
    {
        QSaveFile script(ScriptFile());
        if (!script.open(QIODevice::WriteOnly))
            return false;
        script.write(QJsonDocument(QJsonObject{{"routes", routes}}).toJson());
        return script.commit();
    }

    // Forgets the requests received so far (between jobs).
    void ClearRequests() { QFile(LogFile()).resize(0); }

    // Every request received so far: scheme, path, raw body, body as Python's json read it
    // (null when it could not), Content-Type; or handshakeFailed for a failed TLS handshake.
    QList<QJsonObject> Requests() const
    {
        QList<QJsonObject> requests;
        QFile file(LogFile());
        if (!file.open(QIODevice::ReadOnly))
            return requests;
        for (const QByteArray& line : file.readAll().split('\n'))
            if (!line.trimmed().isEmpty())
                requests.append(QJsonDocument::fromJson(line).object());
        return requests;
    }

    // The requests to path, in order.
    QList<QJsonObject> Requests(const QString& path) const
    {
        QList<QJsonObject> matching;
        for (const QJsonObject& request : Requests())
            if (request.value("path").toString() == path)
                matching.append(request);
        return matching;
    }

    // The paths of the HTTP requests, in order.
    QStringList Paths() const
    {
        QStringList paths;
        for (const QJsonObject& request : Requests())
            if (request.contains("path"))
                paths.append(request.value("path").toString());
        return paths;
    }

    // How the streamed answers to path ended: size, sent (bytes written before the client went
    // away) and complete.
    QList<QJsonObject> Streamed(const QString& path) const
    {
        QList<QJsonObject> streamed;
        for (const QJsonObject& entry : Requests())
            if (entry.value("streamed").toString() == path)
                streamed.append(entry);
        return streamed;
    }

private:
    QString LogFile() const { return m_Dir.filePath("requests.jsonl"); }
    QString ScriptFile() const { return m_Dir.filePath("script.json"); }

    QTemporaryDir m_Dir;
    QProcess m_Process;
    uint16_t m_Port = 0;
    uint16_t m_PlainPort = 0;
};

// One canned answer of the simulated service.
inline QJsonObject Answer(const QJsonValue& body, int status = 200, double delaySeconds = 0,
                          const QJsonObject& headers = {})
{
    return QJsonObject{{"status", status}, {"body", body}, {"delay", delaySeconds}, {"headers", headers}};
}

// An answer whose body is padded with spaces to size bytes and sent a chunk at a time, interval
// seconds apart; framing is "length" (with Content-Length), "chunked" or "close" (ended by closing).
inline QJsonObject StreamedAnswer(const QJsonValue& body, qint64 size, const QString& framing, qint64 chunk = 65536,
                                  double intervalSeconds = 0)
{
    QJsonObject answer = Answer(body);
    answer.insert("stream",
                  QJsonObject{{"size", size}, {"chunk", chunk}, {"interval", intervalSeconds}, {"framing", framing}});
    return answer;
}

namespace QorNextPaths
{
inline const QString Login = "/api/auth/login";
inline const QString Logout = "/api/auth/logout";
inline const QString DeviceList = "/api/devices/getDeviceList";
inline const QString KandrosIdentifier = "/api/kandros/getKandrosIdentifier";
} // namespace QorNextPaths
