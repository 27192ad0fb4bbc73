/*
 * Parses an answer of the cloud service once and caches its "successful" flag and "errorMessage"
 * text for subclasses.
 */
#include "cloud/TQorNextResponse.h"

#include "Common/TJsonHelper.h"

TQorNextResponse::TQorNextResponse(const QByteArray& jsonObjectString)
{
    m_Valid = TJsonHelper::ParseObject(jsonObjectString, m_Object);
    m_Successful = Flag(m_Object, "successful");
    m_ErrorMessage = Text(m_Object, "errorMessage");
}

QString TQorNextResponse::Text(const QJsonObject& object, const QString& key)
{
    QString text;
    TJsonHelper::GetText(object, key, text);
    return text;
}

bool TQorNextResponse::Flag(const QJsonObject& object, const QString& key)
{
    // A number or an empty member gives false.
    return Text(object, key) == QLatin1String("true");
}
