#include "cloud/QorNextTestSupport.h"

#include "cloud/TQorNextClient.h"
#include "support/Pump.h"
#include "support/QtPrinters.h"
#include "support/TLogCapture.h"
#include "support/TestChild.h"

#include <QSslCertificate>
#include <QSslCipher>
#include <QSslConfiguration>
#include <QSslSocket>

#include <gtest/gtest.h>

#include <cstdio>

#include <atomic>
#include <memory>

using namespace std::chrono_literals;

namespace
{
// How long a wait for something that must happen may last on a loaded machine; a passing wait
// ends as soon as its condition holds.
constexpr std::chrono::seconds Patience{60};

const QString Password = QStringLiteral("pw,with\"quote;");
const QString SessionId = QStringLiteral("SESSION-7f3a9c");

QJsonObject LoginOk()
{
    return Answer(QJsonObject{{"successful", true}, {"errorMessage", QJsonValue::Null}, {"sessionId", SessionId}});
}

QJsonObject Refused(const QJsonValue& message)
{
    QJsonObject body{{"successful", false}};
    if (!message.isUndefined())
        body.insert("errorMessage", message);
    return Answer(body);
}

QJsonObject LogoutOk()
{
    return Answer(QJsonObject{{"successful", true}, {"errorMessage", QJsonValue::Null}});
}

QJsonObject DeviceListOk()
{
    const QJsonArray devices{
        QJsonObject{{"id", "010000001A2B3C"},
                    {"deviceType", "QUARL4 PRO"},
                    {"connectionInfos", QJsonArray{QJsonObject{{"accountNumber", "1234"}, {"icc", "8936123"}},
                                                   QJsonObject{{"accountNumber", "12"}, {"icc", "89361"}},
                                                   QJsonObject{{"accountNumber", "77"}, {"icc", "4455"}}}}},
        QJsonObject{{"id", "02AABBCCDDEEFF"}, {"deviceType", "QUARL4"}, {"isBlocked", true}},
    };
    return Answer(QJsonObject{{"successful", true}, {"errorMessage", "null"}, {"hash", "h1"}, {"devices", devices}});
}

QJsonObject IdentifierOk(const QString& host, const QJsonValue& port = 5010)
{
    return Answer(QJsonObject{{"successful", true},
                              {"errorMessage", QJsonValue::Null},
                              {"kandrosId", "K-0042"},
                              {"serverHostName", host},
                              {"serverPort", port}});
}

// The routes of a service that accepts everything.
QJsonObject GoodRoutes()
{
    return QJsonObject{{QorNextPaths::Login, LoginOk()},
                       {QorNextPaths::DeviceList, DeviceListOk()},
                       {QorNextPaths::KandrosIdentifier, IdentifierOk("relay.example")},
                       {QorNextPaths::Logout, LogoutOk()}};
}

QJsonObject With(QJsonObject routes, const QString& path, const QJsonValue& answer)
{
    routes.insert(path, answer);
    return routes;
}

TQorNextClientJob Job(uint16_t port, TQorNextClientTodoType todo, const QString& device = {})
{
    TQorNextClientJob job;
    job.Host = "127.0.0.1";
    job.Port = port;
    job.CompanyName = "Acme Kft";
    job.UserName = "installer";
    job.Password = Password;
    job.TodoType = todo;
    job.Todo = device;
    return job;
}

TQorNextTiming FastTiming()
{
    TQorNextTiming timing;
    timing.passInterval = 10ms;
    timing.abortPoll = 10ms;
    timing.stopWait = 15s; // far below the service's delays: a stop that waited for them would fail
    return timing;
}

class QorNextClientTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TTestPki::Instance().Ok()) << TTestPki::Instance().Error().toStdString();
        m_Settings.CaFile = TTestPki::Instance().CaFile();
        m_Settings.ConnectTimeout = 30s;
        m_Settings.TransferTimeout = 30s;
    }

    TQorNextClient& Client()
    {
        if (!m_Client)
            m_Client = std::make_unique<TQorNextClient>(m_Settings, FastTiming());
        return *m_Client;
    }

    // Opens job with a done that counts its runs.
    TQorNextJobNumber Open(const TQorNextClientJob& job, std::atomic<int>& doneCount)
    {
        return Client().Open(job, [&doneCount] { ++doneCount; });
    }

    // Runs job to its end: its done has run and the client has gone idle (nothing can follow).
    int RunJob(const TQorNextClientJob& job)
    {
        std::atomic<int> doneCount{0};
        Open(job, doneCount);
        EXPECT_TRUE(PumpUntil([&] { return doneCount.load() > 0 && !Client().Active(); }, Patience));
        return doneCount.load();
    }

    TLogCapture m_Log; // outlives the client's thread
    TQorNextSettings m_Settings;
    std::unique_ptr<TQorNextClient> m_Client;
};

