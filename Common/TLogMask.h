#pragma once

#include <QString>

// Masks secret values before a text reaches a log: values of items whose key names a password,
// PIN, permission level, key or session identifier (PERM:AP1=..., <password=...>, APN.PIN=...,
// "Password":"...", "sessionId":"..."); a JSON string is masked whole, escapes included. Module
// passwords and channel keys (GPRS:APN1.PW=..., IPC1:CFG.CRK=...) are masked too, also in the
// "key^value" form of configuration replies (PW^..., CRK^...).
namespace TLogMask
{
inline constexpr const char* Mask = "*****";
QString MaskSecrets(const QString& text);
} // namespace TLogMask
