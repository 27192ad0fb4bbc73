/*
 * Runs the connection manager's talk with the module on connect and disconnect, and looks up the
 * texts it shows. DoAfterConnected sends the module-type query as a waiting request, then polls
 * the manager's identification until GetModuleTypeSuccess, the query's callback on the main
 * thread, stores a final value. The result picks the next steps: disconnect, or identifier and
 * admin rights, plus log channels for a matching USB module. DoBeforeDisconnect cancels the
 * running job, sends goodbye jobs through the mailbox, and on USB sends the stop command. All
 * state read or written here belongs to the manager.
 */
#include "connection/TModuleHandshake.h"

#include "Common/ProgramVersion.h"
#include "Common/TApplicationManager.h"
#include "Common/TLogMask.h"
#include "Common/TLogger.h"
#include "connection/ModuleCommand.h"
#include "connection/TConnectionManager.h"
#include "connection/TConnector.h"
#include "platform/TLanguageManager.h"

#include <thread>

namespace
{
const QString AfterConnectedSender = QStringLiteral("DoAfterConnected (ConnectionManager)");
const QString BeforeDisconnectSender = QStringLiteral("DoBeforeDisconnect (ConnectionManager)");
const QString TypeSender = QStringLiteral("GetModuleTypeSuccess (ConnectionManager)");

// Every handshake job is silent; callers add ForcedCallback, a callback or Direction to the copy
// returned.
TJob SilentJob(TJobType type, const QString& todo)
{
    TJob job;
    job.JobType = type;
    job.Todo = todo;
    job.SilentMode = true;
    return job;
}
} // namespace

QString ConnectionTexts::Text(const char* name)
{
    // The name itself is the fallback, so a missing language entry shows the key instead of an
    // empty text.
    return TLanguageManager::Instance().TextOr(QString::fromLatin1(name), QString::fromLatin1(name));
}

QString ConnectionTexts::Lines(const char* first, const char* second)
{
    return Text(first) + "\r\n" + Text(second);
}

QString ConnectionTexts::ModeEvent(TConnectionMode mode)
{
    const QString name = ConnectionModeName(mode);
    // Without a translation the mode name is shown without its first two characters.
    return Text("ReConnectionMode") + ": " + TLanguageManager::Instance().TextOr(name, name.mid(2));
}

bool TModuleHandshake::DataSlotAlive() const
{
    TDataSlot* dataSlot = m_Manager.DataSlot();
    // False when there is no data slot, its stop is requested, or its thread has ended; the poll
    // loops use this to stop waiting.
    return dataSlot && !dataSlot->DoTerminateThread() && !dataSlot->IsTerminated();
}

void TModuleHandshake::Pause(std::chrono::milliseconds duration)
{
    std::this_thread::sleep_for(duration);
}

// The major version comes from the first source available: the manager's override, then the
// application manager, then the leading field of the version text ("5.2.1" gives 5; a non-number
// gives 0).
unsigned TModuleHandshake::ProgramMajor() const
{
    if (m_Manager.m_ProgramMajor)
        return m_Manager.m_ProgramMajor();
    if (g_ApplicationManager)
        return g_ApplicationManager->Major();
    return ProgramVersionText().section('.', 0, 0).toUInt();
}

// Returns quietly without a data slot, so the job's callback never runs and nothing is reported.
void TModuleHandshake::RunWaitingRequest(const TJob& job, std::chrono::milliseconds timeOut)
{
    TDataSlot* dataSlot = m_Manager.DataSlot();
    if (!dataSlot)
        return;
    // ExecuteJob returns when the waiting request is over: WaitingOperationProgress is false again.
    dataSlot->ExecuteJob(
        job, true, [this](const std::function<void()>& fn) { return m_Manager.CallOnMainThread(fn); }, timeOut);
}

// Both loops give up when the slot dies, so a return does not prove the job ran.
void TModuleHandshake::RunMailboxJob(const TJob& job)
{
    TDataSlot* dataSlot = m_Manager.DataSlot();
    if (!dataSlot)
        return;
    while (!dataSlot->CreateJob(job))
    {
        if (!DataSlotAlive())
            return;
        Pause(m_Manager.m_Timing.jobPoll);
    }
    while (dataSlot->HasJob() && DataSlotAlive())
        Pause(m_Manager.m_Timing.jobPoll);
}

