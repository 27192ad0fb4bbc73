#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// What the simulated module reports about itself when it is asked for its status: the 29 values of the
// status reply by position, those of a running module until a test sets others, in two answers joined
// by the continuation marker when they do not all go into the first:
//   "PROP => REM:STS1?"   "REM:STS1=<v1>...<vk><cntd.>" (k = split; no marker when all fit)
//   "PROP => REM:STS2?"   "REM:STS2=<vk+1>...<v29>" (ERROR when all fit in the first)
// Not locked: its owner guards it.
class TSimModuleStatus
{
public:
    // The values' keys by position, 1..29.
    static const QStringList& Keys();
    // The module's usual split: the values that go into the first answer.
    static constexpr int UsualSplit = 15;

    TSimModuleStatus();

    void Set(const QString& key, const QString& value);
    QString Value(const QString& key) const;
    // The values in the first answer; 0 or 29 and more: one answer.
    void SetSplit(int split) { m_Split = split; }

    // Whether the property key ("REM:STS1", "REM:STS2") is one of the status query's.
    static bool IsQuery(const QString& key);
    // The answer to the query of that key, without its terminator; std::nullopt: ERROR.
    std::optional<QString> Answer(const QString& key) const;

private:
    QMap<QString, QString> m_Values;
    int m_Split = UsualSplit;
};
