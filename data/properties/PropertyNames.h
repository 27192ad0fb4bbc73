#pragma once

#include <QString>

// Names of the numbered parameter families of the property row.
namespace PropertyNames
{
// prefix + n + suffix: Numbered("SMSC", 3, ":CFG.NAME") is "SMSC3:CFG.NAME".
inline QString Numbered(const char* prefix, int n, const char* suffix = "")
{
    return QLatin1String(prefix) + QString::number(n) + QLatin1String(suffix);
}
} // namespace PropertyNames
