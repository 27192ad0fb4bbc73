/*
 * Runs the connection on its own thread: the main thread queues connect and disconnect wishes and
 * a pending connection mode under m_ConnectLock, and each pass of the manager thread applies a
 * pending mode (replacing the connector and creating any missing slot), takes at most one wish,
 * then opens, closes or gives up on the connector. The connected state is synchronised after each
 * pass's connector step, which triggers the handshake's after-connected or after-disconnected
 * steps, and a disconnect for restart is followed by a timed restart wait. Progress text, module
 * type and failure text are shared with other threads under m_CriticalSection. Destruction stops
 * the thread first (its last pass says goodbye to the module), and only then finalizes the slots
 * and disposes of the connector.
 */
#include "connection/TConnectionManager.h"

#include "Common/TLogger.h"
#include "connection/TChannel.h"
#include "connection/TConnector.h"
#include "connection/TModuleHandshake.h"
#include "platform/TLanguageManager.h"

#include <utility>

TConnectionManager* g_ConnectionManager = nullptr;

namespace
{
// Sender names written with each log line of this file, one per method family.
const QString ExecuteSender = QStringLiteral("Execute (ConnectionManager)");
const QString ModeSender = QStringLiteral("SetConnectionMode (ConnectionManager)");
const QString FinalizeSender = QStringLiteral("FinalizeSlots (ConnectionManager)");
const QString DestroySender = QStringLiteral("DoBeforeDestroy (ConnectionManager)");
const QString RestartSender = QStringLiteral("RestartWait (ConnectionManager)");
} // namespace

// Registers the default texts looked up by key through ConnectionTexts. GiveUpConnect replaces the
// %s of a no-answer text with the destination, and finds each hint under its key with "Hint"
// appended.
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
        {"ConnectNoAnswer", "A modul nem válaszolt (%s)."},
        {"ConnectNoAnswerHint", "Ellenőrizze az IP-címet és a portot, hogy a modul be van-e kapcsolva, és hogy a "
                                "hálózat átengedi-e az UDP-forgalmat, majd próbálja újra!"},
        {"ServerNoAnswer", "A szerver nem válaszolt (%s)."},
        {"ServerNoAnswerHint", "Ellenőrizze a szerver címét és portját, valamint a számítógép hálózati kapcsolatát, "
                               "majd próbálja újra!"},
        {"RelayModuleNoAnswer", "A modul nem válaszolt a szerveren keresztül (%s)."},
        {"RelayModuleNoAnswerHint", "Ellenőrizze a modul azonosítóját, és hogy a modul be van-e kapcsolva és "
                                    "kapcsolódik-e a szerverhez, majd próbálja újra!"},
        {"UsbNoModule", "Nem található modul az USB-n."},
        {"UsbNoModuleHint", "Ellenőrizze az USB-kábelt, hogy a modul be van-e kapcsolva, és hogy a felhasználó "
                            "hozzáférhet-e az eszközhöz, majd próbálja újra!"},
        {"KnownModuleType", "A csatlakoztatott eszköz %s programozására ez a szoftver nem alkalmas!"},
        {"UnknownModuleType", "A csatlakoztatott modul típusának meghatározása sikertelen!"},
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
        {"ApplyFirmwareUpdate", "A modul feldolgozza a frissítést, majd újraindul. Ez eltart egy ideig, kérem várjon "
                                "és ne áramtalanítsa a modult!"},
        {"cmUSB", "USB"},
        {"cmYUX", "YUX"},
        {"cmVORNMon", "VORNMon"},
        {"cmVornApi", "Felhő"},
        {"cmUDP", "UDP"},
    });
}

// Registers the texts of the manager and of TDataSlot; the slots and the connector are made only
// once the thread runs.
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

// DoBeforeDestroy comes first so the manager thread has ended before the slots are freed. The
// globals are cleared only while they still point at this manager's slots, and the atomic pointers
// are cleared before the slots are freed.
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
    // The event is logged before the lock; the wish itself is carried out by the manager thread,
    // one wish per pass.
    LogKandrosEvent(ConnectionTexts::Text("ReConnecting"));
    std::lock_guard lock(m_ConnectLock);
    m_Wishes.push_back({true, adminPassword, connectorConfig, settings});
}

void TConnectionManager::Disconnect()
{
    RequestDisconnect(false);
}

void TConnectionManager::DisconnectForRestart()
{
    RequestDisconnect(true);
}

