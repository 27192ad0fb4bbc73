#include "connection/TConnectionManager.h"

#include "Common/ProgramVersion.h"
#include "Common/TApplicationManager.h"
#include "Common/TLogMask.h"
#include "Common/TLogger.h"
#include "connection/ModuleCommand.h"
#include "connection/TChannel.h"
#include "connection/TConnector.h"
#include "platform/TLanguageManager.h"

#include <thread>
#include <utility>

TConnectionManager* g_ConnectionManager = nullptr;

namespace
{
const QString ExecuteSender = QStringLiteral("Execute (ConnectionManager)");
const QString AfterConnectedSender = QStringLiteral("DoAfterConnected (ConnectionManager)");
const QString BeforeDisconnectSender = QStringLiteral("DoBeforeDisconnect (ConnectionManager)");
const QString ModeSender = QStringLiteral("SetConnectionMode (ConnectionManager)");
const QString FinalizeSender = QStringLiteral("FinalizeSlots (ConnectionManager)");
const QString DestroySender = QStringLiteral("DoBeforeDestroy (ConnectionManager)");
const QString TypeSender = QStringLiteral("GetModuleTypeSuccess (ConnectionManager)");

QString Text(const char* name)
{
    return TLanguageManager::Instance().TextOr(QString::fromLatin1(name), QString::fromLatin1(name));
}

QString ProgressLines(const char* first, const char* second)
{
    return Text(first) + "\r\n" + Text(second);
}

TJob SilentJob(TJobType type, const QString& todo)
{
    TJob job;
    job.JobType = type;
    job.Todo = todo;
    job.SilentMode = true;
    return job;
}
} // namespace

void TConnectionManager::RegisterTexts()
{
    TLanguageManager::Instance().RegisterConstants({
        {"ReConnecting", "Kapcsolódás.."},
        {"ReConnected", "Kapcsolódva"},
        {"ReDisconnecting", "Kapcsolat bezárása.."},
        {"Disconnected", "Kapcsolat bezárva"},
        {"ReBlockedByServer", "Blokkolva."},
        {"ReConnectionMode", "Kapcsolódás mód"},
        {"ReModuleNotAvailable", "A modul nem érhető el, újrapróbálkozás.."},
        {"KnownModuleType", "A csatlakoztatott eszköz %s programozására ez a szoftver nem alkalmas!"},
        {"UnknownModuleType", "A csatlakoztatott modul tipusának meghatározása sikertelen!"},
        {"OldFirmware", "A modul programozása egy korábbi (%s verziójú) programozó szoftverrel van lehetőség!"},
        {"OldKandros", "A modul programozása egy újabb (%s verziójú) programozó szoftverrel van lehetőség! "
                       "Frissítse a programozó szoftvert!"},
        {"Connecting", "Kapcsolódás folyamatban.."},
        {"ConnectingToModule", "Kapcsolódás a modulhoz.."},
        {"ConnectingConnectToServer", "Kapcsolódás a szerverhez.."},
        {"Disconnecting", "Kapcsolat bontása.."},
        {"ConnectingGetModuleType", "A modul típusának lekérdezése.."},
        {"ConnectingInitUID", "A modul azonosítása.."},
        {"ConnectingSetAdminPrivileges", "Jogosultság ellenőrzése.."},
        {"cmUSB", "USB"},
        {"cmYUX", "YUX"},
        {"cmVORNMon", "VORNMon"},
        {"cmVornApi", "Felhő"},
        {"cmUDP", "UDP"},
    });
}

TConnectionManager::TConnectionManager(TConnectorFactory connectorFactory, const TConnectionManagerTiming& timing,
                                       std::function<unsigned()> programMajor)
    : TThread("ConnectionManager"), m_ConnectorFactory(std::move(connectorFactory)), m_Timing(timing),
      m_ProgramMajor(std::move(programMajor))
{
    LogLine(ltDebug, "Create (ConnectionManager)", "Create..");
    RegisterTexts();
    TDataSlot::RegisterTexts();
    LogLine(ltDebug, "Create (ConnectionManager)", "Created.");
}

