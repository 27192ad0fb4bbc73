/*
 * Small JSON helpers over Qt's parser and writer. ParseObject accepts only an object at the top
 * level, and the GetValue and GetText readers look a key up in it. ValueText turns a value back
 * into JSON text, and StringLiteral and ObjectOfStrings reuse it so that escapes come from Qt's
 * writer.
 */
#include "Common/TJsonHelper.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

bool TJsonHelper::ParseObject(const QByteArray& text, QJsonObject& object)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    // Text that parses but holds an array or a scalar is refused too, and object is then left as
    // it was.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    object = document.object();
    return true;
}

bool TJsonHelper::GetValue(const QString& jsonObjectString, const QString& key, QString& value)
{
    QJsonObject object;
    if (!ParseObject(jsonObjectString.toUtf8(), object))
        return false;
    return GetValue(object, key, value);
}

bool TJsonHelper::GetValue(const QJsonObject& jsonObject, const QString& key, QString& value)
{
    const auto it = jsonObject.constFind(key);
    if (it == jsonObject.constEnd())
        return false;
    value = ValueText(it.value());
    return true;
}

bool TJsonHelper::GetText(const QJsonObject& jsonObject, const QString& key, QString& value)
{
    const auto it = jsonObject.constFind(key);
    if (it == jsonObject.constEnd())
        return false;
    QString text = it.value().isString() ? it.value().toString() : ValueText(it.value());
    // Quotes are removed anywhere, not only at the ends: the string 'say "hi"' becomes 'say hi'.
    value = text.remove(QLatin1Char('"'));
    return true;
}

QString TJsonHelper::ValueText(const QJsonValue& value)
{
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    // The writer takes only objects and arrays: write the value as the one element of an array
    // and cut the brackets off.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // For the string "a", the wrapped text is ["a"], and mid(1, size - 2) keeps "a" with its
    // quotes.
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

QString TJsonHelper::StringLiteral(const QString& text)
{
    return ValueText(QJsonValue(text));
}

QString TJsonHelper::ObjectOfStrings(std::initializer_list<std::pair<QString, QString>> members)
{
    QString text = QStringLiteral("{");
    for (const auto& [key, value] : members)
    {
        // Only the opening brace has been written before the first member, so a comma goes before
        // every later one.
        if (text.size() > 1)
            text += QLatin1Char(',');
        text += StringLiteral(key) + QLatin1Char(':') + StringLiteral(value);
    }
    return text + QLatin1Char('}');
}
