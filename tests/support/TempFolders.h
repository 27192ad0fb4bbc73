#pragma once

#include <QString>
#include <QTemporaryDir>

// Private XDG folders for one test: the user data, all-users data and runtime folders point into a
// fresh temporary folder while the object lives, and back afterwards.
class TTempFolders
{
public:
    TTempFolders();
    ~TTempFolders();

    QString Root() const { return m_Dir.path(); }
    QString UserData() const { return m_Dir.path() + "/user"; }
    QString CommonData() const { return m_Dir.path() + "/common"; }
    QString Runtime() const { return m_Dir.path() + "/runtime"; }

private:
    QTemporaryDir m_Dir;
    QByteArray m_Saved[3];
    bool m_Had[3] = {};
};

// Writes text to a file, creating its folder; returns false on failure.
bool WriteTextFile(const QString& fileName, const QByteArray& content);
QByteArray ReadWholeFile(const QString& fileName);
