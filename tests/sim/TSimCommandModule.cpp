/*
 * Answers the module's text commands for tests. Handle logs and counts each request and lets an
 * installed handler answer first. If the handler does not answer, Handle applies silence and the
 * built-in rules for event switches, property queries, password checks and property writes. One
 * mutex guards all state; it is released while the handler runs and taken again for the built-in
 * answer. StaticAnswers turns the same settings into fixed request/answer pairs for a table-driven
 * module.
 */
#include "sim/TSimCommandModule.h"

namespace
{
const QString Prop = QStringLiteral("PROP => ");
const QString ModuleTypeKey = QStringLiteral("Version:HW_Description");
} // namespace

// The module type is set by default, so its query is answered unless SetModuleType(std::nullopt)
// is called.
TSimCommandModule::TSimCommandModule() : m_ModuleType(QStringLiteral("Quarl4_K6_PRO_WiFi*#2")) {}

void TSimCommandModule::SetModuleType(const std::optional<QString>& value)
{
    std::lock_guard lock(m_Lock);
    m_ModuleType = value;
}

void TSimCommandModule::SetUid(const QString& uid)
{
    std::lock_guard lock(m_Lock);
    m_Uid = uid;
}

void TSimCommandModule::SetPasswords(const QString& superAdminDigest, const QString& adminDigest)
{
    std::lock_guard lock(m_Lock);
    m_SuperAdminDigest = superAdminDigest;
    m_AdminDigest = adminDigest;
}

void TSimCommandModule::SetProperty(const QString& key, const QString& value)
{
    std::lock_guard lock(m_Lock);
    m_Properties[key] = value;
}

QString TSimCommandModule::Property(const QString& key) const
{
    std::lock_guard lock(m_Lock);
    return m_Properties.value(key);
}

void TSimCommandModule::SetSilent(const QString& request, bool silent)
{
    std::lock_guard lock(m_Lock);
    m_Silent.removeAll(request);
    if (silent)
        m_Silent.append(request);
}

// Delays accumulate; when several prefixes match a request, the one added last wins.
void TSimCommandModule::SetDelay(const QString& prefix, std::chrono::milliseconds delay)
{
    std::lock_guard lock(m_Lock);
    m_Delays.append({prefix, delay});
}

void TSimCommandModule::SetHandler(THandler handler)
{
    std::lock_guard lock(m_Lock);
    m_Handler = std::move(handler);
}

QByteArray TSimCommandModule::Ok(const QString& answer)
{
    return answer.toUtf8() + "\r\nOK\r\n";
}

QByteArray TSimCommandModule::Error()
{
    return QByteArrayLiteral("\r\nERROR\r\n");
}

TSimCommandModule::TReply TSimCommandModule::Handle(const QString& request)
{
    THandler handler;
    int count = 0;
    TReply reply;
    {
        std::lock_guard lock(m_Lock);
        // Counts are per exact request text, so the handler sees 1 on a request's first
        // occurrence, 2 on its second, and so on.
        m_Requests.append(request);
        count = ++m_RequestCounts[request];
        handler = m_Handler;
        for (const auto& [prefix, delay] : m_Delays)
            if (request.startsWith(prefix))
                reply.delay = delay;
    }
    // The handler runs without m_Lock, so it may call back into this module. A reply it returns is
    // used as is, including its own delay, and the prefix delays do not apply.
    if (handler)
    {
        if (std::optional<TReply> own = handler(request, count))
            return *own;
    }

    std::lock_guard lock(m_Lock);
    // A silenced request returns empty bytes, which means no answer at all, though any prefix
    // delay is still carried.
    if (m_Silent.contains(request))
        return reply;
    if (request.startsWith(QLatin1String("TAB => EVENTS<00>EVREP_")))
    {
        // "TAB => EVENTS<00>EVREP_ADD=1" stores property "EVREP_ADD" with value "1", so the switch
        // can be read back with a query.
        const QString item = request.mid(QStringLiteral("TAB => EVENTS<00>").size());
        const qsizetype equals = item.indexOf('=');
        m_Properties[item.left(equals)] = item.mid(equals + 1);
        reply.bytes = Ok();
        return reply;
    }
    if (!request.startsWith(Prop))
    {
        reply.bytes = Error();
        return reply;
    }
    const QString body = request.mid(Prop.size());
    const qsizetype equals = body.indexOf('=');
    const QString key = equals >= 0 ? body.left(equals) : body;
    // A '?' at the end of the key makes a query; for example "PROP => ID:UID?" gives "ID:UID=" +
    // uid followed by CR LF OK CR LF.
    if (key.endsWith('?'))
    {
        const QString name = key.chopped(1);
        if (name == ModuleTypeKey)
        {
            // With no module type the reply stays empty, so the query goes unanswered rather than
            // failing.
            if (m_ModuleType)
                reply.bytes = Ok(ModuleTypeKey + "=" + *m_ModuleType);
        }
        else if (name == QLatin1String("ID:UID"))
            reply.bytes = Ok("ID:UID=" + m_Uid);
        else if (m_Properties.contains(name))
            reply.bytes = Ok(name + "=" + m_Properties.value(name));
        else
            reply.bytes = Error();
        return reply;
    }
    if (equals < 0)
    {
        reply.bytes = Error();
        return reply;
    }
    const QString value = body.mid(equals + 1);
    if (key == QLatin1String("PERM:AP2") || key == QLatin1String("PERM:AP1"))
    {
        // "PERM:AP2" checks the super-admin digest and "PERM:AP1" the admin digest; an unset
        // (empty) digest rejects every value.
        const QString& digest = key.endsWith('2') ? m_SuperAdminDigest : m_AdminDigest;
        reply.bytes = !digest.isEmpty() && value == digest ? Ok() : Error();
        return reply;
    }
    // Any other write is accepted and stored, so a later query for that key returns it.
    m_Properties[key] = value;
    reply.bytes = Ok();
    return reply;
}

QStringList TSimCommandModule::Requests() const
{
    std::lock_guard lock(m_Lock);
    return m_Requests;
}

int TSimCommandModule::Count(const QString& request) const
{
    std::lock_guard lock(m_Lock);
    return m_RequestCounts.value(request);
}

void TSimCommandModule::ClearRequests()
{
    std::lock_guard lock(m_Lock);
    m_Requests.clear();
    m_RequestCounts.clear();
}

QList<QPair<QString, QString>> TSimCommandModule::StaticAnswers(const QStringList& writes) const
{
    std::lock_guard lock(m_Lock);
    QList<QPair<QString, QString>> answers;
    // Password pairs appear only for digests that are set. Each password and write pair has an
    // empty answer, which the answer table turns into a bare CR LF OK CR LF.
    if (m_ModuleType)
        answers.append({Prop + ModuleTypeKey + "?", ModuleTypeKey + "=" + *m_ModuleType});
    answers.append({Prop + "ID:UID?", "ID:UID=" + m_Uid});
    if (!m_SuperAdminDigest.isEmpty())
        answers.append({Prop + "PERM:AP2=" + m_SuperAdminDigest, QString()});
    if (!m_AdminDigest.isEmpty())
        answers.append({Prop + "PERM:AP1=" + m_AdminDigest, QString()});
    for (const QString& write : writes)
        answers.append({write, QString()});
    return answers;
}
