/*
 * Builds the admin permissions page from three groups of protection check boxes, each bound to a
 * field named "dbcbProtect" plus a suffix. ApplyRules then hides or disables these groups
 * according to the page rules.
 */
#include "ui/pages/TAdminPermissionsPage.h"

#include "ui/widgets/TFieldBinding.h"

#include <QGroupBox>

TAdminPermissionsPage::TAdminPermissionsPage(TPageContext& context, QWidget* parent)
    : TMainPage(TPageId::AdminPermissions, context, parent)
{
    QWidget* lc = LayoutControl();
    lgAdminPermissionsSim = AddGroup(lc, "lgAdminPermissionsSim");
    lgAdminPermissionsIdentifiers = AddGroup(lc, "lgAdminPermissionsIdentifiers");
    lgAdminPermissionsTransmissions = AddGroup(lc, "lgAdminPermissionsTransmissions");
    // Each pair places one check box in a group. The bound field is "dbcbProtect" followed by the
    // suffix; for example "dbcbProtectPIN1" goes in the SIM group.
    const std::pair<QGroupBox*, const char*> flags[] = {
        {lgAdminPermissionsSim, "PIN1"},          {lgAdminPermissionsSim, "APN1"},
        {lgAdminPermissionsSim, "ICCL"},          {lgAdminPermissionsIdentifiers, "UC"},
        {lgAdminPermissionsIdentifiers, "SIAID"}, {lgAdminPermissionsIdentifiers, "SID"},
        {lgAdminPermissionsIdentifiers, "DID"},   {lgAdminPermissionsTransmissions, "IPC"},
    };
    // The loop is bounded by dbcbProtect's size, so flags must hold at least that many entries;
    // eight are listed here.
    for (std::size_t n = 0; n < dbcbProtect.size(); ++n)
        dbcbProtect[n] = AddField<TValueCheckBox>(flags[n].first, QStringLiteral("dbcbProtect") + flags[n].second);
}

void TAdminPermissionsPage::ApplyRules(const TPageRules& rules)
{
    // The SIM group is hidden on a WiFi model, whatever the user's rights.
    lgAdminPermissionsSim->setVisible(!rules.Wifi);
    // Only a super admin can change the three groups; anyone else sees them disabled.
    for (QGroupBox* group : {lgAdminPermissionsSim, lgAdminPermissionsIdentifiers, lgAdminPermissionsTransmissions})
        group->setEnabled(rules.SuperAdmin);
}