TConnectionManager::~TConnectionManager()
{
    LogLine(ltEvent, "Destroy (ConnectionManager)", "Destroy..");
    DoBeforeDestroy();
    if (g_DataSlot.load() == m_DataSlot.get())
        g_DataSlot = nullptr;
    if (g_InformationSlot.load() == m_InformationSlot.get())
        g_InformationSlot = nullptr;
    m_DataSlotPointer = nullptr;
    m_InformationSlotPointer = nullptr;
    m_DataSlot.reset();
    m_InformationSlot.reset();
    LogLine(ltDebug, "Destroy (ConnectionManager)", "Destroyed.");
}

// ---------------------------------------------------------------------------------------------
// Main-thread interface

void TConnectionManager::Connect(const QString& adminPassword, const TConnectorConfig& connectorConfig,
                                 const TConnectSettings& settings)
{
    LogKandrosEvent(Text("ReConnecting"));
    std::lock_guard lock(m_ConnectLock);
    m_Wishes.push_back({true, adminPassword, connectorConfig, settings});
}

void TConnectionManager::Disconnect()
{
    if (m_IsIdentifiedModuleType.load() == miYes)
        LogKandrosEvent(Text("ReDisconnecting"));
    // What runs now ends at once; the manager carries the disconnect out when it takes the wish.
    if (TDataSlot* dataSlot = DataSlot())
        dataSlot->SetCancel(true);
    m_Cancel = true;
    SetConnecting(false);
    SetDisconnecting(true);
    std::lock_guard lock(m_ConnectLock);
    m_Wishes.push_back({});
}

void TConnectionManager::TakeWish()
{
    TLinkWish wish;
    {
        std::lock_guard lock(m_ConnectLock);
        if (m_Wishes.empty())
            return;
        wish = std::move(m_Wishes.front());
        m_Wishes.pop_front();
        if (wish.Connect)
        {
            m_AdminPassword = wish.AdminPassword;
            m_ConnectorConfig = wish.ConnectorConfig;
            m_ConnectSettings = wish.ConnectSettings;
        }
        else
        {
            // The password is kept while the connection is wanted (a broken link re-runs the check
            // when it reconnects) and dropped as soon as it is not.
            m_AdminPassword.clear();
        }
    }
    if (wish.Connect)
    {
        m_Wanted = true;
        m_DisconnectPending = false;
        m_IsIdentifiedModuleType = miNone;
        m_Cancel = false;
    }
    else
    {
        m_Wanted = false;
        m_DisconnectPending = true;
        SetDisconnecting(true);
    }
}

void TConnectionManager::SetConnectionMode(TConnectionMode mode)
{
    std::lock_guard lock(m_ConnectLock);
    m_PendingMode = mode;
    m_ConnectionMode = mode;
}

std::shared_ptr<TConnector> TConnectionManager::Connector() const
{
    std::lock_guard lock(m_ConnectorLock);
    return m_Connector;
}

void TConnectionManager::SetStatusAndDebugDataModule(TStatusAndDebugLink* link)
{
    m_StatusAndDebug = link;
    if (TInformationSlot* slot = m_InformationSlotPointer.load())
        slot->SetStatusAndDebug(link);
}

QString TConnectionManager::ProgressbarText() const
{
    std::lock_guard lock(m_CriticalSection);
    return m_ProgressbarText;
}

QString TConnectionManager::ConnectedModuleType() const
{
    std::lock_guard lock(m_CriticalSection);
    return m_ConnectedModuleType;
}

void TConnectionManager::SetConnectedModule(const QString& type, int inputs)
{
    std::lock_guard lock(m_CriticalSection);
    m_ConnectedModuleType = type;
    m_ConnectedModuleInputs = inputs;
}