// A device-list job logs in, fetches the list, logs out; the bodies are what the service expects,
// and neither the password nor the session identifier reaches the log.
TEST_F(QorNextClientTest, DeviceListJobLogsInFetchesAndLogsOut)
{
    TSimQorNextServer server(GoodRoutes());
    ASSERT_TRUE(server.Started());

    EXPECT_EQ(RunJob(Job(server.Port(), tdGetDeviceList)), 1);
    ASSERT_TRUE(PumpUntil([&] { return server.Requests(QorNextPaths::Logout).size() == 1; }, Patience));

    EXPECT_EQ(Client().ErrorMessage(), "");
    const QList<TQorNextDevice> devices = Client().TakeDeviceList();
    ASSERT_EQ(devices.size(), 2);
    EXPECT_EQ(devices[0], (TQorNextDevice{"010000001A2B3C", "QUARL4 PRO", "8936123,4455"}));
    EXPECT_EQ(devices[1], (TQorNextDevice{"02AABBCCDDEEFF", "QUARL4", ""}));
    EXPECT_TRUE(Client().TakeDeviceList().isEmpty()) << "the list is handed over once";
    EXPECT_EQ(Client().Status(), nsDisconnected);
    EXPECT_EQ(Client().Todo(), tdNothing);

    EXPECT_EQ(server.Paths(), (QStringList{QorNextPaths::Login, QorNextPaths::DeviceList, QorNextPaths::Logout}));
    const QJsonObject login = server.Requests(QorNextPaths::Login).first();
    EXPECT_EQ(login.value("json").toObject(),
              (QJsonObject{{"companyName", "Acme Kft"}, {"userName", "installer"}, {"password", Password}}));
    EXPECT_TRUE(login.value("raw").toString().startsWith(R"({"companyName":"Acme Kft","userName":"installer",)"));
    EXPECT_EQ(login.value("contentType").toString(), "application/json");
    EXPECT_EQ(server.Requests(QorNextPaths::DeviceList).first().value("json").toObject(),
              (QJsonObject{{"sessionId", SessionId}, {"hash", " "}}));
    EXPECT_EQ(server.Requests(QorNextPaths::Logout).first().value("json").toObject(),
              (QJsonObject{{"sessionId", SessionId}}));

    const QString log = m_Log.Lines().join('\n');
    EXPECT_TRUE(log.contains("URL: https://127.0.0.1:" + QString::number(server.Port()) + QorNextPaths::Login));
    EXPECT_FALSE(log.contains("pw,with")) << qPrintable(log);
    EXPECT_FALSE(log.contains("quote;")) << qPrintable(log);
    EXPECT_FALSE(log.contains(SessionId)) << qPrintable(log);
    EXPECT_EQ(m_Log.Count("Login", "SessionId: *****"), 1);
}

// The relay parameters of one device; "localhost" stands for the cloud service's own host. Each job
// starts without the parameters of the one before.
TEST_F(QorNextClientTest, IdentifierJobFillsTheConnectionParameters)
{
    struct TCase
    {
        const char* serverHostName;
        const char* expectedHost;
    };
    const TCase cases[] = {{"relay.example", "relay.example"}, {"localhost", "127.0.0.1"}};
    TSimQorNextServer server(GoodRoutes());
    ASSERT_TRUE(server.Started());
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.serverHostName);
        ASSERT_TRUE(
            server.SetRoutes(With(GoodRoutes(), QorNextPaths::KandrosIdentifier, IdentifierOk(c.serverHostName))));
        server.ClearRequests();

        EXPECT_EQ(RunJob(Job(server.Port(), tdGetKandrosIdentifier, "0100000012AB34")), 1);
        EXPECT_EQ(Client().ErrorMessage(), "");
        EXPECT_EQ(Client().ConnectionParameters(), (TQorNextConnectionParameters{c.expectedHost, 5010, "K-0042"}));
        EXPECT_EQ(server.Requests(QorNextPaths::KandrosIdentifier).first().value("json").toObject(),
                  (QJsonObject{{"sessionId", SessionId}, {"deviceId", "0100000012AB34"}}));
        ASSERT_TRUE(PumpUntil([&] { return server.Requests(QorNextPaths::Logout).size() == 1; }, Patience));
    }

    // A later job that fails leaves nothing of the earlier one's parameters behind.
    ASSERT_TRUE(server.SetRoutes(With(GoodRoutes(), QorNextPaths::KandrosIdentifier, Refused("Access denied"))));
    EXPECT_EQ(RunJob(Job(server.Port(), tdGetKandrosIdentifier, "0100000012AB34")), 1);
    EXPECT_EQ(Client().ErrorMessage(), "Access denied");
    EXPECT_EQ(Client().ConnectionParameters(), TQorNextConnectionParameters{});
}

