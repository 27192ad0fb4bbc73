#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

// The answer table of a simulated module's request lines: a request in the table is answered with
// its answer text, then CR LF "OK" CR LF; a request marked as failing or not in the table with the
// request text, then CR LF "ERROR" CR LF. The owner guards it with its own lock.
class TSimAnswerTable
{
public:
    void SetAnswer(const QString& request, const QString& answer)
    {
        m_Answers[request] = answer;
        m_Failures.removeAll(request);
    }
    void SetFailure(const QString& request)
    {
        m_Answers.remove(request);
        m_Failures.append(request);
    }
    QByteArray Reply(const QString& request) const
    {
        if (m_Answers.contains(request) && !m_Failures.contains(request))
            return m_Answers.value(request).toUtf8() + "\r\nOK\r\n";
        return request.toUtf8() + "\r\nERROR\r\n";
    }

private:
    QMap<QString, QString> m_Answers;
    QStringList m_Failures;
};