void TConnectionManager::LogKandrosEvent(QString event)
{
    if (m_DoTerminate.load() || !m_KandrosEventLogEnabeld.load())
        return;
    // The text travels with the call, so two events close together cannot overwrite each other.
    CallOnMainThread([this, event = std::move(event)] { AppendKandrosEvent(event); });
}

void TConnectionManager::AppendKandrosEvent(const QString& event)
{
    if (TMainDataModuleLink* link = m_MainDataModule.load())
        link->AppendKandrosEvent(event);
}

void TConnectionManager::DoBeforeDestroy()
{
    if (m_Destroyed)
        return;
    m_Destroyed = true;
    if (Started())
    {
        // The manager's last pass says goodbye to a connected module; the main thread keeps running
        // synchronised calls meanwhile.
        if (!Stop(m_Timing.lastPassWait + m_Timing.stopWait))
        {
            LogLine(ltError, DestroySender, "The manager's last pass did not end in time; stopping the slots.");
            // The slots' stop ends whatever job the last pass waits for. Only the stop is asked for
            // here: the slot objects are the manager thread's until it has ended, and none is freed
            // before that.
            if (TInformationSlot* slot = m_InformationSlotPointer.load())
                slot->SetDoTerminateThread(true);
            if (TDataSlot* slot = m_DataSlotPointer.load())
                slot->SetDoTerminateThread(true);
            StopAndJoin(m_Timing.stopWait);
        }
    }
    // The manager's thread has ended: its slots and its connector are this thread's now.
    FinalizeSlots();
    DisposeConnector();
    LogLine(ltDebug, DestroySender, "Finalize ready");
}

void TConnectionManager::FinalizeSlots()
{
    LogLine(ltDebug, FinalizeSender, "FinalizeSlots..");
    if (m_InformationSlot && !m_InformationSlot->IsTerminated())
    {
        LogLine(ltDebug, FinalizeSender, "Finalize InformationSlot..");
        m_InformationSlot->StopSlot();
        LogLine(ltDebug, FinalizeSender, "InformationSlot is terminated");
    }
    if (m_DataSlot && !m_DataSlot->IsTerminated())
    {
        LogLine(ltDebug, FinalizeSender, "Finalize DataSlot..");
        m_DataSlot->StopSlot();
        LogLine(ltDebug, FinalizeSender, "DataSlot is terminated");
    }
}

void TConnectionManager::DisposeConnector()
{
    std::shared_ptr<TConnector> connector;
    {
        std::lock_guard lock(m_ConnectorLock);
        connector = std::move(m_Connector);
    }
    if (!connector)
        return;
    LogLine(ltDebug, DestroySender, "Dispose connector..");
    if (connector->IsConnected())
        connector->Close();
    connector->DoBeforeDestroy();
    connector.reset();
    LogLine(ltDebug, DestroySender, "Connector disposed");
}

// ---------------------------------------------------------------------------------------------
// Manager thread

void TConnectionManager::Execute()
{
    LogLine(ltDebug, ExecuteSender, "Execute..");
    TConnectionMode initial = cmUSB;
    {
        std::lock_guard lock(m_ConnectLock);
        if (m_PendingMode)
            initial = *m_PendingMode;
        m_PendingMode.reset();
    }
    m_ConnectionMode = initial;
    try
    {
        ApplyConnectionMode(initial);
        CreateSlots();
    }
    catch (const std::exception& e)
    {
        LogLine(ltError, ExecuteSender, QString::fromUtf8(e.what()));
    }

    bool previous = m_Wanted;
    while (!m_DoTerminate.load())
    {
        try
        {
            Pass(previous);
        }
        catch (const std::exception& e)
        {
            LogLine(ltError, ExecuteSender, QString::fromUtf8(e.what()));
        }
        catch (...)
        {
            LogLine(ltError, ExecuteSender, "Unknown exception");
        }
        Sleep(m_Timing.loopInterval);
        CountPass();
    }

    // Last pass: a connected module is told goodbye here, on this thread, never on the main thread
    // at the same time.
    try
    {
        std::shared_ptr<TConnector> connector = Connector();
        if (connector && (m_Wanted || m_Connected.load() || connector->IsConnected()))
        {
            DoBeforeDisconnect();
            m_Wanted = false;
            m_Cancel = true;
            SetConnecting(false);
            if (TDataSlot* dataSlot = DataSlot())
                dataSlot->SetWaitingRequest(false);
            connector->Close();
            m_Connected = false;
        }
    }
    catch (const std::exception& e)
    {
        LogLine(ltError, ExecuteSender, QString::fromUtf8(e.what()));
    }
    {
        std::lock_guard lock(m_ConnectLock);
        m_AdminPassword.clear();
    }
    LogLine(ltDebug, ExecuteSender, "Terminated.");
}