// Every way a job can fail ends it once, with a message the callers cannot take for success, and
// without a second attempt.
TEST_F(QorNextClientTest, FailedJobsEndOnceWithAMessage)
{
    struct TCase
    {
        const char* name;
        QString path;
        QJsonObject answer;
        TQorNextClientTodoType todo;
        QString message;
        bool loggedOut;
        TQorNextStatus statusAfterFailure; // nsConnecting, nsAuthenticated: left as it was
    };
    const TCase cases[] = {
        {"wrong password", QorNextPaths::Login, Refused("Invalid username or password"), tdGetDeviceList,
         "Invalid username or password", false, nsAutheticationFailed},
        {"user blocked", QorNextPaths::Login, Refused("User blocked"), tdGetDeviceList, "User blocked", false,
         nsBlocked},
        {"login refused without text", QorNextPaths::Login, Refused(QJsonValue::Null), tdGetDeviceList,
         TQorNextClient::RequestFailed, false, nsConnecting},
        {"login refused with empty text", QorNextPaths::Login, Refused(""), tdGetDeviceList,
         TQorNextClient::RequestFailed, false, nsConnecting},
        {"login refused without message", QorNextPaths::Login, Refused(QJsonValue::Undefined), tdGetKandrosIdentifier,
         TQorNextClient::RequestFailed, false, nsConnecting},
        {"login answer is not JSON", QorNextPaths::Login, Answer("<html>busy</html>"), tdGetDeviceList,
         TQorNextClient::InvalidResponse, false, nsConnecting},
        {"login status 500", QorNextPaths::Login, Answer(QJsonObject{{"successful", true}}, 500), tdGetDeviceList,
         TQorNextClient::ConnectionError, false, nsConnecting},
        {"device list unauthorized", QorNextPaths::DeviceList, Refused("Unauthorized"), tdGetDeviceList, "Unauthorized",
         false, nsConnectionFailed},
        {"device list refused with null", QorNextPaths::DeviceList, Refused(QJsonValue::Null), tdGetDeviceList,
         TQorNextClient::RequestFailed, true, nsAuthenticated},
        {"identifier access denied", QorNextPaths::KandrosIdentifier, Refused("Access denied"), tdGetKandrosIdentifier,
         "Access denied", false, nsAutheticationFailed},
        {"identifier port not a number", QorNextPaths::KandrosIdentifier, IdentifierOk("relay.example", "50x"),
         tdGetKandrosIdentifier, TQorNextClient::InvalidResponse, true, nsAuthenticated},
        {"identifier port out of range", QorNextPaths::KandrosIdentifier, IdentifierOk("relay.example", 70000),
         tdGetKandrosIdentifier, TQorNextClient::InvalidResponse, true, nsAuthenticated},
    };
    TSimQorNextServer server(GoodRoutes());
    ASSERT_TRUE(server.Started());
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(server.SetRoutes(With(GoodRoutes(), c.path, c.answer)));
        server.ClearRequests();

        EXPECT_EQ(RunJob(Job(server.Port(), c.todo, "0100000012AB34")), 1);
        EXPECT_EQ(Client().ErrorMessage(), c.message);
        EXPECT_EQ(Client().ErrorMessage(), "") << "the message is handed over once";
        EXPECT_TRUE(Client().TakeDeviceList().isEmpty());
        EXPECT_EQ(Client().ConnectionParameters(), TQorNextConnectionParameters{});
        EXPECT_EQ(server.Requests(c.path).size(), 1) << "no second attempt";
        EXPECT_EQ(server.Requests(QorNextPaths::Logout).size(), c.loggedOut ? 1 : 0);
        if (c.statusAfterFailure != nsConnecting && c.statusAfterFailure != nsAuthenticated)
        {
            EXPECT_EQ(m_Log.Count("SetStatus", "New status: " + TQorNextClient::StatusName(c.statusAfterFailure)), 1);
        }
        m_Log.Clear();
    }
}

