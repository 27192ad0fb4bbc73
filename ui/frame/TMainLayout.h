#pragma once

#include <QString>

class QMainWindow;
class QTreeWidget;
class QWidget;

// The saved layout of the main window: its files under the user's Layouts folder and the version
// check that decides whether what is stored there is still read.
namespace MainLayout
{
// The first program version whose layout files this program reads: older (or foreign) files are
// ignored (navigation, docking) or deleted (grid views).
inline const QString FirstLayoutVersion = QStringLiteral("2.1.0.0");

// Compares two versions of dotted numbers part by part as numbers (a missing part counts as 0);
// -1, 0 or 1. A text that is not such a version is below every version.
int CompareVersions(const QString& left, const QString& right);
// True when a layout written by version can be read: not older than FirstLayoutVersion and not
// newer than the running program.
bool IsReadable(const QString& version);

// AppdataPath + "/Layouts" (a folder of the user's data home before the program's manager exists).
QString Folder();
QString NavbarFile();
QString DockingFile();
QString VersionsFile();
// Creates the folder readable by the owner only.
bool EnsureFolder();
// Writes a layout file readable by the owner only; false on failure (logged).
bool WriteFile(const QString& fileName, const QByteArray& content);

// Opens or closes the navigation's groups and restores the docking as the files say, each only when
// its version is readable; false when the grid views' files are not (the caller deletes them).
bool Load(QTreeWidget& navigation, QMainWindow& docks);
// Writes the versions, the navigation's open groups and the docking state.
void Save(const QTreeWidget& navigation, const QMainWindow& docks);
// Deletes the navigation and docking files.
void DeleteFiles();

// The user asks for the default layout (a question over parent): once confirmed, the layout is not
// kept at the close and the skin goes back to the default; the program says to start it again.
void Reset(QWidget* parent);
} // namespace MainLayout
