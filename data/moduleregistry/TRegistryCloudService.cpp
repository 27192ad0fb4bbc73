/*
 * Asks the QOR.Next cloud client for a server's device list and merges each qualifying device into
 * that server's module rows. It also asks for one device's connection parameters while a nested
 * event loop waits. GetQorNextModules builds a job from the current server's QOR.Next
 * configuration row and opens it. The callback accepts only the answer numbered m_DeviceListJob,
 * then either merges at once or parks the list in m_PendingDeviceList while an edit is pending,
 * for RunPendingMerge to merge later. The merge writes each device through TRegistryEditor's
 * Modify/Append/Post calls, so each device is written in its own transaction; the service's raw
 * messages go only to the log, never to the user.
 */
#include "data/moduleregistry/TRegistryCloudService.h"

#include "Common/TEncryptionAES.h"
#include "Common/TLogMask.h"
#include "Common/TLogger.h"
#include "cloud/TQorNextClient.h"
#include "data/TUiLink.h"
#include "data/moduleregistry/RegistryListAccess.h"
#include "data/moduleregistry/TModuleIndex.h"
#include "data/moduleregistry/TRegistryEditor.h"
#include "platform/TLanguageManager.h"
#include "registrydb/RegistryTypes.h"

#include <QEventLoop>
#include <QHash>
#include <QRegularExpression>
#include <QTimer>

#include <chrono>
#include <optional>

namespace
{
// Separates the headline text from the bracketed reason in every warning shown to the user.
const QString CrLf = QStringLiteral("\r\n");
// How often the wait for the relay parameters looks at the client.
constexpr std::chrono::milliseconds CheckInterval{10};

// True only for a non-empty run of 0-9, A-F or a-f; an empty text fails because of the "+".
bool IsHexadecimal(const QString& text)
{
    static const QRegularExpression pattern("^[0-9A-Fa-f]+$");
    return pattern.match(text).hasMatch();
}

// A text from the service as a log line may show it: control characters replaced, at most 64
// characters.
QString Printable(const QString& text)
{
    // For example, a 70-character text logs as its first 64 characters plus "...", and a tab or a
    // zero-width format character becomes "?".
    QString shown = text.left(64);
    for (QChar& c : shown)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            c = QChar('?');
    return text.size() > 64 ? shown + "..." : shown;
}

// What a device of the list is in the registry.
struct TDeviceIdentity
{
    // Chooses whether identifier goes into IDENTIFIER with ProtocolYux or into MAC_IDENTIFIER with
    // ProtocolVornmon in the merged row.
    bool yux = false;
    QString identifier; // YUX: 6 hexadecimal digits; VORNMon: a MAC address with ":"
};

// "01000000" + 6 hexadecimal digits is a YUX device, "02" + 12 hexadecimal digits a MAC device.
std::optional<TDeviceIdentity> DeviceIdentity(const QString& id, bool& ours)
{
    // ours tells the caller whether id had one of the two known prefixes, so a malformed id of a
    // known form is logged while a foreign one is skipped silently. Examples: "01000000A1B2C3"
    // gives YUX "A1B2C3"; "02001122334455" gives "00:11:22:33:44:55"; "0100000012" gives nullopt
    // with ours true; "03..." gives nullopt with ours false.
    ours = true;
    if (id.startsWith("01000000"))
    {
        const QString yux = id.mid(8);
        if (yux.size() == 6 && IsHexadecimal(yux))
            return TDeviceIdentity{true, yux};
        return std::nullopt;
    }
    if (id.startsWith("02"))
    {
        const QString digits = id.mid(2);
        if (digits.size() != 12 || !IsHexadecimal(digits))
            return std::nullopt;
        QStringList pairs;
        for (int i = 0; i < 12; i += 2)
            pairs.append(digits.mid(i, 2));
        return TDeviceIdentity{false, pairs.join(':')};
    }
    ours = false;
    return std::nullopt;
}

} // namespace

// timing is copied into the m_Timing member; tables, reader and editor are held by reference and
// must outlive the service.
TRegistryCloudService::TRegistryCloudService(TModuleRegistryTables& tables, TRegistryReader& reader,
                                             TRegistryEditor& editor, const TModuleManagerTiming& timing,
                                             QString moduleName, std::function<void()> refresh)
    : m_Tables(tables), m_Reader(reader), m_Editor(editor), m_Timing(timing), m_ModuleName(std::move(moduleName)),
      m_Refresh(std::move(refresh))
{
}

// An outstanding device-list request is abandoned with the client, since its callback captures
// this.
TRegistryCloudService::~TRegistryCloudService()
{
    if (TQorNextClientLink* link = CloudLink(); link && m_DeviceListJob != 0)
        link->Abandon(m_DeviceListJob);
}

