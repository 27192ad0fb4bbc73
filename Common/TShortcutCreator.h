#pragma once

#include <QString>

// Why a launcher was not written: the kind, which the window turns into the user's text, and the
// detail (English, with the system's own words) that is logged.
struct TShortcutError
{
    enum TKind
    {
        None,
        NoDesktopFolder,
        NoFileName, // the name gives no file name
        NoProgram,
        NotWritten,
    };
    TKind Kind = None;
    QString Text;
};

// Writes a desktop launcher (a freedesktop ".desktop" file) into the user's desktop folder.
class TShortcutCreator
{
public:
    // Writes "<name>.desktop" into the desktop folder, replacing a launcher of the same name. The
    // launcher starts program with params as its one argument (none when params is empty) in
    // workDirectory. name is reduced to one file-name component; control characters are dropped
    // from every value. False with error set (and its detail logged) when there is no desktop
    // folder, the name is empty after reduction, or the file cannot be written.
    [[nodiscard]] static bool CreateDesktopShortcut(const QString& name, const QString& program, const QString& params,
                                                    const QString& workDirectory, const QString& description,
                                                    const QString& iconFile, TShortcutError& error);

    // The launcher's file name for name, without folder and extension; empty when nothing is left.
    static QString SafeFileName(const QString& name);
    // One argument of the launcher's Exec key, quoted and escaped as the Desktop Entry format wants.
    static QString QuoteExecArgument(const QString& argument);
};
