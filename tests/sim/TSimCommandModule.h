#pragma once

#include <QHash>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>

// The module's command language as far as the connect and disconnect sequences use it: the module
// type query "PROP => Version:HW_Description?", the identifier "ID:UID?", the password checks
// "PERM:AP2=<digest>" / "PERM:AP1=<digest>", property writes ("SLOG:ENABLED=...", "REM:STATE=1",
// "REM:STOP=1"), property queries of stored values, and the event-report switches
// "TAB => EVENTS<00>EVREP_...". Requests come without their CR LF; the reply is what the module
// sends back: the answer text followed by CR LF "OK" CR LF, or CR LF "ERROR" CR LF, or nothing.
class TSimCommandModule
{
public:
    struct TReply
    {
        QByteArray bytes;                   // empty: no answer at all
        std::chrono::milliseconds delay{0}; // sent this long after the request
    };
    // A test's own answer to a request; std::nullopt leaves the request to the module.
    using THandler = std::function<std::optional<TReply>(const QString& request, int count)>;

    TSimCommandModule();

    // Value of the module-type answer ("Quarl4_K6_PRO_WiFi*#2"); std::nullopt: the query is not answered.
    void SetModuleType(const std::optional<QString>& value);
    void SetUid(const QString& uid);
    // Digests (32 upper-case hexadecimal digits) the module accepts as super-admin and admin password.
    void SetPasswords(const QString& superAdminDigest, const QString& adminDigest);
    void SetProperty(const QString& key, const QString& value);
    QString Property(const QString& key) const;
    // Requests (exact text) left without an answer.
    void SetSilent(const QString& request, bool silent = true);
    // Answers to requests starting with prefix come this late.
    void SetDelay(const QString& prefix, std::chrono::milliseconds delay);
    void SetHandler(THandler handler);

    TReply Handle(const QString& request);

    QStringList Requests() const;
    int Count(const QString& request) const;
    void ClearRequests();

    // Request/answer pairs for the answer table of the HID-level simulated module.
    QList<QPair<QString, QString>> StaticAnswers(const QStringList& writes) const;

    static QByteArray Ok(const QString& answer = QString());
    static QByteArray Error();

private:
    mutable std::mutex m_Lock;
    std::optional<QString> m_ModuleType;
    QString m_Uid = "0123456789";
    QString m_SuperAdminDigest;
    QString m_AdminDigest;
    QMap<QString, QString> m_Properties;
    QStringList m_Silent;
    QList<QPair<QString, std::chrono::milliseconds>> m_Delays;
    THandler m_Handler;
    QStringList m_Requests;
    QHash<QString, int> m_RequestCounts; // how often each request of m_Requests came
};
