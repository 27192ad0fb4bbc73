/*
 * Runs a worker thread that drives jobs against the cloud service as a state machine, one pass per
 * interval. Open, Close and Abandon change the job under m_CriticalSection and raise the epoch.
 * Each pass copies the shared state into a TPass, does its network steps without the lock, and
 * writes results back only through Apply, which drops them once the epoch has moved. A job goes
 * from disconnected through connecting (login) to authenticated (device list or relay parameters),
 * then disconnecting (logout). FinalizeTodo ends a job and posts its done to the main thread.
 */
#include "cloud/TQorNextClient.h"

#include "Common/TLogMask.h"
#include "Common/TLogger.h"
#include "cloud/TAuthenticationRequest.h"
#include "cloud/TAuthenticationResponse.h"
#include "cloud/TClientRequest.h"
#include "cloud/TClientResponse.h"
#include "cloud/TGetDeviceListRequest.h"
#include "cloud/TGetDeviceListResponse.h"
#include "cloud/TGetKandrosIdentifierRequest.h"
#include "cloud/TGetKandrosIdentifierResponse.h"
#include "cloud/TQorNextHttp.h"
#include "platform/TLanguageManager.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSslSocket>

#include <optional>

TQorNextClient* g_QorNextClient = nullptr;

namespace
{
const QString Unit = QStringLiteral(" (QOR.Next.Client)");

// Log sender names: "Login" becomes "Login (QOR.Next.Client)".
QString Sender(const char* method)
{
    return QString::fromLatin1(method) + Unit;
}

// Looks the name up as a language constant, passing the name itself as the text to use when none
// is registered.
QString Text(const char* name)
{
    return TLanguageManager::Instance().TextOr(QString::fromLatin1(name), QString::fromLatin1(name));
}

const char* const LoginPath = "/api/auth/login";
const char* const LogoutPath = "/api/auth/logout";
const char* const DeviceListPath = "/api/devices/getDeviceList";
const char* const KandrosIdentifierPath = "/api/kandros/getKandrosIdentifier";
constexpr int HttpOk = 200;
} // namespace

// Registers the texts for the keys this client ends jobs with and for the service's own reasons,
// so the callers can show any message the client stores.
void TQorNextClient::RegisterTexts()
{
    TLanguageManager& languages = TLanguageManager::Instance();
    languages.RegisterConstants({
        {"ConnectingToQorNext", "Kapcsolódás QOR.Nexthez"},
        {"ConnectionError", "Kapcsolódási hiba"},
        {"SecureConnectionFailed",
         "Nem jött létre biztonságos kapcsolat: a szerver tanúsítványa vagy TLS-verziója nem elfogadható"},
        {"InvalidResponse", "A szolgáltatás válasza érvénytelen"},
        {"RequestFailed", "A szolgáltatás a kérést elutasította"},
        // The service's own reasons, by their words without blanks: the registry shows a reason by
        // that key, and one the service may send without a key here as RequestFailed.
        {"Invalidusernameorpassword", "Hibás felhasználónév vagy jelszó"},
        {"Userblocked", "A felhasználó le van tiltva"},
        {"Companyblocked", "A cég le van tiltva"},
        {"Internalerror", "A szolgáltatás belső hibát jelzett"},
        {"Unauthorized", "A szolgáltatás nem fogadta el a bejelentkezést"},
        {"Accessdenied", "A szolgáltatás megtagadta a hozzáférést az eszközhöz"},
        {"Invalidrequest", "A szolgáltatás érvénytelennek találta a kérést"},
    });
    // Shared with the data slot's progress texts.
    if (!languages.HasConstant("Initialize"))
        languages.RegisterConstant("Initialize", "Az adatok előkészítése folyamatban van, kérem várjon!");
}

// Texts are registered before Start, so the thread's first pass can already look them up.
TQorNextClient::TQorNextClient(const TQorNextSettings& settings, const TQorNextTiming& timing)
    : TThread("QOR.Next.Client"), m_Settings(settings), m_Timing(timing)
{
    LogLine(ltDebug, Sender("Create"), "Create..");
    RegisterTexts();
    Start();
    LogLine(ltDebug, Sender("Create"), "Created.");
}

TQorNextClient::~TQorNextClient()
{
    LogLine(ltEvent, Sender("Destroy"), "Destroy..");
    DoBeforeDestroy();
    // The loop uses the members: whatever DoBeforeDestroy's bound, it ends before they go.
    StopAndJoin(m_Timing.stopWait);
}

