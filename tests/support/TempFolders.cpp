/*
 * Points the three XDG variables into a temporary folder for one test and restores them
 * afterwards, and offers whole-file write and read helpers.
 */
#include "support/TempFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace
{
const char* const Names[3] = {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_RUNTIME_DIR"};
}

TTempFolders::TTempFolders()
{
    for (int i = 0; i < 3; ++i)
    {
        // Whether a variable was set is kept apart from its value, so a variable that was unset is
        // unset again rather than set to empty.
        m_Had[i] = qEnvironmentVariableIsSet(Names[i]);
        m_Saved[i] = qgetenv(Names[i]);
    }
    QDir().mkpath(UserData());
    QDir().mkpath(CommonData());
    QDir().mkpath(Runtime());
    qputenv("XDG_DATA_HOME", UserData().toUtf8());
    qputenv("XDG_DATA_DIRS", CommonData().toUtf8());
    qputenv("XDG_RUNTIME_DIR", Runtime().toUtf8());
}

TTempFolders::~TTempFolders()
{
    for (int i = 0; i < 3; ++i)
        if (m_Had[i])
            qputenv(Names[i], m_Saved[i]);
        else
            qunsetenv(Names[i]);
}

bool WriteTextFile(const QString& fileName, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    QFile file(fileName);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

QByteArray ReadWholeFile(const QString& fileName)
{
    QFile file(fileName);
    // A missing or unreadable file reads as empty, which a caller cannot tell from an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