// A link set through SetCloudLink takes precedence over the global client; either may be null, so
// every caller checks.
TQorNextClientLink* TRegistryCloudService::CloudLink() const
{
    return m_CloudLink ? m_CloudLink : g_QorNextClient;
}

// Blanks are removed to form the language constant, so "Invalid user" looks up "Invaliduser". An
// empty or unknown key is logged, truncated and with secrets masked, and the generic RequestFailed
// text is returned.
QString TRegistryCloudService::MessageText(const QString& message, const QString& sender) const
{
    QString key = message;
    key.remove(QRegularExpression("\\s"));
    TLanguageManager& languages = TLanguageManager::Instance();
    if (!key.isEmpty() && languages.HasConstant(key))
        return languages.Text(key);
    LogLine(ltDebug, sender, "key:" + Printable(key));
    LogLine(ltError, sender, "No language text for " + Printable(key));
    // The service's own words stay in the log; the user reads that it refused the request.
    LogLine(ltError, sender, "The service's message: " + TLogMask::MaskSecrets(Printable(message)));
    return LangText("RequestFailed");
}

// Does nothing when the server list is closed or empty, and logs only when the current server is
// not a QOR.Next server or has no configuration row. Only one request is remembered: a new call
// replaces m_DeviceListJob, so the callback drops an earlier request's answer.
void TRegistryCloudService::GetQorNextModules()
{
    const QString sender = "GetQorNextModules (" + m_ModuleName + ")";
    if (!m_Tables.cdsServer.Active() || m_Tables.cdsServer.IsEmpty())
        return;
    // Filters the configuration lists to the current server's UID_SERVER_CONFIG, so
    // cdsServerConfigQorNext holds this server's row before it is read.
    m_Reader.SelectServerConfig();
    const QString serverUid = m_Tables.cdsServer.FieldByName("UID").AsString();
    LogLine(ltDebug, sender, "server: " + serverUid + " " + m_Tables.cdsServer.FieldByName("NAME").AsString());
    if (m_Tables.cdsServer.FieldByName("UID_SERVER_TYPE").AsString() != Registry::ServerTypeQorNext ||
        m_Tables.cdsServerConfigQorNext.IsEmpty())
    {
        LogLine(ltError, sender, "Not a QOR.Next server");
        return;
    }
    TQorNextClientJob job;
    job.Host = m_Tables.cdsServerConfigQorNext.FieldByName("ADDRESS").AsString();
    job.Port = static_cast<uint32_t>(m_Tables.cdsServerConfigQorNext.FieldByName("PORT").AsInteger());
    job.CompanyName = m_Tables.cdsServerConfigQorNext.FieldByName("COMPANY").AsString();
    job.UserName = m_Tables.cdsServerConfigQorNext.FieldByName("USER_NAME").AsString();
    job.Password =
        TEncryptionAES::DecryptPassword(m_Tables.cdsServerConfigQorNext.FieldByName("USER_PASSWORD").AsString());
    job.TodoType = tdGetDeviceList;
    TQorNextClientLink* link = CloudLink();
    if (!link)
    {
        LogLine(ltError, sender, "No cloud client");
        return;
    }
    // The answer belongs to the server that asked, wherever the user has moved meanwhile.
    auto number = std::make_shared<TQorNextJobNumber>(0);
    *number = link->Open(job, [this, number, serverUid] { GetQorNextModulesCallbackProcedure(*number, serverUid); });
    m_DeviceListJob = *number;
    LogLine(ltDebug, sender, "Open..");
}

void TRegistryCloudService::GetQorNextModulesCallbackProcedure(TQorNextJobNumber job, const QString& serverUid)
{
    const QString sender = "GetQorNextModulesCallbackProcedure (" + m_ModuleName + ")";
    // Drops answers of replaced, abandoned or already handled requests; resetting m_DeviceListJob
    // to 0 makes a second call for the same job a no-op.
    if (job == 0 || job != m_DeviceListJob)
    {
        LogLine(ltDebug, sender, QString("The answer of request %1 is not awaited").arg(job));
        return;
    }
    m_DeviceListJob = 0;
    TQorNextClientLink* link = CloudLink();
    if (!link)
        return;
    const QString message = link->ErrorMessage();
    LogLine(ltDebug, sender, "ErrorMessage:" + Printable(message));
    // Both an empty text and the literal "null" count as success.
    if (!message.isEmpty() && message != "null")
    {
        UiLink().ShowWarning(LangText("QorNextGetDeviceListFailed") + CrLf + "(" + MessageText(message, sender) + ")");
        return;
    }
    // The list carries the UID captured when the request was made, so the merge targets that
    // server even if the current row has moved.
    TDeviceList list{serverUid, link->TakeDeviceList()};
    if (m_Editor.EditPending())
    {
        // A module or server dialog is open: its edit is posted or cancelled first.
        LogLine(ltDebug, sender, "Merged when the pending edit ends");
        // Only the latest list waits; a later answer replaces one not yet merged.
        m_PendingDeviceList = std::move(list);
        return;
    }
    MergeDeviceList(list);
}

