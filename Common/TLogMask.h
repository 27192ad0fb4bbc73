#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Masks secret values before a text reaches a log: values of items whose key names a password,
// PIN, permission level, key or session identifier (PERM:AP1=..., <password=...>, APN.PIN=...,
// "Password":"...", "sessionId":"..."); a JSON string is masked whole, escapes included. Module
// passwords and channel keys (GPRS:APN1.PW=..., IPC1:CFG.CRK=...) are masked too, also in the
// "key^value" form of configuration replies (PW^..., CRK^...). The items "<wpa=...>" (a Wi-Fi key)
// and "<cmd=...>" (an SMS command, which acts as a password) are masked up to their ">".
//
// Table replies are positional ("<index><value 0><value 1>..."): while a THiddenColumns lives, the
// values at its positions are masked in every reply row MaskSecrets sees.
namespace TLogMask
{
inline constexpr const char* Mask = "*****";
QString MaskSecrets(const QString& text);

// The values at columns (0: the first value after the module's row index) of every reply row in
// text, in the "<0><a><b>" and the "<0<a<b>" form; empty values stay empty.
QString MaskColumns(const QString& text, const QList<int>& columns);
// The values at columns of one row split into its values.
QStringList MaskValues(QStringList values, const QList<int>& columns);

// The columns of the table being read that MaskSecrets hides, for the life of the object (the
// select job of a table with secret columns holds one). Objects may live at the same time on any
// thread; the columns of all of them are hidden.
class THiddenColumns
{
public:
    explicit THiddenColumns(QList<int> columns);
    ~THiddenColumns();
    THiddenColumns(const THiddenColumns&) = delete;
    THiddenColumns& operator=(const THiddenColumns&) = delete;

private:
    QList<int> m_Columns;
};
} // namespace TLogMask
