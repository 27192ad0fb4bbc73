#pragma once

#include "connection/DataModuleLinks.h"
#include "connection/JobTypes.h"
#include "connection/TDataSlot.h"
#include "connection/TInformationSlot.h"
#include "connection/TModuleHandshake.h"
#include "connection/Types.h"
#include "platform/TThread.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class TConnector;

// Creates the connector of a connection mode (none when the program has no transport for it). The
// program's start-up hands it in: it knows the transports, the device link does not.
using TConnectorFactory = std::function<std::shared_ptr<TConnector>(TConnectionMode)>;

struct TConnectionManagerTiming
{
    using TClock = std::function<std::chrono::steady_clock::time_point()>;
    std::chrono::milliseconds loopInterval{50}; // one pass of the manager loop
    std::chrono::milliseconds jobPoll{10};      // waits for the data slot; CreateJob retries
    std::chrono::milliseconds identifyPoll{1};  // wait for the module-type answer
    std::chrono::milliseconds stopPoll{100};    // DoBeforeDestroy looks this often
    std::chrono::milliseconds stopWait{3000};   // for the loop to end, once its last pass is over
    // Longest time DoBeforeDestroy gives the last pass to say goodbye to a connected module.
    std::chrono::milliseconds lastPassWait{10000};
    // Longest wait for an answer to the stop command that ends a USB link: the connector no longer
    // reads by then, so the wait always runs out. 0: the data slot's waiting-request time-out.
    std::chrono::milliseconds stopCommandWait{0};
    // A module that has taken a firmware image applies it and restarts: once its link is closed,
    // its notice stays this long, and nothing goes to the module meanwhile. Key
    // FirmwareRestartWaitMs of section UI of the user's settings file.
    std::chrono::milliseconds firmwareRestartWait{30000};
    // A connect the user asked for whose link has not come up by then is given up, and the user is
    // told what got no answer. Key ConnectDeadlineMs of section UI of the user's settings file; 0:
    // never given up.
    std::chrono::milliseconds connectDeadline{15000};
    // What the restart wait is measured on; empty: the steady clock.
    TClock clock;
    TDataSlotTiming dataSlot;
    TInformationSlotTiming informationSlot;
};

// The thread that owns the device link: creates the connector of the selected mode, opens and closes
// it on request, watches its state every 50 ms, has its handshake (TModuleHandshake) run the
// after-connect sequence (module type, identifier, admin rights, log channels) and the
// before-disconnect sequence, records program events, and publishes its state for the main window
// to poll. It creates and owns the data slot and the information slot.
//
// Threads: the main thread calls Connect, Disconnect, SetConnectionMode, SetFollow and polls the
// properties; everything else runs on the manager's thread. A mode change is carried out by the
// manager's thread at the start of its next pass; connectors are held by shared ownership.
//
// Connect and Disconnect are wishes: they queue in order, and the manager's thread takes one at the
// start of each pass into its own state (the connection wanted, a disconnect to carry out). A
// disconnect with nothing to disconnect is over in the pass that takes it.
// Everything that touches data modules runs on the main thread through synchronisation.
class TConnectionManager : public TThread
{
public:
    // programMajor: the program's major version (default: the application manager's).
    explicit TConnectionManager(TConnectorFactory connectorFactory, const TConnectionManagerTiming& timing = {},
                                std::function<unsigned()> programMajor = {});
    ~TConnectionManager() override;

    // Starts the thread created suspended.
    void Resume() { Start(); }
    // Stops the manager (its last pass disconnects), then the slots, then frees the connector.
    void DoBeforeDestroy();