// ---------------------------------------------------------------------------------------------
// Callers' side

TQorNextJobNumber TQorNextClient::Open(const TQorNextClientJob& job, std::function<void()> done)
{
    // Every field the previous job left is reset under one lock, so the thread sees either the old
    // job or the whole new one. Raising the epoch drops the results of a step still running for
    // the old job and aborts its request. m_Status goes back to disconnected even while a session
    // is held; RunPass then logs that session out because m_SessionJob no longer matches.
    TQorNextJobNumber number = 0;
    {
        std::lock_guard lock(m_CriticalSection);
        number = ++m_JobNumber;
        ++m_Epoch;
        m_JobRunning = true;
        m_QorNextClientJob = job;
        m_Done = std::move(done);
        m_ErrorMessage.clear();
        m_DeviceList.clear();
        m_ConnectionParameters = {};
        m_Todo = job.TodoType;
        m_Status = nsDisconnected;
        m_Active = true;
    }
    LogLine(ltDebug, Sender("Open"),
            QString("Open.. job %1, todo %2, host %3:%4").arg(number).arg(job.TodoType).arg(job.Host).arg(job.Port));
    return number;
}

// Sets ncDisconnecting without touching m_Active: an active client logs out in its next pass and
// then goes inactive, while an inactive one keeps this status until the next Open.
void TQorNextClient::Close()
{
    {
        std::lock_guard lock(m_CriticalSection);
        ++m_Epoch;
        m_JobRunning = false;
        m_Done = nullptr;
        m_QorNextClientJob = {};
        m_Todo = tdNothing;
        m_Status = ncDisconnecting;
    }
    LogLine(ltDebug, Sender("Close"), "Close..");
}

bool TQorNextClient::Begun(TQorNextJobNumber job)
{
    // A pass takes a job up by leaving the disconnected state (or ends it at once).
    std::lock_guard lock(m_CriticalSection);
    // A number that is no longer current or a finished job also counts as begun, so a caller
    // waiting on an old job stops waiting.
    return job != m_JobNumber || !m_JobRunning || m_Status != nsDisconnected;
}

void TQorNextClient::Abandon(TQorNextJobNumber job)
{
    {
        std::lock_guard lock(m_CriticalSection);
        // An old number or a finished job is ignored, so a late Abandon cannot cancel the job that
        // replaced it.
        if (job != m_JobNumber || !m_JobRunning)
            return;
        ++m_Epoch;
        m_JobRunning = false;
        m_Done = nullptr;
        m_Todo = tdNothing;
        m_ProgressbarTransferMode = pmNone;
        m_ProgressbarText.clear();
        // An authenticated client logs out in its next passes; any other ends here.
        if (m_Status != nsAuthenticated && m_Status != ncDisconnecting)
        {
            m_Status = nsDisconnected;
            m_Active = false;
        }
    }
    LogLine(ltDebug, Sender("Abandon"), QString("Job %1 abandoned").arg(job));
}

bool TQorNextClient::DoBeforeDestroy()
{
    // A thread that was never started has nothing to log out or stop.
    if (!Started())
        return true;
    // When a stop is already requested, the close and the logout wait are skipped, and only the
    // thread is waited for.
    if (!StopRequested())
    {
        Close();
        // A held session is logged out first, within a bound.
        const auto deadline = std::chrono::steady_clock::now() + m_Timing.closeWait;
        // m_SessionOpen is atomic because the session fields belong to the thread. The wait ends
        // when the client is inactive with no session, when the thread has ended, or when
        // closeWait has passed.
        while ((Active() || m_SessionOpen.load()) && !Terminated() && std::chrono::steady_clock::now() < deadline)
            ProcessingSleep(std::chrono::milliseconds(10));
    }
    return Stop(m_Timing.stopWait);
}

QString TQorNextClient::ErrorMessage()
{
    std::lock_guard lock(m_CriticalSection);
    // Taking the message empties it, so each message is read once.
    return std::exchange(m_ErrorMessage, QString());
}

QList<TQorNextDevice> TQorNextClient::TakeDeviceList()
{
    std::lock_guard lock(m_CriticalSection);
    // Taking the list empties it, so a second call before the next job gets an empty list.
    return std::exchange(m_DeviceList, {});
}

