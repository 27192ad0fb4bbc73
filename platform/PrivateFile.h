#pragma once

#include <QByteArray>
#include <QString>

// Files that may hold a user's configuration: written in one piece through a temporary file that
// replaces the old one only when complete and is synced with its folder (TAtomicFile::Save: a link
// is written through, a read-only file is not replaced), readable and writable by the owner only.
namespace PrivateFile
{
[[nodiscard]] bool Write(const QString& fileName, const QByteArray& data, QString* errorText = nullptr);
// Reads a whole file of at most maxSize bytes.
[[nodiscard]] bool Read(const QString& fileName, qint64 maxSize, QByteArray* data, QString* errorText = nullptr);
} // namespace PrivateFile
