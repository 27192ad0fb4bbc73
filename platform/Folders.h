#pragma once

#include <QString>

// The platform's special folders, in their XDG form:
// user application data = $XDG_DATA_HOME (default ~/.local/share),
// all-users application data = first entry of $XDG_DATA_DIRS (default /usr/local/share),
// program folder = the folder of the running program (its Localization/ folder and log
// configuration); the setting $KANDROS_PROGRAM_DIR, when not empty, names another one, for an
// installation that keeps those files apart from the program file and for tests that run the
// library code from their own binaries.
namespace Folders
{
QString UserDataHome();
QString CommonDataHome();
QString ProgramDir();
QString ProgramFileName(); // the running program's file name without folder
QString RuntimeDir();      // $XDG_RUNTIME_DIR, else a private folder under the temporary folder
QString DesktopDir();      // $XDG_DESKTOP_DIR, else ~/Desktop

// Creates the folder with all missing parents; new folders are readable by the owner only.
bool EnsurePrivateFolder(const QString& path);
// Creates the folder with all missing parents, as the umask allows (shared data folders).
bool EnsureFolder(const QString& path);
} // namespace Folders
