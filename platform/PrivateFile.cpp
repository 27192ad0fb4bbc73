#include "platform/PrivateFile.h"

#include <QFile>
#include <QSaveFile>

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
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return Fail(errorText, "Cannot write " + fileName + ": " + file.errorString());
    // Before any byte is written: the temporary file becomes the file, with these rights.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
    {
        file.cancelWriting();
        return Fail(errorText, "Cannot restrict the rights of " + fileName + ": " + file.errorString());
    }
    if (file.write(data) != data.size() || !file.commit())
        return Fail(errorText, "Cannot write " + fileName + ": " + file.errorString());
    return true;
}

bool PrivateFile::Read(const QString& fileName, qint64 maxSize, QByteArray* data, QString* errorText)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return Fail(errorText, "Cannot open " + fileName + ": " + file.errorString());
    if (file.size() > maxSize)
        return Fail(errorText, QString("%1 is larger than %2 bytes").arg(fileName).arg(maxSize));
    // Read in pieces: a read of maxSize bytes at once would reserve the whole limit first.
    constexpr qint64 Piece = 1024 * 1024;
    data->clear();
    data->reserve(file.size());
    for (QByteArray piece = file.read(Piece); !piece.isEmpty(); piece = file.read(Piece))
    {
        if (data->size() + piece.size() > maxSize)
        {
            data->clear();
            return Fail(errorText, QString("%1 is larger than %2 bytes").arg(fileName).arg(maxSize));
        }
        data->append(piece);
    }
    if (file.error() != QFileDevice::NoError)
        return Fail(errorText, "Cannot read " + fileName + ": " + file.errorString());
    return true;
}