// A job whose service address cannot be used ends at once, without any traffic.
TEST_F(QorNextClientTest, JobWithoutAUsableAddressEnds)
{
    struct TCase
    {
        const char* host;
        uint32_t port;
    };
    const TCase cases[] = {{"", 443}, {"  ", 443}, {"127.0.0.1", 0}, {"127.0.0.1", 70000}, {"bad host/x", 443}};
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.host);
        TQorNextClientJob job = Job(443, tdGetDeviceList);
        job.Host = c.host;
        job.Port = c.port;
        EXPECT_EQ(RunJob(job), 1);
        EXPECT_EQ(Client().ErrorMessage(), TQorNextClient::ConnectionError);
        EXPECT_EQ(Client().Status(), nsDisconnected);
    }
}

// No secure connection, no request: a certificate of an unknown CA and a certificate for another
// host are refused, with the reason in the log.
TEST_F(QorNextClientTest, UntrustedCertificatesAreRefused)
{
    struct TCase
    {
        const char* name;
        TTestPki::TServerCertificate certificate;
        const char* reason; // a part of the logged reason
    };
    const TCase cases[] = {
        {"unknown CA", TTestPki::Instance().Untrusted(), "issuer certificate"},
        {"other host name", TTestPki::Instance().WrongHost(), "host name did not match"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        TSimQorNextServerOptions options;
        options.Certificate = c.certificate;
        TSimQorNextServer server(GoodRoutes(), options);
        ASSERT_TRUE(server.Started());

        EXPECT_EQ(RunJob(Job(server.Port(), tdGetDeviceList)), 1);
        EXPECT_EQ(Client().ErrorMessage(), TQorNextClient::SecureConnectionFailed);
        EXPECT_TRUE(server.Paths().isEmpty()) << qPrintable(server.Paths().join(','));
        EXPECT_EQ(m_Log.Lines("Login", "Exception:").filter(c.reason, Qt::CaseInsensitive).size(), 1)
            << qPrintable(m_Log.Lines().join('\n'));
        m_Log.Clear();
    }
}

// Runs in a child process whose OpenSSL allows TLS 1.0 (as an old system's may): a TLS socket
// that leaves the version to the library gets through to the server, the cloud client does not.
// Arguments: the server's port, the CA file.
KANDROS_TEST_CHILD(QorNextOldTlsJob)
{
    const uint16_t port = arguments.value(0).toUShort();
    const QString caFile = arguments.value(1);
    QSslSocket socket;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setProtocol(QSsl::AnyProtocol);
    configuration.setCaCertificates(QSslCertificate::fromPath(caFile));
    socket.setSslConfiguration(configuration);
    socket.connectToHostEncrypted("127.0.0.1", port);
    const bool encrypted = socket.waitForEncrypted(15000);
    std::printf("socket %s\n", encrypted ? qPrintable(socket.sessionCipher().protocolString()) : "refused");
    socket.disconnectFromHost();

    TQorNextSettings settings;
    settings.CaFile = caFile;
    TQorNextClient client(settings, FastTiming());
    std::atomic<int> doneCount{0};
    client.Open(Job(port, tdGetDeviceList), [&] { ++doneCount; });
    PumpUntil([&] { return doneCount.load() > 0 && !client.Active(); }, Patience);
    std::printf("client %d %s\n", doneCount.load(), qPrintable(client.ErrorMessage()));
    return 0;
}

// A server that offers only TLS 1.0 is refused even where the TLS library would allow it.
TEST_F(QorNextClientTest, OldTlsVersionIsRefused)
{
    TSimQorNextServerOptions options;
    options.Tls10Only = true;
    TSimQorNextServer server(GoodRoutes(), options);
    ASSERT_TRUE(server.Started());
    QTemporaryDir dir;
    QFile openSslConfiguration(dir.filePath("openssl.cnf"));
    ASSERT_TRUE(openSslConfiguration.open(QIODevice::WriteOnly));
    openSslConfiguration.write("openssl_conf = default_conf\n"
                               "[default_conf]\nssl_conf = ssl_section\n"
                               "[ssl_section]\nsystem_default = system_default_section\n"
                               "[system_default_section]\nMinProtocol = TLSv1\nCipherString = DEFAULT@SECLEVEL=0\n");
    openSslConfiguration.close();

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("OPENSSL_CONF", openSslConfiguration.fileName());
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    TestChild::Start(child, "QorNextOldTlsJob", {QString::number(server.Port()), TTestPki::Instance().CaFile()});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QList<QByteArray> lines = child.readAllStandardOutput().trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], "socket TLSv1");
    EXPECT_EQ(lines[1], QByteArray("client 1 ") + TQorNextClient::SecureConnectionFailed);
    EXPECT_TRUE(server.Paths().isEmpty()) << qPrintable(server.Paths().join(','));
}

