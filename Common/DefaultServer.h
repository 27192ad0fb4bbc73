#pragma once

#include <QString>

class TIniFile;

// The maker's default remote-access server: the module registry's built-in cloud server
// (8AB04CAEE1) points at it, and the service-mode rule puts it into an empty remote-access address.
// Its address is the setting [Connection] DefaultServerAddress of the program's all-users settings,
// with a built-in default, so a site sets the real one without a rebuild; its port is fixed.
namespace DefaultServer
{
inline constexpr const char* BuiltInAddress = "192.0.2.20";
inline constexpr int Port = 2020;

// The address in force (the built-in one until a setting replaces it).
QString Address();
void SetAddress(const QString& address);
void RestoreDefault();

// A host name, an IPv4 address or an IPv6 address: at most 60 characters of letters, digits, ".",
// "-" and ":", beginning and ending with a letter or digit.
bool IsValidAddress(const QString& address);

// Reads [Connection] DefaultServerAddress. Missing or empty keeps the address in force; a value of
// the wrong form is refused (named in error) and keeps it too.
[[nodiscard]] bool LoadFrom(const TIniFile& settings, QString& error);
} // namespace DefaultServer