// The cancel flags take effect at once on the calling thread, so a running job stops early; the
// link itself is closed by the manager thread when TakeWish reaches the queued wish.
void TConnectionManager::RequestDisconnect(bool moduleRestarts)
{
    // The goodbye event is logged only once the module type has been identified.
    if (m_IsIdentifiedModuleType.load() == miYes)
        LogKandrosEvent(ConnectionTexts::Text("ReDisconnecting"));
    // What runs now ends at once; the manager carries the disconnect out when it takes the wish.
    if (TDataSlot* dataSlot = DataSlot())
        dataSlot->SetCancel(true);
    m_Cancel = true;
    SetConnecting(false);
    SetDisconnecting(true);
    if (moduleRestarts)
    {
        // The goodbye shows until the module's notice takes its place.
        m_ProgressbarCancelButtonIsEnabled = false;
        m_ProgressbarTransferMode = tmDisconnecting;
    }
    std::lock_guard lock(m_ConnectLock);
    // The wish carries only ModuleRestarts; TakeWish treats a wish whose Connect is not set as a
    // disconnect.
    TLinkWish wish;
    wish.ModuleRestarts = moduleRestarts;
    m_Wishes.push_back(std::move(wish));
}

// Takes one queued wish per pass, so a connect followed quickly by a disconnect is carried out in
// that order over two passes. The settings are copied under the lock because Pass reads
// m_ConnectorConfig under the same lock.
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
    // What the user asks next ends a restart wait that runs.
    if (m_RestartWaitEnd)
        EndRestartWait();
    // Only a disconnect for restart arms the wait; FollowRestartWait starts it once the link is
    // found closed.
    m_RestartWaitDue = !wish.Connect && wish.ModuleRestarts;
    // The deadline of a connect runs from the open of its link.
    m_ConnectAsked = wish.Connect;
    m_ConnectDeadlineAt.reset();
    if (wish.Connect)
    {
        {
            // A failure text left from an earlier attempt is dropped, so TakeConnectFailure
            // reports only this attempt.
            std::lock_guard lock(m_CriticalSection);
            m_ConnectFailure.clear();
        }
        m_Wanted = true;
        m_DisconnectPending = false;
        m_IsIdentifiedModuleType = miNone;
        m_Cancel = false;
    }
    else
    {
        m_Wanted = false;
        // A pending disconnect keeps the disconnecting state until SetConnected or the
        // nothing-to-disconnect case in Pass clears it.
        m_DisconnectPending = true;
        SetDisconnecting(true);
    }
}

// The mode is applied by the manager thread at the start of its next pass; m_ConnectionMode shows
// the asked mode at once.
void TConnectionManager::SetConnectionMode(TConnectionMode mode)
{
    std::lock_guard lock(m_ConnectLock);
    m_PendingMode = mode;
    m_ConnectionMode = mode;
}

// Returns a strong reference, so the caller keeps the connector alive even if a mode change
// replaces it meanwhile.
std::shared_ptr<TConnector> TConnectionManager::Connector() const
{
    std::lock_guard lock(m_ConnectorLock);
    return m_Connector;
}

// The link is stored so that a slot created later gets it from CreateSlots; an existing
// information slot receives it now.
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
    // Events are dropped while the thread terminates or while the event log is disabled.
    if (m_DoTerminate.load() || !m_KandrosEventLogEnabeld.load())
        return;
    // The text travels with the call, so two events close together cannot overwrite each other.
    CallOnMainThread([this, event = std::move(event)] { AppendKandrosEvent(event); });
}

void TConnectionManager::LogConnectionModeEvent(TConnectionMode mode)
{
    if (m_DoTerminate.load() || !m_KandrosEventLogEnabeld.load())
        return;
    // Only the mode travels: the main thread puts it in words in the language the user sees then,
    // which start-up may not have chosen yet when this thread takes its first mode.
    CallOnMainThread([this, mode] {
        if (TMainDataModuleLink* link = m_MainDataModule.load())
            link->AppendConnectionModeEvent(mode);
    });
}

// Runs on the main thread; without a main data module link the event is dropped.
void TConnectionManager::AppendKandrosEvent(const QString& event)
{
    if (TMainDataModuleLink* link = m_MainDataModule.load())
        link->AppendKandrosEvent(event);
}

// Runs once (m_Destroyed). Stop allows lastPassWait plus stopWait for the last pass; if that runs
// out, the slots are told to terminate so the job the last pass waits on ends, and StopAndJoin
// waits stopWait more.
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

