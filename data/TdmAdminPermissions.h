#pragma once

#include "data/TDeviceTable.h"
#include "data/TdmBase.h"
#include "platform/TMemData.h"

#include <QString>

class TdmMain;

// The module's protected settings (table "CFGACR"): each row names a group of parameters by a fixed
// identifier (UID) and its list of parameter keys (LIST). The user sees them as eight flags, the one
// row of mdAdminPermissionsInterface: ticking a flag adds its row, clearing it removes the row, and
// every row read or posted ticks its flag. Each identifier always goes with its own list.
class TdmAdminPermissions : public TdmBase, public TDeviceTable
{
public:
    // A flag, the row it stands for and that row's protected keys.
    struct TPermission
    {
        const char* Flag;
        const char* Uid;
        const char* List;
    };
    static const TPermission Permissions[8];

    explicit TdmAdminPermissions(TdmMain& main);
    ~TdmAdminPermissions() override;

    // Both tables empty, then the flag row appended (all flags false) and left unposted.
    void Init() override;
    void Localize() override {}

    // After an archive's rows: the flag row shows exactly the loaded permissions.
    void AfterArchiveLoad() override;
    // A configuration archive's flag row (the current row of archived, whose fields are named after
    // the flags; a flag it lacks is off): the permission rows are replaced by one new row (status 1)
    // per flag that is on, each appended by the flag's change handler as ticking it appends it.
    void LoadFlagRow(const TMemData& archived);

    void ReadAdminPermissions() { Read(); }
    void RefreshAdminPermissions() { Refresh(); }

    TMemData mdAdminPermissions{"mdAdminPermissions"};
    TMemData mdAdminPermissionsInterface{"mdAdminPermissionsInterface"};

    static void RegisterTexts();

private:
    void DeclareTables();
    void OnFlagChange(const TPermission& permission, bool on);
    void mdAdminPermissionsAfterPost(TMemData& table);
    // The row of uid, looked up over every row; false when there is none.
    bool LocateUid(const QString& uid);

    // Keeps the flag handlers and the after-post handler from triggering each other.
    bool m_OnDataChange = false;
};

extern TdmAdminPermissions* dmAdminPermissions;