void TConnectionManager::Pass(bool& previous)
{
    std::optional<TConnectionMode> pending;
    {
        std::lock_guard lock(m_ConnectLock);
        pending.swap(m_PendingMode);
    }
    if (pending)
        ApplyConnectionMode(*pending);
    TakeWish();

    const bool connect = m_Wanted;
    std::shared_ptr<TConnector> connector = Connector();
    TDataSlot* dataSlot = DataSlot();
    if (!connector)
        SetConnected(false);
    else if (connect)
    {
        if (m_Connecting.load())
        {
            const QString detail = connector->CustomProgressbarTextConst();
            if (!detail.isEmpty())
                SetProgressText(Text("Connecting") + "\r\n" + TLanguageManager::Instance().TextOr(detail, detail));
        }
        if (m_Connected.load() && !m_Connecting.load() && connector->ConnectionFailed())
        {
            // Mailbox jobs pause until the connection is back and identified again.
            if (dataSlot)
                dataSlot->SetWaitingRequest(true);
            connector->Close();
        }
        else if (m_Connecting.load() && connector->Blocked())
        {
            LogKandrosEvent(Text("ReBlockedByServer"));
            DoBeforeDisconnect();
            Disconnect();
            if (dataSlot)
                dataSlot->SetWaitingRequest(false);
            connector->Close();
        }
        // A connection that went away is first taken as gone (at the end of this pass: the
        // after-disconnect steps) and opened again on the next pass; opened at once, a transport
        // that reconnects quickly would be back before this pass looks, and the connect sequence
        // would not run again.
        else if (!m_Connecting.load() && !m_Connected.load())
        {
            TConnectorConfig config;
            {
                std::lock_guard lock(m_ConnectLock);
                config = m_ConnectorConfig;
            }
            SetConnecting(true);
            connector->Open(config);
        }
        else if (m_Connecting.load() && IsRelayMode(m_AppliedMode.load()))
            ReportConnectFailure(connector->ConnectionFailed());
    }
    else if (previous || m_Connected.load() || connector->IsConnected())
    {
        DoBeforeDisconnect();
        if (dataSlot)
            dataSlot->SetWaitingRequest(false);
        connector->Close();
    }

    if (connector)
    {
        const bool isConnected = connector->IsConnected();
        if (connect == previous)
        {
            if (m_Connected.load() != isConnected)
                SetConnected(isConnected);
        }
        else
            SetConnected(isConnected);
    }
    if (m_DisconnectPending && !m_Wanted && !m_Connected.load() && !(connector && connector->IsConnected()))
    {
        // Nothing was connected: the disconnect is over, and the next connect starts afresh.
        LogLine(ltDebug, ExecuteSender, "Nothing to disconnect.");
        m_DisconnectPending = false;
        SetDisconnecting(false);
    }
    previous = connect;
}

void TConnectionManager::ReportConnectFailure(bool failed)
{
    // A relay that cannot reach the module (offline, busy, silent) says so while connecting and asks
    // again by itself; the user hears of it once each time it says so.
    if (failed && !m_ConnectFailureReported)
    {
        LogLine(ltInfo, ExecuteSender, "The module cannot be reached; the relay transport tries again.");
        LogKandrosEvent(Text("ReModuleNotAvailable"));
    }
    m_ConnectFailureReported = failed;
}