// Stops the information slot first, then the data slot; a slot that has already terminated is
// skipped.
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

// The connector is moved out under the lock, so Connector() returns null from then on; closing and
// DoBeforeDestroy run outside the lock.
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
    // USB is the start-up mode when no mode was asked for before the thread started.
    TConnectionMode initial = cmUSB;
    {
        // Under the lock a mode asked for at this moment either is the start-up mode or stays
        // pending for the first pass; it is never overwritten by the mode taken here.
        std::lock_guard lock(m_ConnectLock);
        if (m_PendingMode)
            initial = *m_PendingMode;
        m_PendingMode.reset();
        m_ConnectionMode = initial;
    }
    // A failure here is only logged and the loop still runs: ApplyConnectionMode retries the
    // factory when the same mode is asked for again while no connector exists, and CreateSlots
    // creates only missing slots.
    try
    {
        ApplyConnectionMode(initial);
        CreateSlots();
    }
    catch (const std::exception& e)
    {
        LogLine(ltError, ExecuteSender, QString::fromUtf8(e.what()));
    }

    // Starting from the current wish, the first pass does not take an unchanged wish as a change.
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
        // Passes are spaced by loopInterval.
        Sleep(m_Timing.loopInterval);
        CountPass();
    }

    // Last pass: a connected module is told goodbye here, on this thread, never on the main thread
    // at the same time.
    try
    {
        std::shared_ptr<TConnector> connector = Connector();
        // The goodbye is said when the connection is wanted, known as connected, or the connector
        // still reports a link.
        if (connector && (m_Wanted || m_Connected.load() || connector->IsConnected()))
        {
            m_Handshake.DoBeforeDisconnect();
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
        // The admin password is dropped when the thread ends.
        std::lock_guard lock(m_ConnectLock);
        m_AdminPassword.clear();
    }
    LogLine(ltDebug, ExecuteSender, "Terminated.");
}

// Each pass applies a pending mode, takes one wish, drives the connector, synchronises the
// connected state, ends a disconnect that had nothing to close, and follows the restart wait;
// later steps read the state the earlier ones left.
void TConnectionManager::Pass(bool& previous)
{
    std::optional<TConnectionMode> pending;
    {
        std::lock_guard lock(m_ConnectLock);
        // Swapping takes the pending mode and clears it in one step under the lock.
        pending.swap(m_PendingMode);
    }
    if (pending)
        ApplyConnectionMode(*pending);
    TakeWish();

    const bool connect = m_Wanted;
    std::shared_ptr<TConnector> connector = Connector();
    TDataSlot* dataSlot = DataSlot();
    // Without a connector nothing can be connected; SetConnected(false) still runs the
    // after-disconnect steps if a link was up.
    if (!connector)
        SetConnected(false);
    else if (connect)
    {
        if (m_Connecting.load())
        {
            // The connector's detail is added under the connecting text, passed through TextOr
            // with the detail as both key and fallback.
            const QString detail = connector->CustomProgressbarTextConst();
            if (!detail.isEmpty())
                SetProgressText(ConnectionTexts::Text("Connecting") + "\r\n" +
                                TLanguageManager::Instance().TextOr(detail, detail));
        }
        // The branches are tried in this order and at most one runs per pass; the deadline comes
        // first, so a connect that times out is given up even if it is also blocked.
        if (m_Connecting.load() && !m_Connected.load() && m_ConnectDeadlineAt &&
            std::chrono::steady_clock::now() >= *m_ConnectDeadlineAt)
            GiveUpConnect(*connector, dataSlot);
        else if (m_Connected.load() && !m_Connecting.load() && connector->ConnectionFailed())
        {
            // Mailbox jobs pause until the connection is back and identified again.
            if (dataSlot)
                dataSlot->SetWaitingRequest(true);
            connector->Close();
        }
        else if (m_Connecting.load() && connector->Blocked())
        {
            // Disconnect queues a disconnect wish and sets the cancel flags; the link is closed
            // now, and the next pass drops m_Wanted.
            LogKandrosEvent(ConnectionTexts::Text("ReBlockedByServer"));
            m_Handshake.DoBeforeDisconnect();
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
            // Only the link of the user's connect has a deadline: one that went away and is made
            // again waits for the module as long as the user lets it.
            if (std::exchange(m_ConnectAsked, false) && m_Timing.connectDeadline.count() > 0)
                m_ConnectDeadlineAt = std::chrono::steady_clock::now() + m_Timing.connectDeadline;
            connector->Open(config);
        }
        else if (m_Connecting.load() && IsRelayMode(m_AppliedMode.load()))
            ReportConnectFailure(connector->ConnectionFailed());
    }
    else if (previous || m_Connected.load() || connector->IsConnected())
    {
        m_Handshake.DoBeforeDisconnect();
        if (dataSlot)
            dataSlot->SetWaitingRequest(false);
        connector->Close();
    }

    if (connector)
    {
        const bool isConnected = connector->IsConnected();
        // With an unchanged wish, SetConnected runs only when the connector's state differs. When
        // the wish changed this pass, it always runs, so the new wish gets the handshake steps and
        // the clearing of the pending disconnect.
        if (connect == previous)
        {
            if (m_Connected.load() != isConnected)
                SetConnected(isConnected);
        }
        else
            SetConnected(isConnected);
    }
    // A disconnect that finds nothing connected ends here, so the next connect starts with no
    // disconnect pending.
    if (m_DisconnectPending && !m_Wanted && !m_Connected.load() && !(connector && connector->IsConnected()))
    {
        // Nothing was connected: the disconnect is over, and the next connect starts afresh.
        LogLine(ltDebug, ExecuteSender, "Nothing to disconnect.");
        m_DisconnectPending = false;
        SetDisconnecting(false);
    }
    // The restart wait may start only once no connection is wanted, no disconnect is pending and
    // no link is up.
    FollowRestartWait(!m_Wanted && !m_DisconnectPending && !m_Connected.load() &&
                      !(connector && connector->IsConnected()));
    previous = connect;
}

