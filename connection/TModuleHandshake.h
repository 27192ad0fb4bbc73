#pragma once

#include "connection/JobTypes.h"

#include <QString>

#include <chrono>

class TConnectionManager;
struct TConnectSettings;

// The texts of the connect sequence and the manager's progress, looked up by name (the name itself
// when the language has none).
namespace ConnectionTexts
{
QString Text(const char* name);
// Two texts on two lines of the progress window.
QString Lines(const char* first, const char* second);
// The program event of a connection mode in the active language ("Connection mode: USB"); a mode
// without a text of its own is named by its short name ("None").
QString ModeEvent(TConnectionMode mode);
} // namespace ConnectionTexts

// The connection manager's conversation with the module on connect and disconnect: the after-connect
// sequence (module type, identifier, admin rights, log channels), the evaluation of the module-type
// answer, and the goodbye before a disconnect.
//
// Threads: everything but GetModuleTypeSuccess runs on the manager's thread, as part of its pass; the
// waiting requests it sends run there too, and their callbacks (GetModuleTypeSuccess among them) run on
// the main thread. The handshake keeps no state of its own: it reads and writes the manager's, which
// owns the slots, the connector and the published state.
class TModuleHandshake
{
public:
    explicit TModuleHandshake(TConnectionManager& manager) : m_Manager(manager) {}

    void DoAfterConnected();
    void DoAfterDisconnected();
    void DoBeforeDisconnect();
    // Callback of the module-type query; runs on the main thread.
    void GetModuleTypeSuccess();

private:
    void GetModuleType();
    void InitUID();
    void SetAdminPrivileges();
    void InitSlog(const TConnectSettings& settings);

    // Runs job as a waiting request on this thread; its callback runs on the main thread.
    // timeOut: the request's time-out when not 0 (the data slot's waiting-request time-out otherwise).
    void RunWaitingRequest(const TJob& job, std::chrono::milliseconds timeOut = {});
    // Offers job to the mailbox until it is taken, then waits until the mailbox is empty again.
    void RunMailboxJob(const TJob& job);
    // Sleeps on this thread; also while the thread is being stopped (the last pass needs it).
    void Pause(std::chrono::milliseconds duration);
    bool DataSlotAlive() const;
    unsigned ProgramMajor() const;

    TConnectionManager& m_Manager;
};
