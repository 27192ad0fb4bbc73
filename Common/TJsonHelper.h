#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <initializer_list>
#include <utility>

// Reads one member of a JSON object. The parser is Qt's; malformed text, a text that is not an
// object and a missing key all give false and leave the value as it was.
class TJsonHelper
{
public:
    // value := the JSON text of the member key of the object that jsonObjectString holds.
    static bool GetValue(const QString& jsonObjectString, const QString& key, QString& value);
    static bool GetValue(const QJsonObject& jsonObject, const QString& key, QString& value);

    // value := the member as text with every double-quote character removed: a string's own
    // characters (escapes decoded), any other value's JSON text ("null", "true", "12",
    // an object or array as compact JSON).
    static bool GetText(const QJsonObject& jsonObject, const QString& key, QString& value);

    // The JSON text of one value as the writer writes it: a string in double quotes with its
    // escapes, numbers in their shortest form, objects and arrays in compact form.
    static QString ValueText(const QJsonValue& value);

    // A string as a JSON string literal, quotes and escapes included.
    static QString StringLiteral(const QString& text);

    // A JSON object of string members, in the order given (the object class of Qt would sort them).
    static QString ObjectOfStrings(std::initializer_list<std::pair<QString, QString>> members);

    // Parses text that must hold one JSON object; false for anything else.
    static bool ParseObject(const QByteArray& text, QJsonObject& object);
};