// A redirect is followed only to an https address on the job's own host: the login body, with the
// password, never goes to another host (a 307 or 308 would send it again) nor in clear.
TEST_F(QorNextClientTest, RedirectsAreFollowedOnlyToTheSameHttpsHost)
{
    enum TTarget
    {
        toProbe,         // the second service, on the port of its https listener
        toProbePlain,    // the second service's plain listener
        toServer,        // another path of the same service
        toServerRelative // the same, as a Location without scheme and host
    };
    struct TCase
    {
        const char* name;
        int status;
        TTarget target;
        const char* host;
        const char* refusal; // the logged reason of a refused redirect; null when it is followed
    };
    const char* const lessSecure = "Exception: Redirect to a less secure address refused";
    const char* const otherHost = "Exception: Redirect to another host refused";
    // "localhost" and 127.0.0.1 are one machine but two host names, both in the servers' certificates.
    const TCase cases[] = {
        {"307 to http", 307, toProbePlain, "127.0.0.1", lessSecure},
        {"307 to https on the same host", 307, toProbe, "127.0.0.1", nullptr},
        {"302 to another host", 302, toProbe, "localhost", otherHost},
        {"307 to another host", 307, toProbe, "localhost", otherHost},
        {"308 to another host", 308, toProbe, "localhost", otherHost},
        {"308 to another path", 308, toServer, "127.0.0.1", nullptr},
        {"307 to another path, relative", 307, toServerRelative, "", nullptr},
    };
    const QString movedLogin = "/api/auth/moved/login";
    TSimQorNextServer probe(GoodRoutes());
    TSimQorNextServer server(GoodRoutes());
    ASSERT_TRUE(probe.Started() && server.Started());
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const QString host = QString::fromLatin1(c.host);
        QString location;
        switch (c.target)
        {
        case toProbe:
            location = "https://" + host + ":" + QString::number(probe.Port()) + QorNextPaths::Login;
            break;
        case toProbePlain:
            location = "http://" + host + ":" + QString::number(probe.PlainPort()) + QorNextPaths::Login;
            break;
        case toServer:
            location = "https://" + host + ":" + QString::number(server.Port()) + movedLogin;
            break;
        case toServerRelative:
            location = movedLogin;
            break;
        }
        QJsonObject routes =
            With(GoodRoutes(), QorNextPaths::Login, Answer("", c.status, 0, QJsonObject{{"Location", location}}));
        ASSERT_TRUE(server.SetRoutes(With(routes, movedLogin, LoginOk())));
        server.ClearRequests();
        probe.ClearRequests();

        EXPECT_EQ(RunJob(Job(server.Port(), tdGetDeviceList)), 1);
        const bool followed = c.refusal == nullptr;
        EXPECT_EQ(Client().ErrorMessage(), followed ? QString() : TQorNextClient::ConnectionError);
        const bool toTheProbe = c.target == toProbe || c.target == toProbePlain;
        if (followed)
        {
            const QList<QJsonObject> logins =
                toTheProbe ? probe.Requests(QorNextPaths::Login) : server.Requests(movedLogin);
            ASSERT_EQ(logins.size(), 1);
            EXPECT_EQ(logins.first().value("json").toObject().value("password").toString(), Password);
        }
        else
        {
            EXPECT_TRUE(probe.Requests().isEmpty()) << "nothing reached the other host";
            EXPECT_EQ(server.Paths(), QStringList{QorNextPaths::Login}) << "no second attempt";
            EXPECT_EQ(m_Log.Count("Login", c.refusal), 1) << qPrintable(m_Log.Lines().join('\n'));
        }
        m_Log.Clear();
    }
}