QString TQorNextClient::StatusName(TQorNextStatus status)
{
    switch (status)
    {
    case nsConnecting:
        return "nsConnecting";
    case nsConnected:
        return "nsConnected";
    case nsConnectionFailed:
        return "nsConnectionFailed";
    case ncDisconnecting:
        return "ncDisconnecting";
    case nsDisconnected:
        return "nsDisconnected";
    case nsAuthenticated:
        return "nsAuthenticated";
    case nsAutheticationFailed:
        return "nsAutheticationFailed";
    case nsBlocked:
        return "nsBlocked";
    }
    // A value without a name falls back to its number.
    return QString::number(status);
}

// ---------------------------------------------------------------------------------------------
// The thread

void TQorNextClient::Execute()
{
    LogLine(ltDebug, Sender("Execute"), "Execute..");
    // Gives this thread its event dispatcher before the network objects are made.
    const QEventLoop threadLoop;
    // Asked here, not at start: the question loads the TLS library.
    if (!QSslSocket::supportsSsl())
        LogLine(ltError, Sender("Execute"), "No TLS support: every request will fail");
    // Built here rather than in the constructor, so the HTTP client and its network objects are
    // made on this thread.
    m_Http = std::make_unique<TQorNextHttp>(m_Settings, m_Timing.abortPoll);
    if (!m_Http->CaFileError().isEmpty())
        LogLine(ltError, Sender("Execute"), m_Http->CaFileError());
    while (!m_DoTerminate.load())
    {
        try
        {
            // An exception ends only the current pass: it is logged and the next pass runs after
            // the interval.
            RunPass();
        }
        catch (const std::exception& e)
        {
            LogLine(ltError, Sender("Execute"), QString::fromUtf8(e.what()));
        }
        // No event loop runs on this thread, so objects queued for deferred deletion during the
        // pass are deleted here explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Sleep(m_Timing.passInterval);
    }
    // The HTTP client is freed on the thread that made it, and its deferred deletions are flushed
    // before the thread ends.
    m_Http.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    LogLine(ltDebug, Sender("Execute"), "Terminated.");
}

bool TQorNextClient::TakePass(TPass& pass)
{
    std::lock_guard lock(m_CriticalSection);
    // A copy taken under the lock, so the pass works without the lock; the result tells whether
    // the client is active.
    pass.epoch = m_Epoch;
    pass.number = m_JobNumber;
    pass.job = m_QorNextClientJob;
    pass.status = m_Status;
    pass.todo = m_Todo;
    return m_Active;
}

bool TQorNextClient::Apply(const TPass& pass, const std::function<void()>& change)
{
    std::lock_guard lock(m_CriticalSection);
    // The epoch is compared, not the job number: Close and Abandon raise it too, so a step of a
    // closed job is dropped although its number is unchanged.
    if (m_Epoch != pass.epoch)
        return false;
    change();
    return true;
}

bool TQorNextClient::SetStatus(TPass& pass, TQorNextStatus status)
{
    // pass.status follows only when the change was applied, so the rest of the pass never acts on
    // a status the shared state lacks.
    if (!Apply(pass, [&] { m_Status = status; }))
        return false;
    pass.status = status;
    LogLine(ltDebug, Sender("SetStatus"), "New status: " + StatusName(status));
    return true;
}

void TQorNextClient::SetProgress(TQorNextProgressMode mode, const QString& text)
{
    // Unlike SetStatus, this is not tied to the pass's epoch.
    std::lock_guard lock(m_CriticalSection);
    m_ProgressbarTransferMode = mode;
    m_ProgressbarText = text;
}