// Waits for the module type, then runs the rest of the sequence only for a module that matches or
// may match.
void TModuleHandshake::DoAfterConnected()
{
    TDataSlot* dataSlot = m_Manager.DataSlot();
    if (!dataSlot)
        return;
    TConnectSettings settings;
    {
        std::lock_guard lock(m_Manager.m_ConnectLock);
        // Settings are copied under the connect lock so InitSlog later reads a stable copy without
        // holding it.
        settings = m_Manager.m_ConnectSettings;
    }
    // The module may send as soon as its reports are on; the information channel is on the
    // connector before the sequence switches them on.
    if (TInformationSlot* informationSlot = m_Manager.m_InformationSlotPointer.load())
        informationSlot->PrepareChannel();
    dataSlot->SetCancel(false);
    GetModuleType();
    // GetModuleTypeSuccess stores miNone at its start and the final value at its end, so the poll
    // ends only on the final value, a cancel or a thread stop.
    while (m_Manager.m_IsIdentifiedModuleType.load() == miNone && !m_Manager.m_Cancel.load() &&
           !m_Manager.DoTerminateThread())
        Pause(m_Manager.m_Timing.identifyPoll);

    // miNo disconnects; miMaybe (other major) gets identifier and admin rights but no SLOG setup;
    // miYes also sets up SLOG on USB.
    const TModuleIdentification identification = m_Manager.m_IsIdentifiedModuleType.load();
    if (m_Manager.m_Cancel.load() || m_Manager.DoTerminateThread())
        LogLine(ltDebug, AfterConnectedSender, "Cancelled.");
    else if (identification == miNo)
        m_Manager.Disconnect();
    else
    {
        // A module of this program answers on the link: the program events tell it before what the
        // conversation brings on (its identity, the access its password gives).
        m_Manager.LogKandrosEvent(ConnectionTexts::Text("ReConnected"));
        InitUID();
        // SetAdminPrivileges may send the password to the module, so a cancel after InitUID skips
        // it.
        if (!m_Manager.m_Cancel.load())
        {
            SetAdminPrivileges();
            if (identification == miMaybe)
            {
                // The connecting progress ends before the window learns of the connection.
                m_Manager.m_ProgressbarTransferMode = tmNone;
                LogLine(ltDebug, AfterConnectedSender, "No NoWaiting operation.");
                dataSlot->SetWaitingRequest(false);
            }
            else if (!m_Manager.m_Cancel.load())
            {
                if (m_Manager.m_AppliedMode.load() == cmUSB)
                    InitSlog(settings);
                m_Manager.m_ProgressbarTransferMode = tmNone;
                // The waiting requests ran on this thread and are over.
                LogLine(ltDebug, AfterConnectedSender, "Waiting for NoWaiting operation..");
                LogLine(ltDebug, AfterConnectedSender, "No NoWaiting operation.");
                dataSlot->SetWaitingRequest(false);
            }
        }
    }
    // Whatever ended the sequence, mailbox jobs may go on (the goodbye jobs of a disconnect too).
    if (dataSlot->WaitingRequest())
        dataSlot->SetWaitingRequest(false);
    // Reset on every path, including cancel and disconnect.
    m_Manager.m_ProgressbarTransferMode = tmNone;
}

void TModuleHandshake::GetModuleType()
{
    LogLine(ltDebug, "GetModuleType (ConnectionManager)", "Init..");
    m_Manager.SetProgressText(ConnectionTexts::Lines("Connecting", "ConnectingGetModuleType"));
    TJob job = SilentJob(jtRead, "Version:HW_Description?");
    job.ForcedCallback = true;
    // This callback is what ends the poll in DoAfterConnected.
    job.CallbackProcedure = [this] { GetModuleTypeSuccess(); };
    RunWaitingRequest(job);
}

void TModuleHandshake::InitUID()
{
    LogLine(ltDebug, AfterConnectedSender, "InitUID.");
    m_Manager.SetProgressText(ConnectionTexts::Lines("Connecting", "ConnectingInitUID"));
    TJob job = SilentJob(jtRead, "ID:UID?");
    job.ForcedCallback = true;
    job.CallbackProcedure = [this] {
        // The module link may be gone by the time the callback runs on the main thread; then the
        // answer is ignored.
        if (TMainDataModuleLink* link = m_Manager.m_MainDataModule.load())
            link->InitUID();
    };
    RunWaitingRequest(job);
    LogLine(ltDebug, AfterConnectedSender, "InitUID done.");
}

