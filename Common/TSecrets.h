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
// 20 letters and digits: the one password of every archive the programs write or read
// (configuration archives, registry exports and backups).
QByteArray ArchivePassword();

void SetPasswordKey(const QByteArray& key);
void SetTextKey(const QByteArray& key);
void SetArchivePassword(const QByteArray& password);

// Reads [Keys] PasswordKey (16 characters), TextKey (32 hexadecimal digits) and ArchivePassword
// (20 letters and digits); values of the wrong form are ignored with an error text. Returns false
// when something was refused.
[[nodiscard]] bool LoadFrom(const QString& iniFileName, QString& error);
void RestoreDefaults();
} // namespace TSecrets