// Queues the merge with a zero timer on m_Context, so it runs after the caller's current event
// handling instead of inside it, and is dropped if the service is destroyed first. The queued call
// checks again, so an edit begun meanwhile leaves the list waiting for a later call.
void TRegistryCloudService::RunPendingMerge()
{
    if (!m_PendingDeviceList)
        return;
    QTimer::singleShot(0, &m_Context, [this] {
        if (!m_PendingDeviceList || m_Editor.EditPending())
            return;
        // The waiting list is taken out and reset before the merge, so it cannot be merged twice.
        const TDeviceList list = std::move(*m_PendingDeviceList);
        m_PendingDeviceList.reset();
        MergeDeviceList(list);
    });
}

// Nothing is merged when the module list is closed or the server is no longer a row of cdsServer.
// Devices whose type does not contain "QUARL4" in any letter case are skipped, as are devices
// whose ids DeviceIdentity rejects.
void TRegistryCloudService::MergeDeviceList(const TDeviceList& list)
{
    const QString sender = "GetQorNextModulesCallbackProcedure (" + m_ModuleName + ")";
    if (!m_Tables.cdsModule.Active() || RegistryListAccess::FindViewRow(m_Tables.cdsServer, "UID", list.serverUid) < 0)
    {
        LogLine(ltError, sender, "The server " + list.serverUid + " is not in the registry");
        return;
    }
    try
    {
        // Finds this server's module rows by identifier; each posted row is passed back to the
        // index through RefileCurrent below.
        TModuleIndex modules(m_Tables.cdsModule, list.serverUid);
        for (const TQorNextDevice& device : list.devices)
        {
            if (!device.DeviceType.toUpper().contains("QUARL4"))
                continue;
            bool ours = false;
            const std::optional<TDeviceIdentity> identity = DeviceIdentity(device.Id, ours);
            if (!identity)
            {
                if (ours)
                    LogLine(ltWarning, sender,
                            "Device skipped, its id is not 6 or 12 hexadecimal digits: " + Printable(device.Id));
                continue;
            }
            QStringList iccs;
            // Empty parts are dropped and non-hexadecimal ones are logged and left out; for
            // example, "89AB,,zz,12" becomes "89AB,12".
            for (const QString& icc : device.Iccs.split(',', Qt::SkipEmptyParts))
                if (IsHexadecimal(icc))
                    iccs.append(icc);
                else
                    LogLine(ltWarning, sender, "ICC skipped, not hexadecimal: " + Printable(icc));

            const int found = modules.Find(identity->identifier);
            if (found >= 0)
            {
                // found + 1 turns Find's result into the record number SetRecNo takes, so a hit at
                // 0 is record 1.
                m_Tables.cdsModule.SetRecNo(found + 1);
                // Records the row's start values, so the post updates only the columns the merge
                // changed.
                m_Editor.ModifyModule();
            }
            else
                m_Editor.AppendModuleRow(); // nothing of the connected module goes into a merged row
            if (identity->yux)
            {
                m_Tables.cdsModule.FieldByName("IDENTIFIER").SetAsString(identity->identifier);
                m_Tables.cdsModule.FieldByName("PROTOCOL").SetAsInteger(Registry::ProtocolYux);
            }
            else
            {
                m_Tables.cdsModule.FieldByName("MAC_IDENTIFIER").SetAsString(identity->identifier);
                m_Tables.cdsModule.FieldByName("PROTOCOL").SetAsInteger(Registry::ProtocolVornmon);
            }
            // Only new rows get a name, the bracketed identifier: "[123/456]" for YUX "123456", or
            // "[00:11:22:33:44:55]". Existing rows keep the name they have.
            if (found < 0)
                m_Tables.cdsModule.FieldByName("NAME").SetAsString(
                    "[" +
                    (identity->yux ? TModuleRegistryTables::IdentifierDisplay(identity->identifier)
                                   : identity->identifier) +
                    "]");
            m_Tables.cdsModule.FieldByName("UID_SERVER").SetAsString(list.serverUid);
            // ICCID is replaced whole by the filtered list, even when that list is empty.
            m_Tables.cdsModule.FieldByName("ICCID").SetAsString(iccs.join(','));
            // Each post commits on its own, so a later failure leaves the devices already merged
            // in the file.
            m_Editor.PostModule();
            modules.RefileCurrent();
        }
    }
    catch (const std::exception& e)
    {
        LogLine(ltError, sender, QString::fromUtf8(e.what()));
        // Cancels the row left open by the failing device before the lists are read again.
        m_Editor.CancelModule();
        UiLink().ShowWarning(LangText("QorNextGetDeviceListFailed") + CrLf + "(" + TRegistryEditor::FailureText(e) +
                             ")");
        // What was written before the failure stays; the lists show the file as it is.
        m_Refresh();
        return;
    }
    UiLink().ShowInformation(LangText("QorNextGetDeviceListSuccess"));
}

