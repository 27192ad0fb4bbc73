#pragma once

#include <QRegularExpression>
#include <QString>

class QObject;
class QValidator;

// Texts typed into names, captions, messages and passwords travel inside the module's command
// language, which reserves some characters; control characters (a pasted line break) would split a
// command. Every editor of such a text takes its rule from here.
enum class TReservedSet
{
    // Names, captions, template names, SSIDs and Wi-Fi keys, the password-change edits:
    // ~ < > = | & $ % " , ^ ? and the apostrophe.
    Name,
    // Event messages: the same without = and $.
    Message,
    // The connection page's password editors: the same as names without ?.
    ConnectionPassword,
};

namespace TextRules
{
// The reserved characters of set, in the order above.
QString ReservedCharacters(TReservedSet set);

// True when text holds no reserved character and no control character, and its length lies in
// [minLength, maxLength] (maxLength < 0: no upper bound).
bool IsAllowedText(const QString& text, TReservedSet set, int minLength = 0, int maxLength = -1);

// The anchored pattern of IsAllowedText.
QRegularExpression TextPattern(TReservedSet set, int minLength = 0, int maxLength = -1);

// A validator over TextPattern, owned by parent: a reserved or control character cannot be typed
// or pasted, and a text shorter than minLength stays incomplete (Intermediate).
QValidator* NewTextValidator(QObject* parent, TReservedSet set, int minLength = 0, int maxLength = -1);
} // namespace TextRules