void TQorNextClient::RunPass()
{
    TPass pass;
    const bool active = TakePass(pass);
    // A session whose job was replaced, abandoned or closed while it ran ends on its own host.
    if (!m_SessionId.isEmpty() && (!active || m_SessionJob != pass.number))
        Logout();
    if (!active)
        return;

    if (pass.status == nsDisconnected)
    {
        // Active with nothing to do: the job ends at once with no message, which still runs its
        // done.
        if (pass.todo == tdNothing)
        {
            FinalizeTodo(pass, QString());
            Apply(pass, [this] { m_Active = false; });
            return;
        }
        // An unusable host or port ends the job before any request, as a connection error.
        if (ServiceUrl(pass.job.Host, pass.job.Port, LoginPath).isEmpty())
        {
            LogLine(ltError, Sender("Execute"),
                    QString("No valid service address: \"%1\", port %2").arg(pass.job.Host).arg(pass.job.Port));
            FinalizeTodo(pass, ConnectionError);
            Apply(pass, [this] { m_Active = false; });
            return;
        }
        if (!SetStatus(pass, nsConnecting))
            return;
        SetProgress(pmConnecting, Text("ConnectingToQorNext"));
    }
    if (pass.status == nsConnecting)
        Login(pass);
    if (pass.status == ncDisconnecting)
    {
        // Logout forgets the session in any case. If the service did not answer with 200, m_Status
        // stays ncDisconnecting while m_Active goes false, until the next Open resets it.
        const bool loggedOut = m_SessionId.isEmpty() || Logout();
        if (Apply(pass,
                  [&] {
                      if (loggedOut)
                          m_Status = nsDisconnected;
                      m_ProgressbarTransferMode = pmNone;
                      m_ProgressbarText.clear();
                      m_Todo = tdNothing;
                      m_Active = false;
                  }) &&
            loggedOut)
            LogLine(ltDebug, Sender("SetStatus"), "New status: " + StatusName(nsDisconnected));
        return;
    }
    if (pass.status == nsAutheticationFailed || pass.status == nsBlocked)
    {
        if (!Apply(pass, [this] {
                m_Todo = tdNothing;
                m_Active = false;
            }))
            return;
        pass.todo = tdNothing;
    }
    if (pass.status == nsAuthenticated && pass.todo == tdGetDeviceList)
        GetDeviceListFromServer(pass);
    else if (pass.status == nsAuthenticated && pass.todo == tdGetKandrosIdentifier)
        GetKandrosIdentifierFromServer(pass);
    if (pass.status == nsAuthenticated && pass.todo == tdNothing)
    {
        // The next pass logs out.
        if (!Apply(pass, [this] { m_Status = ncDisconnecting; }))
            return;
        pass.status = ncDisconnecting;
    }
    if (pass.status != ncDisconnecting && pass.status != nsDisconnected && pass.todo == tdNothing)
        Apply(pass, [this] {
            m_Status = nsDisconnected;
            m_ProgressbarTransferMode = pmNone;
            m_ProgressbarText.clear();
            m_Active = false;
        });
}

QUrl TQorNextClient::ServiceUrl(const QString& host, uint32_t port, const QString& path) const
{
    // The host is trimmed first. An empty host, port 0, a port above 65535, or a host that
    // StrictMode rejects gives an empty URL.
    const QString trimmed = host.trimmed();
    if (trimmed.isEmpty() || port == 0 || port > 65535)
        return {};
    QUrl url;
    url.setScheme("https");
    url.setHost(trimmed, QUrl::StrictMode);
    url.setPort(static_cast<int>(port));
    url.setPath(path);
    if (!url.isValid() || url.host().isEmpty())
        return {};
    return url;
}

TQorNextHttpResult TQorNextClient::Post(const QString& sender, const QUrl& url, const QByteArray& body,
                                        const TPass* pass)
{
    // The body is logged only through MaskSecrets, since the login body carries the password.
    LogLine(ltDebug, sender, "URL: " + url.toString() + " Content: " + TLogMask::MaskSecrets(QString::fromUtf8(body)));
    // A job's requests end when the job is replaced, abandoned or closed; every request ends when
    // the thread is stopped.
    const uint64_t epoch = pass ? pass->epoch : 0;
    const TQorNextHttpResult result = m_Http->Post(url, body, [&] {
        if (m_DoTerminate.load())
            return true;
        if (!pass)
            return false;
        std::lock_guard lock(m_CriticalSection);
        return m_Epoch != epoch;
    });
    if (result.Failure != TQorNextHttpResult::hfNone)
        LogLine(ltError, sender, "Exception: " + result.Reason);
    LogLine(ltDebug, sender, "ResposeCode: " + QString::number(result.Status));
    return result;
}

QString TQorNextClient::FailureMessage(const TQorNextHttpResult& result)
{
    // Only a TLS failure gets its own message. Every other failure, including an answer with a
    // status other than 200, reads as a connection error.
    return result.Failure == TQorNextHttpResult::hfSecure ? SecureConnectionFailed : ConnectionError;
}

QString TQorNextClient::RefusalMessage(const QString& serviceMessage)
{
    // A refusal must never read as success: the callers take an empty text and "null" for one.
    if (serviceMessage.isEmpty() || serviceMessage == QLatin1String("null"))
        return RequestFailed;
    return serviceMessage;
}