// Uses m_Timing.clock when set, otherwise steady_clock. Example: with a firmwareRestartWait of 30
// s, the notice is shown from the pass that finds the link closed, and the first pass 30 s or more
// later ends it.
void TConnectionManager::FollowRestartWait(bool linkClosed)
{
    const auto now = m_Timing.clock ? m_Timing.clock() : std::chrono::steady_clock::now();
    if (m_RestartWaitDue && linkClosed)
    {
        // The link is closed (the goodbye said): the module's notice shows while it restarts.
        m_RestartWaitDue = false;
        m_RestartWaitEnd = now + m_Timing.firmwareRestartWait;
        m_RestartWaitRuns = true;
        LogLine(ltDebug, RestartSender, "Waiting for restrat..");
        m_ProgressbarCancelButtonIsEnabled = false;
        m_ProgressbarPosition = 0;
        m_ProgressbarMax = 0;
        SetProgressText(ConnectionTexts::Text("ApplyFirmwareUpdate"));
        m_ProgressbarTransferMode = tmInitialize2;
    }
    else if (m_RestartWaitEnd && now >= *m_RestartWaitEnd)
        EndRestartWait();
}

// The transfer mode is reset only while it still shows the restart notice, so a mode set meanwhile
// stays.
void TConnectionManager::EndRestartWait()
{
    m_RestartWaitEnd.reset();
    m_RestartWaitRuns = false;
    if (m_ProgressbarTransferMode.load() == tmInitialize2)
        m_ProgressbarTransferMode = tmNone;
    m_ProgressbarCancelButtonIsEnabled = true;
    LogLine(ltDebug, RestartSender, "Finished.");
}

// Chooses the text key by the applied mode: USB gives UsbNoModule, a relay gives
// RelayModuleNoAnswer when the server was reached and ServerNoAnswer otherwise, and any other mode
// gives ConnectNoAnswer. Example: a relay that reached its server yields the RelayModuleNoAnswer
// text with %s replaced by the destination, then a newline and the RelayModuleNoAnswerHint text.
void TConnectionManager::GiveUpConnect(TConnector& connector, TDataSlot* dataSlot)
{
    m_ConnectDeadlineAt.reset();
    const TConnectionMode mode = m_AppliedMode.load();
    const QString destination = connector.Destination();
    const char* what = "ConnectNoAnswer";
    if (mode == cmUSB)
        what = "UsbNoModule";
    else if (IsRelayMode(mode))
        what = connector.ServerReached() ? "RelayModuleNoAnswer" : "ServerNoAnswer";
    LogLine(ltWarning, ExecuteSender,
            QString("No answer from %1 within %2 ms; the connect is given up.")
                .arg(destination.isEmpty() ? ConnectionModeName(mode) : destination)
                .arg(m_Timing.connectDeadline.count()));
    const QString event = ConnectionTexts::Text(what).replace("%s", destination);
    LogKandrosEvent(event);
    {
        std::lock_guard lock(m_CriticalSection);
        m_ConnectFailure = event + "\n" + ConnectionTexts::Text((QByteArray(what) + "Hint").constData());
    }
    // Disconnect queues a disconnect wish, so the next pass stops wanting the link instead of
    // reopening it.
    Disconnect();
    if (dataSlot)
        dataSlot->SetWaitingRequest(false);
    connector.Close();
}