    // adminPassword: the MD5 digest of the password, or empty. settings: the main data module's
    // settings that the connect sequence uses, read by the caller on the main thread.
    void Connect(const QString& adminPassword, const TConnectorConfig& connectorConfig,
                 const TConnectSettings& settings = {});
    void Disconnect();
    // The module has taken a firmware image and restarts into it: the connection ends as Disconnect
    // ends it (goodbye, link closed), and then the module's notice (ApplyFirmwareUpdate, tmInitialize2,
    // cancel off) is the manager's progress for the restart wait. Nothing reaches the module
    // meanwhile. A Connect or Disconnect asked during the wait ends it: the window asks for neither
    // while the notice shows (it takes no input then), only the program's close disconnects.
    void DisconnectForRestart();
    // The restart wait after a firmware upload runs.
    bool RestartWaitRuns() const { return m_RestartWaitRuns.load(); }
    // A connect given up at its deadline: takes what the user is to read (what got no answer and
    // what to check, in the active language) and clears it; false when there is none.
    bool TakeConnectFailure(QString& text);

    // The mode last asked for; the manager's thread carries the change out.
    TConnectionMode ConnectionMode() const { return m_ConnectionMode.load(); }
    void SetConnectionMode(TConnectionMode mode);
    // The connector of the mode in force (or none); a strong reference.
    std::shared_ptr<TConnector> Connector() const;

    // Records a program event for the user (appended by the main data module on the main thread).
    void LogKandrosEvent(QString event);
    // Callback of the module-type query; runs on the main thread.
    void GetModuleTypeSuccess();

    // Links to the data modules; set on the main thread before Resume, cleared before they go.
    void SetMainDataModule(TMainDataModuleLink* link) { m_MainDataModule = link; }
    void SetStatusAndDebugDataModule(TStatusAndDebugLink* link);

    TDataSlot* DataSlot() const { return m_DataSlotPointer.load(); }
    TInformationSlot* InformationSlot() const { return m_InformationSlotPointer.load(); }

    bool DoTerminateThread() const { return m_DoTerminate.load(); }
    bool IsTerminated() const { return m_Terminated.load(); }
    bool Connecting() const { return m_Connecting.load(); }
    bool Disconnecting() const { return m_Disconnecting.load(); }
    bool Connected() const { return m_Connected.load(); }
    bool KandrosEventLogEnabeld() const { return m_KandrosEventLogEnabeld.load(); }
    void SetKandrosEventLogEnabeld(bool value) { m_KandrosEventLogEnabeld = value; }
    bool Follow() const { return m_Follow.load(); }
    void SetFollow(bool value) { m_Follow = value; }
    TModuleIdentification IsIdentifiedModuleType() const { return m_IsIdentifiedModuleType.load(); }
    TTransferMode ProgressbarTransferMode() const { return m_ProgressbarTransferMode.load(); }
    int ProgressbarMax() const { return m_ProgressbarMax.load(); }
    int ProgressbarPosition() const { return m_ProgressbarPosition.load(); }
    bool ProgressbarCancelButtonIsEnabled() const { return m_ProgressbarCancelButtonIsEnabled.load(); }
    QString ProgressbarText() const;
    bool Cancel() const { return m_Cancel.load(); }
    // Set by the progress window's cancel; the connect sequence stops at its next check.
    void SetCancel(bool value) { m_Cancel = value; }
    int ConnectedModuleInputs() const { return m_ConnectedModuleInputs.load(); }
    QString ConnectedModuleType() const;
    // The offline configurator's choice of model: both fields set together under the lock the
    // manager's thread reads them with. The next connection sets them to the real module's.
    void SetConnectedModule(const QString& type, int inputs);

    // Program-event and progress texts, registered with the language manager as built-in texts.
    static void RegisterTexts();

protected:
    void Execute() override;

private:
    void Pass(bool& previous);
    // Takes the oldest wish of Connect or Disconnect into the manager's state.
    void TakeWish();
    void RequestDisconnect(bool moduleRestarts);
    // The restart wait once the link of a restarting module is closed, and its end.
    void FollowRestartWait(bool linkClosed);
    void EndRestartWait();
    void ApplyConnectionMode(TConnectionMode mode);
    void CreateSlots();
    void FinalizeSlots();
    void DisposeConnector();

    void SetConnected(bool value);
    void SetConnecting(bool value);
    void SetDisconnecting(bool value);
    void RefreshProgress();
    void SetProgressText(const QString& text);

    // The conversation with the module on connect and disconnect reads and writes the state below.
    friend class TModuleHandshake;

