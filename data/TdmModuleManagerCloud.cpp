/*
 * Talks to the cloud service for the module registry in two ways. It asks for a server's device
 * list and merges the answer into that server's module rows. It also asks for one device's
 * connection parameters and waits for that answer in a local event loop. A device-list request
 * records its job number, and the callback accepts only that number; it then shows the service's
 * error, or parks the list while an edit is pending until RunPendingMerge runs it, or merges it at
 * once. The merge files the server's modules in a TModuleIndex, then modifies the matching row or
 * appends one for each accepted device, and posts it.
 */
#include "data/TdmModuleManager.h"

#include "Common/TEncryptionAES.h"
#include "Common/TLogger.h"
#include "data/TUiLink.h"
#include "platform/TLanguageManager.h"

#include <QEventLoop>
#include <QHash>
#include <QRegularExpression>
#include <QTimer>

// The QOR.Next cloud service's part of the registry: the device-list merge and the relay-parameter
// query.

namespace
{
// Used in warnings to put the service's reason on its own line under the fixed failure text.
const QString CrLf = QStringLiteral("\r\n");

bool IsHexadecimal(const QString& text)
{
    // Compiled once for every call; the "+" means empty text never counts as hexadecimal.
    static const QRegularExpression pattern("^[0-9A-Fa-f]+$");
    return pattern.match(text).hasMatch();
}

// A text from the service as a log line may show it: control characters replaced, at most 64
// characters.
QString Printable(const QString& text)
{
    // Example: a 70-character text gives its first 64 characters plus "..."; a text of 64 or fewer
    // is returned whole, with control and format characters shown as "?".
    QString shown = text.left(64);
    for (QChar& c : shown)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            c = QChar('?');
    return text.size() > 64 ? shown + "..." : shown;
}

// What a device of the list is in the registry.
struct TDeviceIdentity
{
    bool yux = false;
    QString identifier; // YUX: 6 hexadecimal digits; VORNMon: a MAC address with ":"
};

// "01000000" + 6 hexadecimal digits is a YUX device, "02" + 12 hexadecimal digits a MAC device.
std::optional<TDeviceIdentity> DeviceIdentity(const QString& id, bool& ours)
{
    // ours stays true for either known prefix even when the rest is malformed, so the caller warns
    // only about ids of its own kinds; ids with any other prefix are skipped silently.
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
        // Example: "02" + "0A1B2C3D4E5F" gives "0A:1B:2C:3D:4E:5F", the colon form that the MAC
        // column is matched against.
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

// The modules of one server in the module list by identifier and by MAC address, so that each
// device of a long list is found without reading every module. Rows are filed as the merge leaves
// them: a row it adds or rewrites is filed again under its new values.
class TModuleIndex
{
public:
    // Files only the shown rows whose UID_SERVER is this server. It keeps bookmarks rather than
    // row numbers, so entries stay valid while the merge moves the cursor and appends rows.
    TModuleIndex(TMemData& modules, QString serverUid) : m_Modules(modules), m_ServerUid(std::move(serverUid))
    {
        const int serverField = modules.FieldByName("UID_SERVER").Index();
        const int identifierField = modules.FieldByName("IDENTIFIER").Index();
        const int macField = modules.FieldByName("MAC_IDENTIFIER").Index();
        for (int row = 0; row < modules.RecordCount(); ++row)
            if (modules.ViewValue(row, serverField).toString() == m_ServerUid)
                File(modules.ViewBookmark(row), modules.ViewValue(row, identifierField).toString(),
                     modules.ViewValue(row, macField).toString());
    }

    // The first shown row, in the list's order, whose identifier or MAC address is key; -1 when none.
    int Find(const QString& key) const
    {
        // Several rows may hold one key; the lowest current view row wins, so duplicates always
        // resolve to the same row, and bookmarks no longer shown (ViewRow below 0) are ignored.
        int first = -1;
        for (const TBookmark& bookmark : m_Rows.value(key))
            if (const int row = m_Modules.ViewRow(bookmark); row >= 0 && (first < 0 || row < first))
                first = row;
        return first;
    }

    // Files the list's current row again, under the values it holds now.
    void RefileCurrent()
    {
        const TBookmark bookmark = m_Modules.GetBookmark();
        // take removes the row's old keys, so a rewritten row is never found under a value it no
        // longer holds; a row moved to another server is dropped from the index.
        for (const QString& key : m_Keys.take(bookmark.serial))
        {
            QList<TBookmark>& rows = m_Rows[key];
            rows.removeIf([&](const TBookmark& filed) { return filed.serial == bookmark.serial; });
            if (rows.isEmpty())
                m_Rows.remove(key);
        }
        if (m_Modules.FieldByName("UID_SERVER").AsString() == m_ServerUid)
            File(bookmark, m_Modules.FieldByName("IDENTIFIER").AsString(),
                 m_Modules.FieldByName("MAC_IDENTIFIER").AsString());
    }

private:
    void File(const TBookmark& bookmark, const QString& identifier, const QString& mac)
    {
        // Empty keys are not filed, and an identifier equal to the MAC address is filed once, so a
        // row never appears twice under one key.
        QStringList keys;
        for (const QString& key : {identifier, mac})
            if (!key.isEmpty() && !keys.contains(key))
                keys.append(key);
        for (const QString& key : keys)
            m_Rows[key].append(bookmark);
        m_Keys.insert(bookmark.serial, keys);
    }

    TMemData& m_Modules;
    QString m_ServerUid;
    QHash<QString, QList<TBookmark>> m_Rows; // identifier or MAC address -> the rows holding it
    QHash<quint64, QStringList> m_Keys;      // a row's serial -> the keys it is filed under
};
} // namespace

// Strips all whitespace to form a language key, e.g. "Time Out" is looked up as "TimeOut"; when no
// such constant exists the miss is logged and the service's message is returned unchanged.
QString TdmModuleManager::MessageText(const QString& message, const QString& sender) const
{
    QString key = message;
    key.remove(QRegularExpression("\\s"));
    TLanguageManager& languages = TLanguageManager::Instance();
    if (!key.isEmpty() && languages.HasConstant(key))
        return languages.Text(key);
    LogLine(ltDebug, sender, "key:" + Printable(key));
    LogLine(ltError, sender, "No language text for " + Printable(key));
    return message;
}

void TdmModuleManager::GetQorNextModules()
{
    const QString sender = "GetQorNextModules (" + Name() + ")";
    // Without a current server the request ends without a message.
    if (!cdsServer.Active() || cdsServer.IsEmpty())
        return;
    // Aligns the configuration lists with the current server before its address and credentials
    // are read from them.
    SelectServerConfig();
    const QString serverUid = cdsServer.FieldByName("UID").AsString();
    LogLine(ltDebug, sender, "server: " + serverUid + " " + cdsServer.FieldByName("NAME").AsString());
    if (cdsServer.FieldByName("UID_SERVER_TYPE").AsString() != Registry::ServerTypeQorNext ||
        cdsServerConfigQorNext.IsEmpty())
    {
        LogLine(ltError, sender, "Not a QOR.Next server");
        return;
    }
    TQorNextClientJob job;
    job.Host = cdsServerConfigQorNext.FieldByName("ADDRESS").AsString();
    job.Port = static_cast<uint32_t>(cdsServerConfigQorNext.FieldByName("PORT").AsInteger());
    job.CompanyName = cdsServerConfigQorNext.FieldByName("COMPANY").AsString();
    job.UserName = cdsServerConfigQorNext.FieldByName("USER_NAME").AsString();
    // The stored password is held encrypted and is decrypted only for the job.
    job.Password = TEncryptionAES::DecryptPassword(cdsServerConfigQorNext.FieldByName("USER_PASSWORD").AsString());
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
    // A later request overwrites this, so the answer to an earlier request is discarded when it
    // arrives.
    m_DeviceListJob = *number;
    LogLine(ltDebug, sender, "Open..");
}

void TdmModuleManager::GetQorNextModulesCallbackProcedure(TQorNextJobNumber job, const QString& serverUid)
{
    const QString sender = "GetQorNextModulesCallbackProcedure (" + Name() + ")";
    if (job == 0 || job != m_DeviceListJob)
    {
        LogLine(ltDebug, sender, QString("The answer of request %1 is not awaited").arg(job));
        return;
    }
    // Cleared before anything else, so a second callback for the same job is ignored.
    m_DeviceListJob = 0;
    TQorNextClientLink* link = CloudLink();
    if (!link)
        return;
    const QString message = link->ErrorMessage();
    LogLine(ltDebug, sender, "ErrorMessage:" + Printable(message));
    // An empty message or the literal text "null" both mean success.
    if (!message.isEmpty() && message != "null")
    {
        UiLink().ShowWarning(LangText("QorNextGetDeviceListFailed") + CrLf + "(" + MessageText(message, sender) + ")");
        return;
    }
    TDeviceList list{serverUid, link->TakeDeviceList()};
    if (EditPending())
    {
        // A module or server dialog is open: its edit is posted or cancelled first.
        LogLine(ltDebug, sender, "Merged when the pending edit ends");
        // A list already parked is replaced, so only the newest answer is merged.
        m_PendingDeviceList = std::move(list);
        return;
    }
    MergeDeviceList(list);
}

void TdmModuleManager::RunPendingMerge()
{
    if (!m_PendingDeviceList)
        return;
    // Deferred through the event loop so the merge runs after the editor has finished its post or
    // cancel; if a new edit has begun by then, the list stays parked for the next edit's end.
    QTimer::singleShot(0, &m_Context, [this] {
        if (!m_PendingDeviceList || EditPending())
            return;
        const TDeviceList list = std::move(*m_PendingDeviceList);
        m_PendingDeviceList.reset();
        MergeDeviceList(list);
    });
}

void TdmModuleManager::MergeDeviceList(const TDeviceList& list)
{
    const QString sender = "GetQorNextModulesCallbackProcedure (" + Name() + ")";
    // The server may have been deleted while the request was out; its list is then dropped.
    if (!cdsModule.Active() || FindViewRow(cdsServer, "UID", list.serverUid) < 0)
    {
        LogLine(ltError, sender, "The server " + list.serverUid + " is not in the registry");
        return;
    }
    try
    {
        TModuleIndex modules(cdsModule, list.serverUid);
        for (const TQorNextDevice& device : list.devices)
        {
            // The device type is upper-cased before the check, so devices of any other type are
            // skipped whatever the case of their type text.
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
            // Example: "AB12,xyz" keeps "AB12", warns about "xyz", and the row's ICCID becomes
            // "AB12"; empty entries between commas are dropped without a warning.
            for (const QString& icc : device.Iccs.split(',', Qt::SkipEmptyParts))
                if (IsHexadecimal(icc))
                    iccs.append(icc);
                else
                    LogLine(ltWarning, sender, "ICC skipped, not hexadecimal: " + Printable(icc));

            // The index holds both IDENTIFIER and MAC_IDENTIFIER keys, so either form of identity
            // finds its row.
            const int found = modules.Find(identity->identifier);
            if (found >= 0)
            {
                // SetRecNo counts from 1 while Find returns 0-based view rows.
                cdsModule.SetRecNo(found + 1);
                ModifyModule();
            }
            else
                AppendModuleRow(); // nothing of the connected module goes into a merged row
            if (identity->yux)
            {
                cdsModule.FieldByName("IDENTIFIER").SetAsString(identity->identifier);
                cdsModule.FieldByName("PROTOCOL").SetAsInteger(Registry::ProtocolYux);
            }
            else
            {
                cdsModule.FieldByName("MAC_IDENTIFIER").SetAsString(identity->identifier);
                cdsModule.FieldByName("PROTOCOL").SetAsInteger(Registry::ProtocolVornmon);
            }
            // Only a new row gets a bracketed name; an existing row keeps the name the user gave
            // it.
            if (found < 0)
                cdsModule.FieldByName("NAME").SetAsString(
                    "[" + (identity->yux ? IdentifierDisplay(identity->identifier) : identity->identifier) + "]");
            cdsModule.FieldByName("UID_SERVER").SetAsString(list.serverUid);
            cdsModule.FieldByName("ICCID").SetAsString(iccs.join(','));
            PostModule();
            // Refiled after the post, so a later device with the same identity in this list
            // modifies this row instead of appending another.
            modules.RefileCurrent();
        }
    }
    catch (const std::exception& e)
    {
        const auto* registryError = dynamic_cast<const ERegistryError*>(&e);
        const QString reason =
            registryError && registryError->IsLocked() ? LangText("DatabaseIsLocked") : QString::fromUtf8(e.what());
        LogLine(ltError, sender, QString::fromUtf8(e.what()));
        // Leaves the failed row's edit state before the reload.
        CancelModule();
        UiLink().ShowWarning(LangText("QorNextGetDeviceListFailed") + CrLf + "(" + reason + ")");
        // What was written before the failure stays; the lists show the file as it is.
        Refresh();
        return;
    }
    UiLink().ShowInformation(LangText("QorNextGetDeviceListSuccess"));
}

// Returns only after the answer, the timeout or a missing client, keeping the user's input out
// meanwhile. On success parameters is filled and true is returned; otherwise a warning is shown
// and parameters is left untouched.
bool TdmModuleManager::GetQorNextConnectionParameters(const QString& identifier, const QString& serverUid,
                                                      TQorNextConnectionParameters& parameters)
{
    const QString sender = "GetConnectionParameters (" + Name() + ")";
    LogLine(ltDebug, sender, "Module: " + identifier);
    const TServerParameters server = GetServerParameters(serverUid);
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
        // Used both as the language key and as the logged message.
        key = message = "ConnectionError";
    }
    else
    {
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
            QTimer timer;
            timer.setSingleShot(true);
            QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
            timer.start(m_Timing.connectionParametersWait);
            // Windows repaint meanwhile; clicks and keys wait until the answer is in.
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        }
        // Cleared so a callback arriving after this method returns cannot quit a loop that no
        // longer exists.
        wait->loop = nullptr;
        if (!wait->ended)
        {
            // Only a timeout reaches here; the job is abandoned and the localised timeout text is
            // shown, with an empty message logged.
            link->Abandon(number);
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