// A service that does not connect or does not answer ends the job with a connection error.
TEST_F(QorNextClientTest, TimeOutsEndTheJob)
{
    struct TCase
    {
        const char* name;
        bool silent;
        std::chrono::milliseconds connectTimeout;
        std::chrono::milliseconds transferTimeout;
        const char* reason;
    };
    const TCase cases[] = {{"no handshake", true, 300ms, 30s, "No connection within 300 ms"},
                           {"no answer", false, 30s, 300ms, "No answer within 300 ms"}};
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        TSimQorNextServerOptions options;
        options.Silent = c.silent;
        TSimQorNextServer server(With(GoodRoutes(), QorNextPaths::Login, Answer(LoginOk()["body"], 200, 60)), options);
        ASSERT_TRUE(server.Started());
        m_Client.reset();
        m_Settings.ConnectTimeout = c.connectTimeout;
        m_Settings.TransferTimeout = c.transferTimeout;

        EXPECT_EQ(RunJob(Job(server.Port(), tdGetDeviceList)), 1);
        EXPECT_EQ(Client().ErrorMessage(), TQorNextClient::ConnectionError);
        EXPECT_EQ(m_Log.Count("Login", QString("Exception: ") + c.reason), 1);
        m_Log.Clear();
    }
}

// An answer larger than the limit is refused and its reading stopped, whether its size is known
// up front (Content-Length) or only as it comes (chunked, or ended by closing); one as large as
// the limit is taken. The large answers come in small steps that keep the transfer going, so only
// the limit can end them.
TEST_F(QorNextClientTest, AnswersPastTheSizeLimitAreRefused)
{
    constexpr qint64 Limit = 65536;
    constexpr qint64 Large = 32 * 1024 * 1024;
    struct TCase
    {
        const char* name;
        const char* framing;
        qint64 size;
        bool refused;
    };
    const TCase cases[] = {
        {"as large as the limit, with its length", "length", Limit, false},
        {"as large as the limit, chunked", "chunked", Limit, false},
        {"as large as the limit, till the end", "close", Limit, false},
        {"a byte past the limit, with its length", "length", Limit + 1, true},
        {"a byte past the limit, chunked", "chunked", Limit + 1, true},
        {"a byte past the limit, till the end", "close", Limit + 1, true},
        {"large, with its length", "length", Large, true},
        {"large, chunked", "chunked", Large, true},
        {"large, till the end", "close", Large, true},
    };
    m_Settings.MaxAnswerSize = Limit;
    TSimQorNextServer server(GoodRoutes());
    ASSERT_TRUE(server.Started());
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A login answer that the service pads with spaces: still good JSON when taken whole.
        ASSERT_TRUE(server.SetRoutes(With(GoodRoutes(), QorNextPaths::Login,
                                          StreamedAnswer(LoginOk()["body"], c.size, c.framing, 16384, 0.002))));
        server.ClearRequests();

        EXPECT_EQ(RunJob(Job(server.Port(), tdGetDeviceList)), 1);
        if (!c.refused)
        {
            EXPECT_EQ(Client().ErrorMessage(), "");
            EXPECT_EQ(Client().TakeDeviceList().size(), 2);
            continue;
        }
        EXPECT_EQ(Client().ErrorMessage(), TQorNextClient::ConnectionError);
        EXPECT_EQ(m_Log.Count("Login", "Exception: Answer larger than the limit of 65536 bytes"), 1)
            << qPrintable(m_Log.Lines().join('\n'));
        EXPECT_EQ(server.Paths(), QStringList{QorNextPaths::Login}) << "the job ends with the refused answer";
        if (c.size == Large)
        {
            ASSERT_TRUE(PumpUntil([&] { return !server.Streamed(QorNextPaths::Login).isEmpty(); }, Patience));
            EXPECT_FALSE(server.Streamed(QorNextPaths::Login).first().value("complete").toBool())
                << "the client stopped reading";
        }
        m_Log.Clear();
    }
}