void TConnectionManager::ApplyConnectionMode(TConnectionMode mode)
{
    if (mode == m_AppliedMode.load() && (Connector() || mode == cmNone))
        return;
    std::shared_ptr<TConnector> old;
    {
        std::lock_guard lock(m_ConnectorLock);
        old = std::move(m_Connector);
    }
    if (old)
    {
        if (old->IsConnected())
            old->Close();
        LogLine(ltDebug, ModeSender, "Destroy connector..");
        old->DoBeforeDestroy();
        // Freed when the last holder lets go; channels keep only weak references.
        old.reset();
        // That connection is over, whatever the new connector does next.
        if (m_Connected.load())
            SetConnected(false);
    }
    LogLine(ltDebug, ModeSender, "Create connector..");
    std::shared_ptr<TConnector> created;
    if (mode != cmNone && m_ConnectorFactory)
    {
        try
        {
            created = m_ConnectorFactory(mode);
        }
        catch (const std::exception& e)
        {
            LogLine(ltError, ModeSender, QString::fromUtf8(e.what()));
        }
        if (!created)
            LogLine(ltError, ModeSender, "No connector for connection mode " + ConnectionModeName(mode));
    }
    {
        std::lock_guard lock(m_ConnectorLock);
        m_Connector = created;
    }
    m_AppliedMode = mode;
    LogLine(ltInfo, ModeSender, "New connection mode is " + ConnectionModeName(mode));
    LogKandrosEvent(Text("ReConnectionMode") + ": " +
                    TLanguageManager::Instance().TextOr(ConnectionModeName(mode), QString()));
    CreateSlots();
}

void TConnectionManager::CreateSlots()
{
    TConnectorSource source = [this] { return Connector(); };
    if (!m_InformationSlot)
    {
        m_InformationSlot = std::make_unique<TInformationSlot>(
            InformationChannelIndex, smInformation, source, [this] { return m_Connected.load(); },
            m_Timing.informationSlot);
        m_InformationSlotPointer = m_InformationSlot.get();
        m_InformationSlot->SetStatusAndDebug(m_StatusAndDebug.load());
        g_InformationSlot = m_InformationSlot.get();
    }
    if (!m_DataSlot)
    {
        TDataSlotLinks links;
        links.connectionMode = [this] { return m_AppliedMode.load(); };
        links.disconnecting = [this] { return m_Disconnecting.load(); };
        m_DataSlot = std::make_unique<TDataSlot>(DataChannelIndex, smData, source, links, m_Timing.dataSlot);
        m_DataSlotPointer = m_DataSlot.get();
        g_DataSlot = m_DataSlot.get();
    }
}

void TConnectionManager::SetConnected(bool value)
{
    const bool old = m_Connected.exchange(value);
    const bool disconnectRequested = std::exchange(m_DisconnectPending, false);
    SetDisconnecting(false);
    if (!m_DoTerminate.load())
    {
        if (disconnectRequested || (old && !value))
            DoAfterDisconnected();
        else if (!old && value)
            DoAfterConnected();
    }
    SetConnecting(false);
}

void TConnectionManager::SetConnecting(bool value)
{
    if (m_Connecting.exchange(value) != value)
        RefreshProgress();
}

void TConnectionManager::SetDisconnecting(bool value)
{
    if (m_Disconnecting.exchange(value) != value)
        RefreshProgress();
}

bool TConnectionManager::IsRelayMode(TConnectionMode mode) const
{
    return mode == cmYUX || mode == cmVORNMon || mode == cmVornApi;
}

