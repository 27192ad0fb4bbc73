#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

// The identifier form of YUX relay modules in the registry, one rule for both programs: the
// registry's upgrade, the import, the migration and the connect all go through it.
//
// A module behind a YUX relay server is stored with six characters, the server's 3-character group
// code followed by the module's 3-character relay identifier: the form the connection needs. Older
// files may still hold the bare 3-character identifier; it means the same module as its six-character
// form with the server's group code.
namespace YuxIdentifier
{
// The group code that prefixes the identifiers of a server's modules: for a relay receiver
// (45B0413608) of the YUX protocol, the code of its relay password (the code of an empty password is
// "000"); none for any other server, or when the password gives no code.
std::optional<QString> ServerGroupCode(const QString& serverType, const QVariant& protocol, const QString& password);

// The form the registry stores: a 3-character identifier with the group code in front; any other
// identifier, or any identifier without a group code, as it is.
QString StoredForm(const QString& identifier, const std::optional<QString>& groupCode);

// Every form under which the registry may hold the module: the stored form first, then the bare
// 3-character one when the stored form begins with the group code. Empty for an empty identifier.
QStringList Forms(const QString& identifier, const std::optional<QString>& groupCode);
} // namespace YuxIdentifier