// An answer that keeps coming, a little at a time, ends at the request's deadline although the
// transfer never stalls for its own time-out.
TEST_F(QorNextClientTest, DeadlineEndsAnAnswerThatKeepsComing)
{
    // 4 MiB, 1 KiB every 50 ms: minutes, far below the size limit.
    TSimQorNextServer server(With(GoodRoutes(), QorNextPaths::Login,
                                  StreamedAnswer(LoginOk()["body"], 4 * 1024 * 1024, "length", 1024, 0.05)));
    ASSERT_TRUE(server.Started());
    m_Settings.RequestDeadline = 1s;

    EXPECT_EQ(RunJob(Job(server.Port(), tdGetDeviceList)), 1);
    EXPECT_EQ(Client().ErrorMessage(), TQorNextClient::ConnectionError);
    EXPECT_EQ(m_Log.Count("Login", "Exception: No complete answer within 1000 ms"), 1)
        << qPrintable(m_Log.Lines().join('\n'));
    ASSERT_TRUE(PumpUntil([&] { return !server.Streamed(QorNextPaths::Login).isEmpty(); }, Patience));
    EXPECT_FALSE(server.Streamed(QorNextPaths::Login).first().value("complete").toBool());
}

// Stopping the client while a request waits ends it within the stop's bound. Closing gives up
// the job's request at once and logs its session out; when the logout gets no answer either, the
// stop gives it up once its own bound has passed. The job's done does not run.
TEST_F(QorNextClientTest, StopDuringARequestEndsInTime)
{
    QJsonObject routes = With(GoodRoutes(), QorNextPaths::DeviceList, Answer(DeviceListOk()["body"], 200, 60));
    TSimQorNextServer server(With(routes, QorNextPaths::Logout, Answer(LogoutOk()["body"], 200, 60)));
    ASSERT_TRUE(server.Started());
    std::atomic<int> doneCount{0};
    Open(Job(server.Port(), tdGetDeviceList), doneCount);
    ASSERT_TRUE(PumpUntil([&] { return server.Requests(QorNextPaths::DeviceList).size() == 1; }, Patience));
    Client().Close();
    ASSERT_TRUE(PumpUntil([&] { return server.Requests(QorNextPaths::Logout).size() == 1; }, Patience));

    EXPECT_TRUE(Client().DoBeforeDestroy());
    EXPECT_TRUE(Client().Terminated());
    EXPECT_EQ(doneCount.load(), 0);
    EXPECT_EQ(m_Log.Count("GetDeviceListFromServer", "Exception: Request aborted"), 1);
    EXPECT_EQ(m_Log.Count("Logout", "Exception: Request aborted"), 1);
}

// A new job replaces a running one: the old one's done never runs, its request is given up, its
// session is logged out, and the new job's results are the new job's.
TEST_F(QorNextClientTest, OpenReplacesARunningJob)
{
    TSimQorNextServer slow(With(GoodRoutes(), QorNextPaths::DeviceList, Answer(DeviceListOk()["body"], 200, 60)));
    TSimQorNextServer fast(GoodRoutes());
    ASSERT_TRUE(slow.Started() && fast.Started());
    std::atomic<int> firstDone{0};
    std::atomic<int> secondDone{0};
    Open(Job(slow.Port(), tdGetDeviceList), firstDone);
    ASSERT_TRUE(PumpUntil([&] { return slow.Requests(QorNextPaths::DeviceList).size() == 1; }, Patience));

    Open(Job(fast.Port(), tdGetKandrosIdentifier, "0100000012AB34"), secondDone);
    ASSERT_TRUE(PumpUntil([&] { return secondDone.load() == 1; }, Patience));
    EXPECT_EQ(firstDone.load(), 0);
    EXPECT_EQ(Client().ErrorMessage(), "");
    EXPECT_TRUE(Client().TakeDeviceList().isEmpty());
    EXPECT_EQ(Client().ConnectionParameters().KandrosIdentifier, "K-0042");
    EXPECT_EQ(slow.Requests(QorNextPaths::Logout).size(), 1) << "the first session ends on its own host";
}

