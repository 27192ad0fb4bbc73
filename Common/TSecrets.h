#pragma once

#include <QByteArray>
#include <QString>

// The fixed keys and passwords that stored files and peers rely on. Each has a built-in default and
// can be replaced by a site without a rebuild: section [Keys] of "Secrets.ini" in the all-users
// shared folder (LoadFrom). Values are never logged.
namespace TSecrets
{
// 16 ANSI characters: protects stored module and server passwords (CBC).
QByteArray PasswordKey();
// 16 raw bytes: protects the ECB hexadecimal texts.
QByteArray TextKey();

void SetPasswordKey(const QByteArray& key);
void SetTextKey(const QByteArray& key);

// Reads [Keys] PasswordKey (16 characters) and TextKey (32 hexadecimal digits); keys of the wrong
// size are ignored with an error text. Returns false when something was refused.
bool LoadFrom(const QString& iniFileName, QString* errorText = nullptr);
void RestoreDefaults();
} // namespace TSecrets
