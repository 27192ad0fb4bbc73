/*
 * Turns a password into a three-digit group code: ANSI bytes, dashes removed, ASCII letters
 * upper-cased, then one of three cases or nothing.
 */
#include "Common/YuxGroupCode.h"

#include "Common/CommonHelpers.h"

namespace
{
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace

std::optional<QString> GetYuxGroupCode(const QString& password)
{
    const QByteArray given = AnsiToBytes(password);
    QByteArray cleaned = given;
    cleaned.replace("-", "");
    // Only the ASCII letters change case, as in the 8-bit text the code was first defined on.
    for (char& c : cleaned)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');

    if (cleaned.size() == 21 && cleaned.startsWith("100"))
        return QStringLiteral("256");
    // This tests the uncleaned text, so "-1F" or a lower-case "a1" gives "000".
    if (given.isEmpty() || HexValue(given[0]) < 0)
        return QStringLiteral("000");
    const int h0 = HexValue(cleaned[0]);
    const int h1 = cleaned.size() > 1 ? HexValue(cleaned[1]) : -1;
    if (h1 < 0)
        return std::nullopt;
    // For example, "1A" gives 256 + 1 - 160 = 97, which is "061"; results run from "010" to "10F".
    return QString::number(256 + h0 - 16 * h1, 16).toUpper().rightJustified(3, '0');
}
