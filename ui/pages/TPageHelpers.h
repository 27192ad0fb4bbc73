#pragma once

#include <QString>

// What several pages read from the data modules.
namespace PageHelpers
{
// A parameter of the module's properties row; empty while no row has been read.
QString ModuleProperty(const QString& name);
// The protection flag of dmAdminPermissions; without the flags nothing is protected.
bool SettingProtected(const QString& flag);
} // namespace PageHelpers