    void AppendKandrosEvent(const QString& event);
    // The program event of a mode taken, put in words on the main thread.
    void LogConnectionModeEvent(TConnectionMode mode);
    bool CallOnMainThread(const std::function<void()>& fn);
    bool IsRelayMode(TConnectionMode mode) const;
    void ReportConnectFailure(bool failed);
    // The link of the user's connect has not come up by its deadline: the connect ends, with what
    // got no answer as a program event and for the window.
    void GiveUpConnect(TConnector& connector, TDataSlot* dataSlot);

    const TConnectorFactory m_ConnectorFactory;
    const TConnectionManagerTiming m_Timing;
    const std::function<unsigned()> m_ProgramMajor;

    // Guards m_ProgressbarText, m_ConnectedModuleType and m_ConnectFailure.
    mutable std::mutex m_CriticalSection;
    mutable std::mutex m_ConnectorLock; // guards m_Connector
    std::shared_ptr<TConnector> m_Connector;
    // A Connect (with its arguments) or a Disconnect, as the main thread asked for it.
    struct TLinkWish
    {
        bool Connect = false;
        QString AdminPassword;
        TConnectorConfig ConnectorConfig;
        TConnectSettings ConnectSettings;
        bool ModuleRestarts = false; // a Disconnect after which the restart wait follows
    };
    std::mutex m_ConnectLock; // guards the wishes, the arguments of the connection and the pending mode
    std::deque<TLinkWish> m_Wishes;
    QString m_AdminPassword;
    TConnectorConfig m_ConnectorConfig;
    TConnectSettings m_ConnectSettings;
    std::optional<TConnectionMode> m_PendingMode;
    // The manager thread's own state.
    bool m_Wanted = false;            // the connection is wanted
    bool m_DisconnectPending = false; // a disconnect waits to be carried out
    bool m_RestartWaitDue = false;
    std::optional<std::chrono::steady_clock::time_point> m_RestartWaitEnd; // the restart wait runs until then
    bool m_ConnectAsked = false; // a Connect was taken and its link not yet opened
    std::optional<std::chrono::steady_clock::time_point> m_ConnectDeadlineAt; // the connect is given up then

    std::unique_ptr<TInformationSlot> m_InformationSlot;
    std::unique_ptr<TDataSlot> m_DataSlot;
    std::atomic<TInformationSlot*> m_InformationSlotPointer{nullptr};
    std::atomic<TDataSlot*> m_DataSlotPointer{nullptr};

    std::atomic<TMainDataModuleLink*> m_MainDataModule{nullptr};
    std::atomic<TStatusAndDebugLink*> m_StatusAndDebug{nullptr};

    std::atomic<TConnectionMode> m_ConnectionMode{cmUSB}; // the manager starts in USB mode
    std::atomic<TConnectionMode> m_AppliedMode{cmNone};   // the mode of m_Connector; written by the manager thread
    std::atomic<bool> m_Connecting{false};
    std::atomic<bool> m_Disconnecting{false};
    std::atomic<bool> m_Connected{false};
    std::atomic<bool> m_KandrosEventLogEnabeld{true};
    std::atomic<bool> m_Follow{false};
    std::atomic<TModuleIdentification> m_IsIdentifiedModuleType{miNone};
    std::atomic<TTransferMode> m_ProgressbarTransferMode{tmNone};
    std::atomic<int> m_ProgressbarMax{0};
    std::atomic<int> m_ProgressbarPosition{0};
    std::atomic<bool> m_ProgressbarCancelButtonIsEnabled{true};
    QString m_ProgressbarText;
    std::atomic<bool> m_Cancel{false};
    std::atomic<bool> m_RestartWaitRuns{false};
    std::atomic<int> m_ConnectedModuleInputs{4};
    QString m_ConnectedModuleType;
    QString m_ConnectFailure;
    std::atomic<bool> m_LastPassDone{false};
    bool m_ConnectFailureReported = false; // manager thread only
    bool m_Destroyed = false;
    TModuleHandshake m_Handshake{*this};
};

// The connection manager of the program, created by its start-up.
extern TConnectionManager* g_ConnectionManager;
