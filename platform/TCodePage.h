#pragma once

#include <QByteArray>
#include <QString>

// The one converter between Unicode text and the system's 8-bit "ANSI" code page. The code page
// is a setting (default windows-1250); characters the code page lacks become "?", as the
// platform's own conversion does.
namespace TCodePage
{
inline constexpr const char* DefaultCodePage = "windows-1250";

// Selects the code page by its iconv name; false (and the old one kept) when it is unknown.
[[nodiscard]] bool SetCodePage(const QString& name);
QString CodePage();

QByteArray ToAnsi(const QString& text);
QString FromAnsi(const QByteArray& bytes);
} // namespace TCodePage
