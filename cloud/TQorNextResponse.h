#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// What every answer of the cloud service carries. A text that is not a JSON object leaves every
// field at its default (not valid, not successful, no message); a missing key leaves its field
// at the default too.
class TQorNextResponse
{
public:
    virtual ~TQorNextResponse() = default;

    // The answer was a JSON object.
    bool Valid() const { return m_Valid; }
    bool Successful() const { return m_Successful; }
    // "errorMessage" with its quotes removed ("null" for a JSON null).
    const QString& ErrorMessage() const { return m_ErrorMessage; }

    // The member as text with quotes removed; empty when missing.
    static QString Text(const QJsonObject& object, const QString& key);
    // True exactly when the member's text is "true" (the literal or the string).
    static bool Flag(const QJsonObject& object, const QString& key);

protected:
    explicit TQorNextResponse(const QByteArray& jsonObjectString);

    const QJsonObject& Object() const { return m_Object; }

private:
    QJsonObject m_Object;
    bool m_Valid = false;
    bool m_Successful = false;
    QString m_ErrorMessage;
};