void TModuleHandshake::SetAdminPrivileges()
{
    LogLine(ltDebug, AfterConnectedSender, "SetAdminPrivileges.");
    QString password;
    {
        std::lock_guard lock(m_Manager.m_ConnectLock);
        password = m_Manager.m_AdminPassword;
    }
    auto setPrivileges = [this] {
        if (TMainDataModuleLink* link = m_Manager.m_MainDataModule.load())
            link->SetAdminPrivileges();
    };
    // With no stored password no request goes out, and the privileges are applied on the main
    // thread straight away.
    if (password.isEmpty())
    {
        // No check ran: whatever result text an earlier job left must not count as an answer.
        m_Manager.CallOnMainThread([this, setPrivileges] {
            if (TDataSlot* dataSlot = m_Manager.DataSlot())
                dataSlot->SetResultText(QString());
            setPrivileges();
        });
    }
    else
    {
        m_Manager.SetProgressText(ConnectionTexts::Lines("Connecting", "ConnectingSetAdminPrivileges"));
        TJob job;
        job.JobType = jtCheckPassword;
        job.Todo = password;
        job.ForcedCallback = true;
        job.CallbackProcedure = setPrivileges;
        RunWaitingRequest(job);
    }
    // The local copy is cleared once the job has been handed on.
    password.clear();
    LogLine(ltDebug, AfterConnectedSender, "SetAdminPrivileges..");
}

void TModuleHandshake::InitSlog(const TConnectSettings& settings)
{
    const QString sender = QStringLiteral("InitSlog (ConnectionManager)");
    LogLine(ltDebug, sender, "Initialize SLOG..");
    // Order matters here: log channels are chosen, then reports are switched on, then the event
    // reports when the user follows events.
    RunWaitingRequest(SilentJob(jtWrite, "SLOG:ENABLED=" + settings.SlogChannels));
    RunWaitingRequest(SilentJob(jtWrite, "REM:STATE=1"));
    if (settings.EventsFollow)
    {
        // Three table writes in one custom command, separated by CR, sent as a write.
        TJob job = SilentJob(jtRunCustomCommand, "TAB => EVENTS<00>EVREP_ADD=1\rTAB => EVENTS<00>EVREP_CHONE=1\r"
                                                 "TAB => EVENTS<00>EVREP_DEL=1");
        job.Direction = odWrite;
        RunWaitingRequest(job);
    }
    LogLine(ltDebug, sender, "Initialize SLOG success.");
}

void TModuleHandshake::DoAfterDisconnected()
{
    m_Manager.LogKandrosEvent(ConnectionTexts::Text("Disconnected"));
    m_Manager.m_ProgressbarTransferMode = tmNone;
    // Runs on the main thread, where the module link is used.
    m_Manager.CallOnMainThread([this] {
        if (TMainDataModuleLink* link = m_Manager.m_MainDataModule.load())
            link->SetAdminPrivileges();
    });
}

void TModuleHandshake::DoBeforeDisconnect()
{
    std::shared_ptr<TConnector> connector = m_Manager.Connector();
    TDataSlot* dataSlot = m_Manager.DataSlot();
    // Without a live connection there is nobody to say goodbye to.
    if (!connector || !connector->IsConnected() || !dataSlot)
    {
        LogLine(ltDebug, BeforeDisconnectSender, "Connector is not assigned.");
        return;
    }
    LogLine(ltDebug, BeforeDisconnectSender, "Do before disconnect todos..");
    if (dataSlot->HasJob())
    {
        LogLine(ltDebug, BeforeDisconnectSender, "Cancel actual job..");
        // A running job is cancelled and waited for so the goodbye jobs find the mailbox free.
        dataSlot->SetCancel(true);
        while (dataSlot->HasJob() && DataSlotAlive())
            Pause(m_Manager.m_Timing.jobPoll);
    }
    LogLine(ltDebug, BeforeDisconnectSender, "Say bye to module..");
    if (m_Manager.m_AppliedMode.load() == cmUSB)
    {
        // Only an identified matching module had SLOG set up, so only it gets the goodbye writes
        // that undo it.
        if (m_Manager.m_IsIdentifiedModuleType.load() == miYes)
        {
            // The goodbye jobs go through the mailbox, which must not be paused now.
            if (dataSlot->WaitingRequest())
                dataSlot->SetWaitingRequest(false);
            RunMailboxJob(SilentJob(jtWrite, "REM:STATE=0"));
            RunMailboxJob(SilentJob(jtWrite, "SLOG:ENABLED=DEBUG"));
            if (m_Manager.m_Follow.load())
                RunMailboxJob(SilentJob(jtStopFollow, QString()));
        }
        // Only the Active flag is cleared (the base class's Close): the connector's thread stops
        // reading, while the device stays open for the stop command.
        connector->TConnector::Close();
        // The stop command goes after Close, as a waiting request with its own time-out;
        // ForcedCallback is set although the job has no callback procedure.
        TJob stop = SilentJob(jtWrite, "REM:STOP=1");
        stop.ForcedCallback = true;
        RunWaitingRequest(stop, m_Manager.m_Timing.stopCommandWait);
    }
    LogLine(ltDebug, BeforeDisconnectSender, "Success");
}