void TConnectionManager::RefreshProgress()
{
    if (m_Connecting.load())
    {
        const TConnectionMode mode = m_AppliedMode.load();
        QString text = Text("Connecting");
        if (mode == cmUDP)
            text = ProgressLines("Connecting", "ConnectingToModule");
        else if (IsRelayMode(mode))
            text = ProgressLines("Connecting", "ConnectingConnectToServer");
        SetProgressText(text);
        m_ProgressbarTransferMode = tmConnecting;
    }
    else if (m_Disconnecting.load())
        SetProgressText(Text("Disconnecting"));
}

void TConnectionManager::SetProgressText(const QString& text)
{
    std::lock_guard lock(m_CriticalSection);
    m_ProgressbarText = text;
}

bool TConnectionManager::CallOnMainThread(const std::function<void()>& fn)
{
    return Synchronize(fn);
}

bool TConnectionManager::DataSlotAlive() const
{
    TDataSlot* dataSlot = DataSlot();
    return dataSlot && !dataSlot->DoTerminateThread() && !dataSlot->IsTerminated();
}

void TConnectionManager::Pause(std::chrono::milliseconds duration)
{
    std::this_thread::sleep_for(duration);
}

unsigned TConnectionManager::ProgramMajor() const
{
    if (m_ProgramMajor)
        return m_ProgramMajor();
    if (g_ApplicationManager)
        return g_ApplicationManager->Major();
    return ProgramVersionText().section('.', 0, 0).toUInt();
}

void TConnectionManager::RunWaitingRequest(const TJob& job, std::chrono::milliseconds timeOut)
{
    TDataSlot* dataSlot = DataSlot();
    if (!dataSlot)
        return;
    // ExecuteJob returns when the waiting request is over: WaitingOperationProgress is false again.
    dataSlot->ExecuteJob(
        job, true, [this](const std::function<void()>& fn) { return CallOnMainThread(fn); }, timeOut);
}

void TConnectionManager::RunMailboxJob(const TJob& job)
{
    TDataSlot* dataSlot = DataSlot();
    if (!dataSlot)
        return;
    while (!dataSlot->CreateJob(job))
    {
        if (!DataSlotAlive())
            return;
        Pause(m_Timing.jobPoll);
    }
    while (dataSlot->HasJob() && DataSlotAlive())
        Pause(m_Timing.jobPoll);
}

