/*
 * Saves and restores the main window's layout in three INI files under a private Layouts folder.
 * The files hold the expanded state of the navigation tree's top-level groups, the dock widgets'
 * state, and a version stamp for each of three parts. Load reads the stamps first and restores a
 * part only when its stamp lies between FirstLayoutVersion and the running program's version. It
 * returns whether the grid part may be read and leaves restoring the grids to the caller. Save
 * rewrites all three files; DeleteFiles removes the navbar and docking files; Reset turns layout
 * saving off after the user confirms.
 */
#include "ui/frame/TMainLayout.h"

#include "Common/ProgramVersion.h"
#include "Common/TApplicationManager.h"
#include "Common/TLogger.h"
#include "data/TdmMain.h"
#include "platform/Folders.h"
#include "platform/PrivateFile.h"
#include "platform/TIniFile.h"
#include "platform/TLanguageManager.h"
#include "ui/dialogs/Messages.h"

#include <QFile>
#include <QMainWindow>
#include <QStringList>
#include <QTreeWidget>

#include <optional>
#include <vector>

namespace MainLayout
{
namespace
{
// Splits a dotted version into numbers, giving nullopt when any part is empty, is not a number, or
// does not start with a digit. For example, "" and "1..2" both give nullopt.
std::optional<std::vector<qulonglong>> Parts(const QString& version)
{
    const QStringList texts = version.trimmed().split('.');
    std::vector<qulonglong> parts;
    for (const QString& text : texts)
    {
        bool ok = false;
        const qulonglong part = text.toULongLong(&ok);
        if (!ok || text.isEmpty() || !text.at(0).isDigit())
            return std::nullopt;
        parts.push_back(part);
    }
    return parts;
}
} // namespace

// Returns -1, 0 or 1. An unreadable version sorts below any readable one, and two unreadable ones
// compare equal.
int CompareVersions(const QString& left, const QString& right)
{
    const auto a = Parts(left);
    const auto b = Parts(right);
    if (!a || !b)
        return a ? 1 : (b ? -1 : 0);
    // Missing parts count as zero, so "2.1" equals "2.1.0", and "2.1" is below "2.1.3" because 0 <
    // 3 at the third part.
    const size_t count = std::max(a->size(), b->size());
    for (size_t i = 0; i < count; ++i)
    {
        const qulonglong x = i < a->size() ? (*a)[i] : 0;
        const qulonglong y = i < b->size() ? (*b)[i] : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

// An empty stamp means the versions file or its entry is missing, and it is never readable.
bool IsReadable(const QString& version)
{
    // A layout of a later program may hold what this one cannot read.
    return !version.isEmpty() && CompareVersions(version, FirstLayoutVersion) >= 0 &&
           CompareVersions(version, ProgramVersionText()) <= 0;
}

QString Folder()
{
    // Uses the application manager's data path when the manager exists, otherwise the user data
    // home.
    if (g_ApplicationManager)
        return g_ApplicationManager->AppdataPath() + "/Layouts";
    return Folders::UserDataHome() + "/Quarl4Kandros/Layouts";
}

QString NavbarFile()
{
    return Folder() + "/NavbarLayout.ini";
}

QString DockingFile()
{
    return Folder() + "/DockingLayout.ini";
}

QString VersionsFile()
{
    return Folder() + "/LayoutVersions.ini";
}

bool EnsureFolder()
{
    if (Folders::EnsurePrivateFolder(Folder()))
    {
        // Owner-only access; the execute bit is what lets the owner enter the folder.
        QFile::setPermissions(Folder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return true;
    }
    LogLine(ltError, "SaveFormLayout (frmMain)", "Cannot create " + Folder());
    return false;
}

bool WriteFile(const QString& fileName, const QByteArray& content)
{
    QString error;
    if (PrivateFile::Write(fileName, content, &error))
        return true;
    LogLine(ltError, "SaveFormLayout (frmMain)", error);
    return false;
}

bool Load(QTreeWidget& navigation, QMainWindow& docks)
{
    QString navbar, docking, grid;
    // Without the versions file all three stamps stay empty, so nothing is restored and Load
    // returns false.
    if (QFile::exists(VersionsFile()))
    {
        const TIniFile versions(VersionsFile(), false);
        navbar = versions.ReadString("Navbar", "Version");
        docking = versions.ReadString("Docking", "Version");
        grid = versions.ReadString("Grid", "Version");
    }
    if (IsReadable(navbar) && QFile::exists(NavbarFile()))
    {
        const TIniFile file(NavbarFile(), false);
        for (int i = 0; i < navigation.topLevelItemCount(); ++i)
        {
            QTreeWidgetItem* group = navigation.topLevelItem(i);
            // Groups are keyed by their UserRole data; a group missing from the file stays
            // expanded.
            group->setExpanded(file.ReadBool("Groups", group->data(0, Qt::UserRole).toString(), true));
        }
    }
    if (IsReadable(docking) && QFile::exists(DockingFile()))
    {
        const TIniFile file(DockingFile(), false);
        // The binary state is stored as Base64 so it fits an INI value; restoreState's result is
        // not checked.
        docks.restoreState(QByteArray::fromBase64(file.ReadString("Docking", "State").toLatin1()));
    }
    return IsReadable(grid);
}

void Save(const QTreeWidget& navigation, const QMainWindow& docks)
{
    if (!EnsureFolder())
        return;
    // Every part gets the manager's full version as its stamp, falling back to ProgramVersionText.
    const QString version = g_ApplicationManager ? g_ApplicationManager->Full() : ProgramVersionText();
    QByteArray versions;
    for (const char* section : {"Navbar", "Docking", "Grid"})
        versions += QString("[%1]\nVersion=%2\n").arg(section, version).toUtf8();
    // WriteFile logs a failed write, and the remaining files are still written.
    WriteFile(VersionsFile(), versions);
    QByteArray navbar = "[Groups]\n";
    for (int i = 0; i < navigation.topLevelItemCount(); ++i)
    {
        const QTreeWidgetItem* group = navigation.topLevelItem(i);
        // One "key=1" or "key=0" line per group, the form Load reads back with ReadBool.
        navbar += group->data(0, Qt::UserRole).toString().toUtf8() + "=" + (group->isExpanded() ? "1" : "0") + "\n";
    }
    WriteFile(NavbarFile(), navbar);
    WriteFile(DockingFile(), "[Docking]\nState=" + docks.saveState().toBase64() + "\n");
}

void DeleteFiles()
{
    // The versions file is kept, so Load may still report the grid part readable.
    QFile::remove(NavbarFile());
    QFile::remove(DockingFile());
}

void Reset(QWidget* parent)
{
    // Returns quietly without the data module or when the user declines.
    if (!dmMain || !Messages::Confirmed(parent, LangText("ResetLayoutQuestion")))
        return;
    // Nothing is rearranged now: the saving setting and the skin are reset, and the user is told
    // to restart.
    dmMain->SetSetting("SAVE_LAYOUT", false);
    dmMain->SetSetting("SKIN_NAME", QStringLiteral("DevExpressStyle"));
    Messages::Show(parent, mtInformation, LangText("NeedRestartKandros"));
}

} // namespace MainLayout