void TModuleHandshake::GetModuleTypeSuccess()
{
    // Published first so the polling thread does not take a stale value from an earlier connection
    // while this runs.
    m_Manager.m_IsIdentifiedModuleType = miNone;
    TDataSlot* dataSlot = m_Manager.DataSlot();
    const QString resultText = dataSlot ? dataSlot->ResultText() : QString();
    const ModuleCommand::TModuleTypeAnswer answer = ModuleCommand::ParseModuleType(resultText);
    using TKind = ModuleCommand::TModuleTypeAnswer::TKind;
    const unsigned programMajor = ProgramMajor();
    TModuleIdentification identification = miNone;

    // Any unknown answer ends as miNo, so DoAfterConnected disconnects.
    auto unknownModuleType = [&](const QString& what) {
        LogLine(ltInfo, TypeSender, "Unknown VORN module type: " + what);
        // The placeholder is replaced by an empty text: the description goes only to the log.
        m_Manager.LogKandrosEvent(ConnectionTexts::Text("UnknownModuleType").replace("%s", QString()));
        identification = miNo;
    };

    switch (answer.Kind)
    {
    case TKind::Unusable:
        // No usable answer: unless the sequence was cancelled anyway, the module is not one this
        // program can work with, and the sequence disconnects instead of waiting for ever.
        if (!m_Manager.m_Cancel.load())
            unknownModuleType(answer.Description);
        break;
    case TKind::BadVersion:
        unknownModuleType(answer.Description);
        break;
    case TKind::Other: {
        TLanguageManager& languages = TLanguageManager::Instance();
        // A type the language knows is named in the event but still refused (miNo).
        if (languages.HasConstant(answer.TypeName))
        {
            m_Manager.LogKandrosEvent(
                ConnectionTexts::Text("KnownModuleType").replace("%s", "(" + languages.Text(answer.TypeName) + ")"));
            identification = miNo;
        }
        else
            unknownModuleType(answer.Description);
        break;
    }
    case TKind::Kandros: {
        // Only the type name is guarded by the critical section; the inputs and the module link
        // are written outside it.
        std::lock_guard lock(m_Manager.m_CriticalSection);
        m_Manager.m_ConnectedModuleType = answer.TypeName;
    }
        m_Manager.m_ConnectedModuleInputs = answer.Inputs;
        if (TMainDataModuleLink* link = m_Manager.m_MainDataModule.load())
        {
            if (answer.Pro)
                link->SetProVersion();
            else
                link->SetStandardVersion();
            if (answer.WiFi)
                link->SetWifiVersion();
            else
                link->SetModemVersion();
        }
        // Same major means full use (miYes); otherwise miMaybe, and the event names the side that
        // is older: program 5 with module 4 gives "OldFirmware" with "4.x", module 6 gives
        // "OldKandros" with "6.x".
        if (answer.Major == programMajor)
            identification = miYes;
        else
        {
            identification = miMaybe;
            LogLine(ltDebug, TypeSender,
                    "Program major = " + QString::number(programMajor) +
                        ", module major = " + QString::number(answer.Major));
            m_Manager.LogKandrosEvent(ConnectionTexts::Text(answer.Major < programMajor ? "OldFirmware" : "OldKandros")
                                          .replace("%s", QString::number(answer.Major) + ".x"));
        }
        break;
    }
    // The answer is masked before logging, since result texts can carry secrets.
    LogLine(ltDebug, TypeSender,
            "ResultText = " + TLogMask::MaskSecrets(resultText) +
                ", IsIdentifiedModuleType = " + ModuleIdentificationName(identification));
    // Storing this ends the poll in DoAfterConnected.
    m_Manager.m_IsIdentifiedModuleType = identification;
}