void TConnectionManager::DoAfterConnected()
{
    TDataSlot* dataSlot = DataSlot();
    if (!dataSlot)
        return;
    TConnectSettings settings;
    {
        std::lock_guard lock(m_ConnectLock);
        settings = m_ConnectSettings;
    }
    // The module may send as soon as its reports are on; the information channel is on the
    // connector before the sequence switches them on.
    if (TInformationSlot* informationSlot = m_InformationSlotPointer.load())
        informationSlot->PrepareChannel();
    dataSlot->SetCancel(false);
    GetModuleType();
    while (m_IsIdentifiedModuleType.load() == miNone && !m_Cancel.load() && !m_DoTerminate.load())
        Pause(m_Timing.identifyPoll);

    const TModuleIdentification identification = m_IsIdentifiedModuleType.load();
    if (m_Cancel.load() || m_DoTerminate.load())
        LogLine(ltDebug, AfterConnectedSender, "Cancelled.");
    else if (identification == miNo)
        Disconnect();
    else
    {
        InitUID();
        if (!m_Cancel.load())
        {
            SetAdminPrivileges();
            if (identification == miMaybe)
            {
                // The connecting progress ends before the window learns of the connection.
                m_ProgressbarTransferMode = tmNone;
                LogKandrosEvent(Text("ReConnected"));
                LogLine(ltDebug, AfterConnectedSender, "No NoWaiting operation.");
                dataSlot->SetWaitingRequest(false);
            }
            else if (!m_Cancel.load())
            {
                if (m_AppliedMode.load() == cmUSB)
                    InitSlog(settings);
                m_ProgressbarTransferMode = tmNone;
                LogKandrosEvent(Text("ReConnected"));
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
    m_ProgressbarTransferMode = tmNone;
}

void TConnectionManager::GetModuleType()
{
    LogLine(ltDebug, "GetModuleType (ConnectionManager)", "Init..");
    SetProgressText(ProgressLines("Connecting", "ConnectingGetModuleType"));
    TJob job = SilentJob(jtRead, "Version:HW_Description?");
    job.ForcedCallback = true;
    job.CallbackProcedure = [this] { GetModuleTypeSuccess(); };
    RunWaitingRequest(job);
}

void TConnectionManager::InitUID()
{
    LogLine(ltDebug, AfterConnectedSender, "InitUID.");
    SetProgressText(ProgressLines("Connecting", "ConnectingInitUID"));
    TJob job = SilentJob(jtRead, "ID:UID?");
    job.ForcedCallback = true;
    job.CallbackProcedure = [this] {
        if (TMainDataModuleLink* link = m_MainDataModule.load())
            link->InitUID();
    };
    RunWaitingRequest(job);
    LogLine(ltDebug, AfterConnectedSender, "InitUID done.");
}

void TConnectionManager::SetAdminPrivileges()
{
    LogLine(ltDebug, AfterConnectedSender, "SetAdminPrivileges.");
    QString password;
    {
        std::lock_guard lock(m_ConnectLock);
        password = m_AdminPassword;
    }
    auto setPrivileges = [this] {
        if (TMainDataModuleLink* link = m_MainDataModule.load())
            link->SetAdminPrivileges();
    };
    if (password.isEmpty())
    {
        // No check ran: whatever result text an earlier job left must not count as an answer.
        CallOnMainThread([this, setPrivileges] {
            if (TDataSlot* dataSlot = DataSlot())
                dataSlot->SetResultText(QString());
            setPrivileges();
        });
    }
    else
    {
        SetProgressText(ProgressLines("Connecting", "ConnectingSetAdminPrivileges"));
        TJob job;
        job.JobType = jtCheckPassword;
        job.Todo = password;
        job.ForcedCallback = true;
        job.CallbackProcedure = setPrivileges;
        RunWaitingRequest(job);
    }
    password.clear();
    LogLine(ltDebug, AfterConnectedSender, "SetAdminPrivileges..");
}

void TConnectionManager::InitSlog(const TConnectSettings& settings)
{
    const QString sender = QStringLiteral("InitSlog (ConnectionManager)");
    LogLine(ltDebug, sender, "Initialize SLOG..");
    RunWaitingRequest(SilentJob(jtWrite, "SLOG:ENABLED=" + settings.SlogChannels));
    RunWaitingRequest(SilentJob(jtWrite, "REM:STATE=1"));
    if (settings.EventsFollow)
    {
        TJob job = SilentJob(jtRunCustomCommand, "TAB => EVENTS<00>EVREP_ADD=1\rTAB => EVENTS<00>EVREP_CHONE=1\r"
                                                 "TAB => EVENTS<00>EVREP_DEL=1");
        job.Direction = odWrite;
        RunWaitingRequest(job);
    }
    LogLine(ltDebug, sender, "Initialize SLOG success.");
}

void TConnectionManager::DoAfterDisconnected()
{
    LogKandrosEvent(Text("Disconnected"));
    m_ProgressbarTransferMode = tmNone;
    CallOnMainThread([this] {
        if (TMainDataModuleLink* link = m_MainDataModule.load())
            link->SetAdminPrivileges();
    });
}

void TConnectionManager::DoBeforeDisconnect()
{
    std::shared_ptr<TConnector> connector = Connector();
    TDataSlot* dataSlot = DataSlot();
    if (!connector || !connector->IsConnected() || !dataSlot)
    {
        LogLine(ltDebug, BeforeDisconnectSender, "Connector is not assigned.");
        return;
    }
    LogLine(ltDebug, BeforeDisconnectSender, "Do before disconnect todos..");
    if (dataSlot->HasJob())
    {
        LogLine(ltDebug, BeforeDisconnectSender, "Cancel actual job..");
        dataSlot->SetCancel(true);
        while (dataSlot->HasJob() && DataSlotAlive())
            Pause(m_Timing.jobPoll);
    }
    LogLine(ltDebug, BeforeDisconnectSender, "Say bye to module..");
    if (m_AppliedMode.load() == cmUSB)
    {
        if (m_IsIdentifiedModuleType.load() == miYes)
        {
            // The goodbye jobs go through the mailbox, which must not be paused now.
            if (dataSlot->WaitingRequest())
                dataSlot->SetWaitingRequest(false);
            RunMailboxJob(SilentJob(jtWrite, "REM:STATE=0"));
            RunMailboxJob(SilentJob(jtWrite, "SLOG:ENABLED=DEBUG"));
            if (m_Follow.load())
                RunMailboxJob(SilentJob(jtStopFollow, QString()));
        }
        // Only the Active flag is cleared (the base class's Close): the connector's thread stops
        // reading, while the device stays open for the stop command.
        connector->TConnector::Close();
        TJob stop = SilentJob(jtWrite, "REM:STOP=1");
        stop.ForcedCallback = true;
        RunWaitingRequest(stop, m_Timing.stopCommandWait);
    }
    LogLine(ltDebug, BeforeDisconnectSender, "Success");
}

void TConnectionManager::GetModuleTypeSuccess()
{
    m_IsIdentifiedModuleType = miNone;
    TDataSlot* dataSlot = DataSlot();
    const QString resultText = dataSlot ? dataSlot->ResultText() : QString();
    const ModuleCommand::TModuleTypeAnswer answer = ModuleCommand::ParseModuleType(resultText);
    using TKind = ModuleCommand::TModuleTypeAnswer::TKind;
    const unsigned programMajor = ProgramMajor();
    TModuleIdentification identification = miNone;

    auto unknownModuleType = [&](const QString& what) {
        LogLine(ltInfo, TypeSender, "Unknown VORN module type: " + what);
        LogKandrosEvent(Text("UnknownModuleType").replace("%s", QString()));
        identification = miNo;
    };

    switch (answer.Kind)
    {
    case TKind::Unusable:
        // No usable answer: unless the sequence was cancelled anyway, the module is not one this
        // program can work with, and the sequence disconnects instead of waiting for ever.
        if (!m_Cancel.load())
            unknownModuleType(answer.Description);
        break;
    case TKind::BadVersion:
        unknownModuleType(answer.Description);
        break;
    case TKind::Other: {
        TLanguageManager& languages = TLanguageManager::Instance();
        if (languages.HasConstant(answer.TypeName))
        {
            LogKandrosEvent(Text("KnownModuleType").replace("%s", "(" + languages.Text(answer.TypeName) + ")"));
            identification = miNo;
        }
        else
            unknownModuleType(answer.Description);
        break;
    }
    case TKind::Kandros: {
        std::lock_guard lock(m_CriticalSection);
        m_ConnectedModuleType = answer.TypeName;
    }
        m_ConnectedModuleInputs = answer.Inputs;
        if (TMainDataModuleLink* link = m_MainDataModule.load())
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
        if (answer.Major == programMajor)
            identification = miYes;
        else
        {
            identification = miMaybe;
            LogLine(ltDebug, TypeSender,
                    "Program major = " + QString::number(programMajor) +
                        ", module major = " + QString::number(answer.Major));
            LogKandrosEvent(Text(answer.Major < programMajor ? "OldFirmware" : "OldKandros")
                                .replace("%s", QString::number(answer.Major) + ".x"));
        }
        break;
    }
    LogLine(ltDebug, TypeSender,
            "ResultText = " + TLogMask::MaskSecrets(resultText) +
                ", IsIdentifiedModuleType = " + ModuleIdentificationName(identification));
    m_IsIdentifiedModuleType = identification;
}
