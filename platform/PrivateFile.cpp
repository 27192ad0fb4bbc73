/*
 * Writes private files through TAtomicFile with owner-only access, and reads whole files up to a
 * size limit. Failures are reported as text when the caller passes a place for it.
 */
#include "platform/PrivateFile.h"

#include "platform/TAtomicFile.h"

#include <QFile>

namespace
{
bool Fail(QString* errorText, const QString& text)
{
    if (errorText)
        *errorText = text;
    return false;
}
} // namespace

bool PrivateFile::Write(const QString& fileName, const QByteArray& data, QString* errorText)
{
    return TAtomicFile::Save(fileName, data, TAtomicFile::TAccess::OwnerOnly, errorText);
}

bool PrivateFile::Read(const QString& fileName, qint64 maxSize, QByteArray* data, QString* errorText)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return Fail(errorText, "Cannot open " + fileName + ": " + file.errorString());
    // A file already over the limit is refused before anything is read.
    if (file.size() > maxSize)
        return Fail(errorText, QString("%1 is larger than %2 bytes").arg(fileName).arg(maxSize));
    // Read in pieces: a read of maxSize bytes at once would reserve the whole limit first.
    constexpr qint64 Piece = 1024 * 1024;
    data->clear();
    data->reserve(file.size());
    for (QByteArray piece = file.read(Piece); !piece.isEmpty(); piece = file.read(Piece))
    {
        // The size is checked again while reading, since the file may grow after its size was
        // taken; a file that passes the limit leaves data empty.
        if (data->size() + piece.size() > maxSize)
        {
            data->clear();
            return Fail(errorText, QString("%1 is larger than %2 bytes").arg(fileName).arg(maxSize));
        }
        data->append(piece);
    }
    // A read error ends the loop the same way end of file does, so it is told apart here.
    if (file.error() != QFileDevice::NoError)
        return Fail(errorText, "Cannot read " + fileName + ": " + file.errorString());
    return true;
}
