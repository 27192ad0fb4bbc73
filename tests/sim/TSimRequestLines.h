#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>

// The module behind a simulated relay: its text from the program is cut into requests at CR LF,
// each recorded and answered by the request handler (a simulated module's command side).
class TSimRequestLines
{
public:
    void SetHandler(std::function<QByteArray(const QString& request)> handler);
    // Appends module text; returns the replies to the requests it completed, in order (empty
    // replies left out). The handler runs without this object's lock.
    QList<QByteArray> Feed(const QByteArray& text);
    void Reset();
    QStringList Requests() const;

private:
    mutable std::mutex m_Lock;
    std::function<QByteArray(const QString&)> m_Handler;
    QByteArray m_Line;
    QStringList m_Requests;
};
