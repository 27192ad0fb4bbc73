#pragma once

#include <QString>

// Masks secret values before a text reaches a log: values of items whose key names a password,
// PIN, permission level or key (PERM:AP1=..., <password=...>, "Password":"...", APN.PIN=...).
namespace TLogMask
{
inline constexpr const char* Mask = "*****";
QString MaskSecrets(const QString& text);
} // namespace TLogMask