// An abandoned job ends without its done and leaves the results alone; the next job runs normally.
TEST_F(QorNextClientTest, AbandonedJobIsDropped)
{
    TSimQorNextServer server(
        With(GoodRoutes(), QorNextPaths::KandrosIdentifier,
             QJsonArray{Answer(IdentifierOk("late.example")["body"], 200, 60), IdentifierOk("relay.example")}));
    ASSERT_TRUE(server.Started());
    std::atomic<int> abandonedDone{0};
    const TQorNextJobNumber abandoned =
        Open(Job(server.Port(), tdGetKandrosIdentifier, "0100000012AB34"), abandonedDone);
    ASSERT_TRUE(PumpUntil([&] { return server.Requests(QorNextPaths::KandrosIdentifier).size() == 1; }, Patience));

    Client().Abandon(abandoned);
    EXPECT_EQ(Client().Todo(), tdNothing);
    ASSERT_TRUE(PumpUntil([&] { return server.Requests(QorNextPaths::Logout).size() == 1; }, Patience));
    EXPECT_EQ(Client().ConnectionParameters(), TQorNextConnectionParameters{});

    EXPECT_EQ(RunJob(Job(server.Port(), tdGetKandrosIdentifier, "0100000012AB34")), 1);
    EXPECT_EQ(abandonedDone.load(), 0);
    EXPECT_EQ(Client().ConnectionParameters().Host, "relay.example");
    Client().Abandon(abandoned); // long finished: ignored
    EXPECT_EQ(Client().ConnectionParameters().Host, "relay.example");
}

// Close ends the job and the held session is logged out on the host it was opened on, although
// the job record is cleared.
TEST_F(QorNextClientTest, CloseLogsOutOnTheSessionsHost)
{
    TSimQorNextServer server(With(GoodRoutes(), QorNextPaths::DeviceList, Answer(DeviceListOk()["body"], 200, 60)));
    ASSERT_TRUE(server.Started());
    std::atomic<int> doneCount{0};
    Open(Job(server.Port(), tdGetDeviceList), doneCount);
    ASSERT_TRUE(PumpUntil([&] { return server.Requests(QorNextPaths::DeviceList).size() == 1; }, Patience));

    Client().Close();
    ASSERT_TRUE(PumpUntil([&] { return !Client().Active(); }, Patience));
    EXPECT_EQ(server.Requests(QorNextPaths::Logout).size(), 1);
    EXPECT_EQ(Client().Status(), nsDisconnected);
    EXPECT_EQ(doneCount.load(), 0);
}

// A job is taken up once the client is free for it: while the session of the job before is still
// being logged out, the next job has not begun; then it begins and runs, and counts as begun once
// it has ended.
TEST_F(QorNextClientTest, AJobBeginsOnceTheClientIsFreeForIt)
{
    TSimQorNextServer server(With(GoodRoutes(), QorNextPaths::Logout, Answer(LogoutOk()["body"], 200, 5)));
    ASSERT_TRUE(server.Started());
    std::atomic<int> firstDone{0};
    std::atomic<int> secondDone{0};
    const TQorNextJobNumber first = Open(Job(server.Port(), tdGetDeviceList), firstDone);
    ASSERT_TRUE(PumpUntil([&] { return server.Requests(QorNextPaths::Logout).size() == 1; }, Patience));
    EXPECT_TRUE(Client().Begun(first));

    const TQorNextJobNumber second = Open(Job(server.Port(), tdGetKandrosIdentifier, "0100000012AB34"), secondDone);
    EXPECT_FALSE(Client().Begun(second)) << "the session before is still being logged out";
    ASSERT_TRUE(PumpUntil([&] { return Client().Begun(second); }, Patience));
    ASSERT_TRUE(PumpUntil([&] { return secondDone.load() == 1; }, Patience));
    EXPECT_TRUE(Client().Begun(second));
    EXPECT_EQ(Client().ConnectionParameters().KandrosIdentifier, "K-0042");
}

// The done of a job may start the next job at once.
TEST_F(QorNextClientTest, DoneMayOpenTheNextJob)
{
    TSimQorNextServer server(GoodRoutes());
    ASSERT_TRUE(server.Started());
    std::atomic<int> secondDone{0};
    Client().Open(Job(server.Port(), tdGetDeviceList), [&] {
        EXPECT_EQ(Client().TakeDeviceList().size(), 2);
        Open(Job(server.Port(), tdGetKandrosIdentifier, "0100000012AB34"), secondDone);
    });
    ASSERT_TRUE(PumpUntil([&] { return secondDone.load() == 1; }, Patience));
    EXPECT_EQ(Client().ConnectionParameters().KandrosIdentifier, "K-0042");
}
} // namespace