template <typename TResponse>
std::optional<TResponse> TQorNextClient::Request(TPass& pass, const char* method, const char* path, const QString& body)
{
    const TQorNextHttpResult result =
        Post(Sender(method), ServiceUrl(pass.job.Host, pass.job.Port, path), body.toUtf8(), &pass);
    if (result.Failure != TQorNextHttpResult::hfNone || result.Status != HttpOk)
    {
        FinalizeTodo(pass, FailureMessage(result));
        return std::nullopt;
    }
    // A refusal from the service is still a valid response: the callers tell it apart through
    // Successful.
    TResponse response(result.Body);
    if (!response.Valid())
    {
        FinalizeTodo(pass, InvalidResponse);
        return std::nullopt;
    }
    return response;
}

void TQorNextClient::EndRefused(TPass& pass, const char* method, const QString& message)
{
    // A refusal that leaves the client authenticated is followed by a logout; any other ends
    // without one.
    if (pass.status != nsAuthenticated)
        ForgetSession();
    LogLine(ltDebug, Sender(method), "ErrorMessage: " + message);
    FinalizeTodo(pass, RefusalMessage(message));
}

void TQorNextClient::Login(TPass& pass)
{
    // The login body carries the job's company name, user name and password.
    const TAuthenticationRequest request(pass.job.CompanyName, pass.job.UserName, pass.job.Password);
    const auto response = Request<TAuthenticationResponse>(pass, "Login", LoginPath, request.ToJsonString());
    if (!response)
        return;
    if (response->Successful())
    {
        // Kept even when the job has gone meanwhile, so that the session is logged out.
        m_SessionId = response->SessionId();
        m_SessionHost = pass.job.Host;
        m_SessionPort = pass.job.Port;
        m_SessionJob = pass.number;
        // An empty id leaves m_SessionOpen false: there is nothing to log out, so DoBeforeDestroy
        // need not wait.
        m_SessionOpen = !m_SessionId.isEmpty();
        // When the job has gone meanwhile, the status is not set, but a later pass logs the kept
        // session out.
        if (SetStatus(pass, nsAuthenticated))
            LogLine(ltDebug, Sender("Login"), QString("SessionId: ") + TLogMask::Mask);
        return;
    }
    const QString message = response->ErrorMessage();
    // The service's exact texts pick the status. Any other refusal leaves nsConnecting, and
    // EndRefused plus the end of RunPass then return the client to disconnected.
    if (message == "Invalid username or password")
        SetStatus(pass, nsAutheticationFailed);
    else if (message == "User blocked" || message == "Company blocked")
        SetStatus(pass, nsBlocked);
    else if (message == "Internal error")
        SetStatus(pass, nsConnectionFailed);
    EndRefused(pass, "Login", message);
}

void TQorNextClient::GetDeviceListFromServer(TPass& pass)
{
    SetProgress(pmInitialize, Text("Initialize"));
    const TGetDeviceListRequest request(m_SessionId, TGetDeviceListRequest::SentHash);
    const auto response =
        Request<TGetDeviceListResponse>(pass, "GetDeviceListFromServer", DeviceListPath, request.ToJsonString());
    if (!response)
        return;
    if (response->Successful())
    {
        QList<TQorNextDevice> devices;
        for (const TDevice& device : response->Devices())
            devices.append(TQorNextDevice{device.Id(), device.DeviceType(), device.Iccs()});
        // SetStatus doubles as the epoch check: a list fetched for a job that has gone meanwhile
        // is dropped.
        if (SetStatus(pass, nsAuthenticated))
            FinalizeTodo(pass, QString(), [&] { m_DeviceList = std::move(devices); });
        return;
    }
    const QString message = response->ErrorMessage();
    // These reasons leave the authenticated state, so EndRefused forgets the session without a
    // logout. Any other text keeps nsAuthenticated, and the session is logged out in the next
    // pass.
    if (message == "Unauthorized" || message == "Internal error")
        SetStatus(pass, nsConnectionFailed);
    else if (message == "User blocked" || message == "Company blocked")
        SetStatus(pass, nsBlocked);
    EndRefused(pass, "GetDeviceListFromServer", message);
}

