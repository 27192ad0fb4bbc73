#pragma once

#include "registrydb/RegistryTypes.h"
#include "registrydb/TRegistryDatabase.h"

#include <QString>

#include <chrono>
#include <stdexcept>

// What a registry server is and how it is reached; filled by TdmModuleManager::GetServerParameters.
struct TServerParameters
{
    QString Name;
    QString ConfigType;     // the server kind (SERVER_TYPE.UID)
    qint32 Protocol = 0;    // relay receiver and QOR.Next kinds: 0 VORNMon, 1 YUX
    QString ServerPassword; // relay receiver and QOR.Next kinds: the relay password, plain
    QString Address;
    qint32 Port = 0;
    QString Company;  // QOR.Next only
    QString User;     // QOR.Next only
    QString Password; // QOR.Next only: the cloud account's password, decrypted
};

// A write of the registry file that failed and was rolled back; what() is SQLite's message, for the
// log (TRegistryEditor::FailureText is the user's).
class ERegistryError : public std::runtime_error
{
public:
    explicit ERegistryError(const TRegistryResult& result)
        : std::runtime_error(result.Message().toStdString()), m_Kind(result.Kind())
    {
    }
    // The other program holds the file: the user may retry later.
    bool IsLocked() const { return m_Kind == TRegistryFailure::Locked; }
    TRegistryFailure Kind() const { return m_Kind; }

private:
    TRegistryFailure m_Kind;
};

struct TModuleManagerTiming
{
    // How long GetQorNextConnectionParameters waits for the cloud service's answer, from the moment
    // the cloud client has taken the query up.
    std::chrono::milliseconds connectionParametersWait{3000};
    // How long it waits at most for the client to take the query up (the client prepares its secure
    // connections when the program starts, which a busy machine can make last seconds).
    std::chrono::milliseconds clientStartWait{15000};
};