// Hands the failure text out once: the swap leaves the member empty, so a second call returns
// false.
bool TConnectionManager::TakeConnectFailure(QString& text)
{
    std::lock_guard lock(m_CriticalSection);
    if (m_ConnectFailure.isEmpty())
        return false;
    text.clear();
    text.swap(m_ConnectFailure);
    return true;
}

// Reports only when the flag turns on. Example: the inputs true, true, false, true report twice.
void TConnectionManager::ReportConnectFailure(bool failed)
{
    // A relay that cannot reach the module (offline, busy, silent) says so while connecting and asks
    // again by itself; the user hears of it once each time it says so.
    if (failed && !m_ConnectFailureReported)
    {
        LogLine(ltInfo, ExecuteSender, "The module cannot be reached; the relay transport tries again.");
        LogKandrosEvent(ConnectionTexts::Text("ReModuleNotAvailable"));
    }
    m_ConnectFailureReported = failed;
}

// Does nothing when the mode is already applied and a connector exists, or when the mode is
// cmNone. Otherwise the old connector is taken out under the lock, then closed and destroyed
// outside it. m_Connector is set even when the factory fails, leaving it null, and any missing
// slot is created.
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
    LogConnectionModeEvent(mode);
    CreateSlots();
}

// The slots reach the connector through a source that calls Connector(), so they follow each mode
// change without being made again; each slot is created only once.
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
        // The data slot reads the applied mode and the disconnecting flag through these calls, so
        // it always sees the manager's current state.
        links.connectionMode = [this] { return m_AppliedMode.load(); };
        links.disconnecting = [this] { return m_Disconnecting.load(); };
        m_DataSlot = std::make_unique<TDataSlot>(DataChannelIndex, smData, source, links, m_Timing.dataSlot);
        m_DataSlotPointer = m_DataSlot.get();
        g_DataSlot = m_DataSlot.get();
    }
}

// The after-disconnected steps run when a disconnect was pending or the link went from up to down;
// the after-connected steps run when it went from down to up. Example: old true, value false gives
// DoAfterDisconnected. Neither runs while the thread terminates, and each call also clears the
// connecting, disconnecting and pending-disconnect flags.
void TConnectionManager::SetConnected(bool value)
{
    const bool old = m_Connected.exchange(value);
    if (value)
        m_ConnectDeadlineAt.reset();
    const bool disconnectRequested = std::exchange(m_DisconnectPending, false);
    SetDisconnecting(false);
    if (!m_DoTerminate.load())
    {
        if (disconnectRequested || (old && !value))
            m_Handshake.DoAfterDisconnected();
        else if (!old && value)
            m_Handshake.DoAfterConnected();
    }
    SetConnecting(false);
}

// The progress text is rebuilt only when the flag actually changes.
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

// Connecting takes precedence over disconnecting. UDP and relay modes add a second line to the
// connecting text, and connecting also enables the cancel button.
void TConnectionManager::RefreshProgress()
{
    if (m_Connecting.load())
    {
        const TConnectionMode mode = m_AppliedMode.load();
        QString text = ConnectionTexts::Text("Connecting");
        if (mode == cmUDP)
            text = ConnectionTexts::Lines("Connecting", "ConnectingToModule");
        else if (IsRelayMode(mode))
            text = ConnectionTexts::Lines("Connecting", "ConnectingConnectToServer");
        SetProgressText(text);
        m_ProgressbarCancelButtonIsEnabled = true;
        m_ProgressbarTransferMode = tmConnecting;
    }
    else if (m_Disconnecting.load())
        SetProgressText(ConnectionTexts::Text("Disconnecting"));
}

void TConnectionManager::SetProgressText(const QString& text)
{
    std::lock_guard lock(m_CriticalSection);
    m_ProgressbarText = text;
}

void TConnectionManager::GetModuleTypeSuccess()
{
    m_Handshake.GetModuleTypeSuccess();
}

// Runs fn through Synchronize and returns its result.
bool TConnectionManager::CallOnMainThread(const std::function<void()>& fn)
{
    return Synchronize(fn);
}