// Server settings are read by serverUid, not from the current row. Blocks in a nested event loop
// until the job's callback fires or a time limit passes. Returns true and fills parameters only on
// success; otherwise it shows a warning and returns false with parameters untouched.
bool TRegistryCloudService::GetQorNextConnectionParameters(const QString& identifier, const QString& serverUid,
                                                           TQorNextConnectionParameters& parameters)
{
    const QString sender = "GetConnectionParameters (" + m_ModuleName + ")";
    LogLine(ltDebug, sender, "Module: " + identifier);
    const TServerParameters server = m_Reader.GetServerParameters(serverUid);
    TQorNextClientJob job;
    job.Host = server.Address;
    job.Port = static_cast<uint32_t>(server.Port);
    job.CompanyName = server.Company;
    job.UserName = server.User;
    job.Password = server.Password;
    job.TodoType = tdGetKandrosIdentifier;
    job.Todo = identifier;

    // The wait of one job: only this job's end finishes it, and only its results are taken.
    struct TWait
    {
        bool ended = false;
        QString message;
        TQorNextConnectionParameters parameters;
        QEventLoop* loop = nullptr;
    };
    QString message;
    QString key;
    TQorNextClientLink* link = CloudLink();
    if (!link)
    {
        LogLine(ltError, sender, "No cloud client");
        // Without a client, "ConnectionError" serves both as the language key and as the logged
        // message.
        key = message = "ConnectionError";
    }
    else
    {
        // The wait state is shared with the callback, so a callback arriving after this function
        // returns still finds it. Clearing loop below keeps such a callback from quitting a
        // finished loop, and ended makes any repeated callback a no-op.
        auto wait = std::make_shared<TWait>();
        QEventLoop loop;
        wait->loop = &loop;
        const TQorNextJobNumber number = link->Open(job, [wait, link] {
            if (wait->ended)
                return;
            wait->ended = true;
            wait->message = link->ErrorMessage();
            wait->parameters = link->ConnectionParameters();
            if (wait->loop)
                wait->loop->quit();
        });
        // The callback may already have run inside Open; then there is nothing to wait for.
        if (!wait->ended)
        {
            // The service has its time from the moment the client takes the query up: the client's
            // own start (its secure connections prepared on its thread) does not count against it.
            using TClock = std::chrono::steady_clock;
            const TClock::time_point started = TClock::now();
            std::optional<TClock::time_point> answerDue;
            QTimer check;
            // Runs every 10 ms. Until the client reports Begun, the limit is clientStartWait from
            // the start; after that, connectionParametersWait from that moment. Example: if the
            // client begins after 300 ms and connectionParametersWait is 5 s, the loop quits at
            // about 5.3 s unless the answer comes first.
            QObject::connect(&check, &QTimer::timeout, &loop, [&] {
                const TClock::time_point now = TClock::now();
                if (!answerDue && link->Begun(number))
                    answerDue = now + m_Timing.connectionParametersWait;
                if (answerDue ? now >= *answerDue : now - started >= m_Timing.clientStartWait)
                    loop.quit();
            });
            check.start(CheckInterval);
            // Every event runs meanwhile: the caller keeps the user's input away from its window
            // (the main window waits under its busy wait, which shows the wait and drops clicks);
            // input held back here would reach the window once the answer is in.
            loop.exec();
        }
        wait->loop = nullptr;
        if (!wait->ended)
        {
            link->Abandon(number);
            // On a timeout, message stays empty, so the log line shows nothing and the user sees
            // the timeout text.
            key = "QorNextGetConnectionParametersTimeOut";
        }
        else if (wait->message.isEmpty() || wait->message == "null")
        {
            parameters = wait->parameters;
            return true;
        }
        else
            key = message = wait->message;
    }
    LogLine(ltDebug, sender, "ErrorMessage: " + Printable(message));
    UiLink().ShowWarning(LangText("QorNextGetConnectionParametersFailed") + CrLf + "(" + MessageText(key, sender) +
                         ")");
    return false;
}