void TQorNextClient::GetKandrosIdentifierFromServer(TPass& pass)
{
    SetProgress(pmInitialize, Text("Initialize"));
    const TGetKandrosIdentifierRequest request(m_SessionId, pass.job.Todo);
    const auto response = Request<TGetKandrosIdentifierResponse>(pass, "GetKandrosIdentifierFromServer",
                                                                 KandrosIdentifierPath, request.ToJsonString());
    if (!response)
        return;
    if (response->Successful())
    {
        if (!response->ConversionError().isEmpty())
        {
            // Asking again would get the same answer: the job ends here.
            LogLine(ltError, Sender("GetKandrosIdentifierFromServer"), response->ConversionError());
            FinalizeTodo(pass, InvalidResponse);
            return;
        }
        TQorNextConnectionParameters parameters;
        // "localhost" is the cloud service's own host.
        parameters.Host =
            response->ServerHostName() == QLatin1String("localhost") ? pass.job.Host : response->ServerHostName();
        // After validation the port is at most 65535, or 0 when the answer had no serverPort, so
        // the cast cannot overflow.
        parameters.Port = static_cast<int32_t>(response->ServerPort());
        parameters.KandrosIdentifier = response->KandrosId();
        LogLine(ltDebug, Sender("GetKandrosIdentifierFromServer"),
                QString("Result host: %1, port: %2, kandrosId: %3")
                    .arg(parameters.Host)
                    .arg(parameters.Port)
                    .arg(parameters.KandrosIdentifier));
        FinalizeTodo(pass, QString(), [&] { m_ConnectionParameters = parameters; });
        return;
    }
    const QString message = response->ErrorMessage();
    // Access refusals end as authentication failures, which drops the session without a logout.
    if (message == "Unauthorized" || message == "Access denied" || message == "Invalid request")
        SetStatus(pass, nsAutheticationFailed);
    else if (message == "Internal error")
        SetStatus(pass, nsConnectionFailed);
    EndRefused(pass, "GetKandrosIdentifierFromServer", message);
}

bool TQorNextClient::Logout()
{
    // Copied before ForgetSession, so the session counts as gone even when this request fails, and
    // no later pass tries it again.
    const QString sessionId = m_SessionId;
    const QString host = m_SessionHost;
    const uint32_t port = m_SessionPort;
    ForgetSession();
    const TClientRequest request(sessionId);
    // Only a stop ends a logout early: it belongs to no job.
    const TQorNextHttpResult result =
        Post(Sender("Logout"), ServiceUrl(host, port, LogoutPath), request.ToJsonString().toUtf8(), nullptr);
    if (result.Failure != TQorNextHttpResult::hfNone || result.Status != HttpOk)
        return false;
    const TClientResponse response(result.Body);
    // An answer with status 200 counts as a logout even when the service reports a refusal; the
    // refusal is only logged.
    LogLine(ltDebug, Sender("Logout"), response.Successful() ? QString("Successful") : response.ErrorMessage());
    return true;
}

void TQorNextClient::ForgetSession()
{
    m_SessionId.clear();
    m_SessionHost.clear();
    m_SessionPort = 0;
    m_SessionJob = 0;
    m_SessionOpen = false;
}

void TQorNextClient::FinalizeTodo(TPass& pass, const QString& message, const std::function<void()>& storeResult)
{
    LogLine(ltDebug, Sender("FinalizeTodo"), "ErrorMessage: " + message);
    bool hasDone = false;
    // hasDone is read under the lock; done itself is taken only on the main thread.
    const bool current = Apply(pass, [&] {
        if (!m_JobRunning)
            return;
        m_JobRunning = false;
        m_ErrorMessage = message;
        if (storeResult)
            storeResult();
        m_Todo = tdNothing;
        m_ProgressbarTransferMode = pmNone;
        m_ProgressbarText.clear();
        hasDone = static_cast<bool>(m_Done);
    });
    // Cleared even for a stale pass, so RunPass does no further work for the job.
    pass.todo = tdNothing;
    if (!current || !hasDone)
        return;
    // Runs on the main thread; a job replaced or abandoned meanwhile has no done any more.
    const TQorNextJobNumber number = pass.number;
    // Checked again by number, since Open may replace the job before the main thread runs this.
    // Close and Abandon empty m_Done, and the exchange makes done run at most once.
    Synchronize([this, number] {
        std::function<void()> done;
        {
            std::lock_guard lock(m_CriticalSection);
            if (m_JobNumber != number)
                return;
            done = std::exchange(m_Done, nullptr);
        }
        if (done)
            done();
    });
}
