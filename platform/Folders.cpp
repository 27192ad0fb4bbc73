/*
 * Resolves the program's standard folders from XDG environment variables with home-based defaults.
 * It also creates folders, either private to the owner or with the usual rights.
 */
#include "platform/Folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace
{
QString EnvOr(const char* name, const QString& fallback)
{
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? fallback : value;
}

QString StripSlash(QString path)
{
    // Trailing slashes are removed, but a lone "/" stays as the root.
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return path;
}
} // namespace

QString Folders::UserDataHome()
{
    return StripSlash(EnvOr("XDG_DATA_HOME", QDir::homePath() + "/.local/share"));
}

QString Folders::CommonDataHome()
{
    const QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    // Empty entries are skipped, so "::/opt/share:/usr/share" gives /opt/share.
    for (const QString& entry : dirs.split(':', Qt::SkipEmptyParts))
        return StripSlash(entry);
    return "/usr/local/share";
}

QString Folders::ProgramDir()
{
    const QString overridden = qEnvironmentVariable("KANDROS_PROGRAM_DIR");
    if (!overridden.isEmpty())
        return StripSlash(overridden);
    // Without an application object, the folder comes from the /proc/self/exe link.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QFile::symLinkTarget("/proc/self/exe")).absolutePath();
}

QString Folders::ProgramFileName()
{
    if (QCoreApplication::instance())
        return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    return QFileInfo(QFile::symLinkTarget("/proc/self/exe")).fileName();
}

QString Folders::RuntimeDir()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        return StripSlash(runtime);
    // The fallback is named after the user id, so users who share the temporary folder get
    // separate folders.
    const QString fallback = QDir::tempPath() + "/kandros-" + QString::number(getuid());
    EnsurePrivateFolder(fallback);
    return fallback;
}

QString Folders::DesktopDir()
{
    return StripSlash(EnvOr("XDG_DESKTOP_DIR", QDir::homePath() + "/Desktop"));
}

bool Folders::EnsurePrivateFolder(const QString& path)
{
    if (QDir(path).exists())
        return true;
    // Create parents normally, the last level private.
    const QFileInfo info(path);
    // Only the last level gets owner-only rights; the parents are made as the umask allows.
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    // A folder that appears between the existence check and mkdir still counts as success.
    return QDir().mkdir(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) || QDir(path).exists();
}

bool Folders::EnsureFolder(const QString& path)
{
    return QDir().mkpath(path);
}
