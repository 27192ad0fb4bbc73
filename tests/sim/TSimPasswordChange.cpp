/*
 * Sits in front of a command module as its request handler, answering password changes and, when a
 * check delay is set, password checks. Every other request is left to the module. The digests are
 * kept here and pushed into the module after each accepted change so that its own checks agree.
 * One lock guards the fields, and Handle holds it for the whole decision.
 */
#include "sim/TSimPasswordChange.h"

#include <QRegularExpression>

TSimPasswordChange::TSimPasswordChange(std::shared_ptr<TSimCommandModule> module, const QString& superAdminDigest,
                                       const QString& adminDigest)
    : m_Module(std::move(module)), m_SuperAdminDigest(superAdminDigest), m_AdminDigest(adminDigest)
{
    // The module gets the passwords before the handler is installed, so no request sees it without
    // them.
    m_Module->SetPasswords(superAdminDigest, adminDigest);
    m_Module->SetHandler([this](const QString& request, int) { return Handle(request); });
}

void TSimPasswordChange::SetPasswords(const QString& superAdminDigest, const QString& adminDigest)
{
    std::lock_guard lock(m_Lock);
    m_SuperAdminDigest = superAdminDigest;
    m_AdminDigest = adminDigest;
    m_Module->SetPasswords(superAdminDigest, adminDigest);
}

void TSimPasswordChange::SetCheckDelay(std::chrono::milliseconds delay)
{
    std::lock_guard lock(m_Lock);
    m_CheckDelay = delay;
}

void TSimPasswordChange::SetRefusing(bool refusing)
{
    std::lock_guard lock(m_Lock);
    m_Refusing = refusing;
}

QString TSimPasswordChange::SuperAdminDigest() const
{
    std::lock_guard lock(m_Lock);
    return m_SuperAdminDigest;
}

QString TSimPasswordChange::AdminDigest() const
{
    std::lock_guard lock(m_Lock);
    return m_AdminDigest;
}

int TSimPasswordChange::ChangeRequests() const
{
    std::lock_guard lock(m_Lock);
    return m_ChangeRequests;
}

std::optional<TSimCommandModule::TReply> TSimPasswordChange::Handle(const QString& request)
{
    // A change needs exactly 32 uppercase hex digits; a lower-case or shorter digest fails to
    // match and falls through to the module.
    static const QRegularExpression change(QStringLiteral("^PROP => PERM:APC([12])=([0-9A-F]{32})$"));
    // "AP" must be followed directly by 1 or 2, so a change request ("APC1=") never matches here,
    // even though this pattern is tried first.
    static const QRegularExpression check(QStringLiteral("^PROP => PERM:AP([12])=(.*)$"));
    TSimCommandModule::TReply reply;
    std::lock_guard lock(m_Lock);
    if (const QRegularExpressionMatch checked = check.match(request); checked.hasMatch())
    {
        // With no delay the module answers the check itself.
        if (m_CheckDelay.count() == 0)
            return std::nullopt;
        // "2" selects the super-admin digest and "1" the admin digest; the comparison is an exact
        // string match.
        const QString& digest = checked.captured(1) == QLatin1String("2") ? m_SuperAdminDigest : m_AdminDigest;
        reply.bytes = checked.captured(2) == digest ? TSimCommandModule::Ok() : TSimCommandModule::Error();
        reply.delay = m_CheckDelay;
        return reply;
    }
    const QRegularExpressionMatch match = change.match(request);
    if (!match.hasMatch())
        return std::nullopt;
    // The count is raised before the refusal test, so refused requests count too.
    ++m_ChangeRequests;
    if (m_Refusing)
    {
        reply.bytes = TSimCommandModule::Error();
        return reply;
    }
    (match.captured(1) == QLatin1String("2") ? m_SuperAdminDigest : m_AdminDigest) = match.captured(2);
    // Both digests are passed again because SetPasswords takes them as a pair.
    m_Module->SetPasswords(m_SuperAdminDigest, m_AdminDigest);
    reply.bytes = TSimCommandModule::Ok();
    return reply;
}
