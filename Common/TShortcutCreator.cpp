#include "Common/TShortcutCreator.h"

#include "Common/TLogger.h"
#include "platform/Folders.h"
#include "platform/TAtomicFile.h"

#include <QFile>
#include <QFileInfo>

namespace
{
const char* const Sender = "CreateDesktopShortcut (ShortcutCreator)";
// Leaves room for ".desktop" within the usual 255-byte limit of a file name.
constexpr qsizetype MaxNameBytes = 200;

QString WithoutControls(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text)
        if (c.category() != QChar::Other_Control)
            result += c;
    return result;
}

// A string value of the Desktop Entry format: the backslash is the only character left that
// needs an escape once control characters are gone.
QString EntryValue(const QString& text)
{
    return WithoutControls(text).replace('\\', "\\\\");
}
} // namespace

QString TShortcutCreator::SafeFileName(const QString& name)
{
    QString result = WithoutControls(name);
    result.replace('/', '_').replace('\\', '_');
    result = result.trimmed();
    // No hidden files, and never "." or "..".
    while (result.startsWith('.'))
        result.remove(0, 1);
    result = result.trimmed();
    while (result.toUtf8().size() > MaxNameBytes)
        result.chop(1);
    if (!result.isEmpty() && result.back().isHighSurrogate())
        result.chop(1);
    return result;
}

QString TShortcutCreator::QuoteExecArgument(const QString& argument)
{
    // Inside double quotes the characters ", `, $ and \ take a backslash; a literal % is written %%.
    QString quoted;
    for (const QChar c : WithoutControls(argument))
    {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    quoted.replace('%', "%%");
    // The Exec value is itself a string value, whose backslashes are escaped once more.
    return '"' + quoted.replace('\\', "\\\\") + '"';
}

bool TShortcutCreator::CreateDesktopShortcut(const QString& name, const QString& program, const QString& params,
                                             const QString& workDirectory, const QString& description,
                                             const QString& iconFile, TShortcutError& error)
{
    error = {};
    auto fail = [&](TShortcutError::TKind kind, const QString& reason) {
        LogLine(ltError, Sender, reason);
        error = {kind, reason};
        return false;
    };

    const QString desktop = Folders::DesktopDir();
    if (desktop.isEmpty() || !QFileInfo(desktop).isDir())
        return fail(TShortcutError::NoDesktopFolder, "There is no desktop folder (" + desktop + ")");
    const QString fileBase = SafeFileName(name);
    if (fileBase.isEmpty())
        return fail(TShortcutError::NoFileName, "The shortcut name '" + WithoutControls(name) + "' gives no file name");
    if (WithoutControls(program).isEmpty())
        return fail(TShortcutError::NoProgram, "The shortcut has no program");

    QString exec = QuoteExecArgument(program);
    if (!params.isEmpty())
        exec += ' ' + QuoteExecArgument(params);

    QStringList lines = {
        "[Desktop Entry]", "Type=Application",
        "Version=1.0",     "Name=" + EntryValue(name.trimmed().isEmpty() ? fileBase : name),
        "Exec=" + exec,    "Terminal=false",
    };
    if (!WithoutControls(description).isEmpty())
        lines.append("Comment=" + EntryValue(description));
    if (!WithoutControls(workDirectory).isEmpty())
        lines.append("Path=" + EntryValue(workDirectory));
    if (!WithoutControls(iconFile).isEmpty())
        lines.append("Icon=" + EntryValue(iconFile));

    const QString fileName = desktop + "/" + fileBase + ".desktop";
    // What is there, a link included, is replaced instead of written through. The arguments may
    // carry a password: the launcher is the owner's alone, and executable so the desktop starts it.
    TAtomicFile file(fileName, {}, TAtomicFile::TAccess::OwnerProgram);
    if (!file.Write((lines.join('\n') + '\n').toUtf8()) || !file.Commit(TAtomicFile::TMode::Replace))
        return fail(TShortcutError::NotWritten, file.ErrorText());
    return true;
}
