/*
 * Two lookups in the data modules; each gives an empty string or false when its module, row or
 * field is missing.
 */
#include "ui/pages/TPageHelpers.h"

#include "data/TdmAdminPermissions.h"
#include "data/TdmMain.h"

namespace PageHelpers
{
QString ModuleProperty(const QString& name)
{
    if (!dmMain)
        return {};
    const TMemData& properties = dmMain->mdModuleProperties;
    const TMemField* field = properties.FindField(name);
    // An empty string when the field does not exist or no row has been read.
    return field && !properties.IsEmpty() ? field->AsString() : QString();
}

bool SettingProtected(const QString& flag)
{
    const TMemData* flags = dmAdminPermissions ? &dmAdminPermissions->mdAdminPermissionsInterface : nullptr;
    // A flag counts as set only when the table is active, has a row, and the field holds true.
    const TMemField* field = flags && flags->Active() && !flags->IsEmpty() ? flags->FindField(flag) : nullptr;
    return field && field->AsBoolean();
}
} // namespace PageHelpers
