#pragma once

#include "sim/TSimCommandModule.h"

#include <QString>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

// The module's password change in front of a simulated command module (its request handler):
// "PROP => PERM:APC1=<digest>" makes the digest the admin password the module accepts from then on,
// "PROP => PERM:APC2=<digest>" the super-admin password. In refusal mode the module answers ERROR
// and keeps its passwords. The password checks ("PERM:AP2=" / "PERM:AP1=") can be answered late.
// Every other request is left to the module.
class TSimPasswordChange
{
public:
    // Gives module the two passwords and puts this object in front of it; it must outlive the
    // module's use of it.
    TSimPasswordChange(std::shared_ptr<TSimCommandModule> module, const QString& superAdminDigest,
                       const QString& adminDigest);

    void SetPasswords(const QString& superAdminDigest, const QString& adminDigest);
    void SetRefusing(bool refusing);
    // The answers to password checks come this late (0: as the module answers them).
    void SetCheckDelay(std::chrono::milliseconds delay);
    QString SuperAdminDigest() const;
    QString AdminDigest() const;
    // Digests the module was asked to take, refused ones included.
    int ChangeRequests() const;

    std::optional<TSimCommandModule::TReply> Handle(const QString& request);

private:
    std::shared_ptr<TSimCommandModule> m_Module;
    mutable std::mutex m_Lock;
    QString m_SuperAdminDigest;
    QString m_AdminDigest;
    bool m_Refusing = false;
    std::chrono::milliseconds m_CheckDelay{0};
    int m_ChangeRequests = 0;
};
