// The protected settings of the module and the eight flags that stand for them.
#include "data/TdmAdminPermissions.h"

#include "data/TGuard.h"
#include "data/TdmMain.h"

#include "platform/TDBHelper.h"
#include "platform/TLanguageManager.h"

TdmAdminPermissions* dmAdminPermissions = nullptr;

// The SIM PIN flag protects the PIN, the APN flag the access point's name, user and password.
const TdmAdminPermissions::TPermission TdmAdminPermissions::Permissions[8] = {
    {"PIN1", "b1b8a87e", ",GPRS:APN1.PIN,"},  {"APN1", "8824bdbb", ",GPRS:APN1.APN,GPRS:APN1.UN,GPRS:APN1.PW,"},
    {"ICCL", "e3c46262", ",GPRS:APN1.ICCL,"}, {"UC", "ce18e4a4", ",IPC:CFG.UC,"},
    {"SIAID", "7f816ba0", ",IPC:CFG.SIAID,"}, {"SID", "f47c769c", ",IPC:CFG.SID,"},
    {"DID", "7e41cca9", ",IPC:CFG.DID,"},     {"IPC", "144cad34", ",IPC1:CFG,IPC2:CFG,IPC3:CFG,IPC4:CFG,"},
};

void TdmAdminPermissions::RegisterTexts()
{
    TLanguageManager::Instance().RegisterConstants({
        {"SelectAdminPermissions", "Az adminisztrátor jogosultságok olvasása folyamatban van, kérem várjon!"},
    });
}

// The binding gives the table, the module's table name "CFGACR", the wait text registered just
// above and the reply fields UID and LIST. Texts come before the tables and the tables before
// Init, because Init opens the tables with the fields DeclareTables added. The module is handed to
// main last, so main only sees a ready module.
TdmAdminPermissions::TdmAdminPermissions(TdmMain& main)
    : TdmBase("dmAdminPermissions"), TDeviceTable(main, mdAdminPermissions,
                                                  {TConfigTable::AdminPermissions,
                                                   "CFGACR",
                                                   "SelectAdminPermissions",
                                                   {"UID", "LIST"},
                                                   2,
                                                   blFail,
                                                   "RefreshAdminPermissions (dmAdminPermissions)"})
{
    RegisterTexts();
    DeclareTables();
    RegisterStages();
    Init();
    main.AddDeviceTableModule(this);
}

// Undoes the constructor's registration with main and clears this table's stage with an empty one.
TdmAdminPermissions::~TdmAdminPermissions()
{
    Main().RemoveDeviceTableModule(this);
    Main().RegisterTableStage(TConfigTable::AdminPermissions, {});
}

void TdmAdminPermissions::DeclareTables()
{
    mdAdminPermissions.AddField("STATUS", TFieldType::Integer);
    mdAdminPermissions.AddField("UID", TFieldType::String, 12, 1);
    mdAdminPermissions.AddField("LIST", TFieldType::String, 300, 1);
    // New rows take their defaults from the helper. Every post of a permission row then ticks the
    // flag of its UID (see mdAdminPermissionsAfterPost).
    mdAdminPermissions.OnNewRecord = [](TMemData& t) { TDBHelper::InitFieldsOnNewRecord(t); };
    mdAdminPermissions.AfterPost = [this](TMemData& t) { mdAdminPermissionsAfterPost(t); };

    // The handler keeps a reference into the static Permissions array, so it stays valid for as
    // long as the handler lives.
    for (const TPermission& permission : Permissions)
    {
        TMemField& flag = mdAdminPermissionsInterface.AddField(permission.Flag, TFieldType::Boolean);
        flag.OnChange = [this, &permission](TMemField& field) { OnFlagChange(permission, field.AsBoolean()); };
    }
    mdAdminPermissionsInterface.OnNewRecord = [](TMemData& t) { TDBHelper::InitFieldsOnNewRecord(t); };
}

void TdmAdminPermissions::Init()
{
    // The guard keeps OnFlagChange and the after-post handler idle while the tables are reset and
    // the flag row is appended.
    TGuard guard(m_OnDataChange);
    TViewsOff off(mdAdminPermissions);
    TViewsOff interfaceOff(mdAdminPermissionsInterface);
    mdAdminPermissions.Close();
    mdAdminPermissions.Open();
    mdAdminPermissionsInterface.Close();
    mdAdminPermissionsInterface.Open();
    // The flag row stays unposted, so a later SetAsBoolean changes it in place.
    mdAdminPermissionsInterface.Append();
}

void TdmAdminPermissions::AfterArchiveLoad()
{
    // This guard spans the whole method. Ticking flags in the loop therefore adds no permission
    // rows, because OnFlagChange returns at once.
    TGuard guard(m_OnDataChange);
    TMemData& flags = mdAdminPermissionsInterface;
    TViewsOff off(flags);
    flags.Close();
    flags.Open();
    flags.Append();
    TMemData& table = mdAdminPermissions;
    if (!table.Active())
        return;
    table.CheckBrowseMode();
    for (table.First(); !table.Eof(); table.Next())
    {
        // A row marked deleted leaves its flag off. Example: a row with UID "b1b8a87e" and STATUS
        // 3 leaves PIN1 false.
        if (table.FieldByName("STATUS").AsInteger() == ssDeleted)
            continue;
        const QString uid = table.FieldByName("UID").AsString();
        for (const TPermission& permission : Permissions)
            if (uid == QLatin1String(permission.Uid))
                flags.FieldByName(permission.Flag).SetAsBoolean(true);
    }
    // The walk leaves the cursor past the last row, so it is put back on the first.
    table.First();
}

void TdmAdminPermissions::LoadFlagRow(const TMemData& archived)
{
    // The flags that are on are noted before the tables are reset. A flag the archive lacks, or an
    // empty archive, counts as off.
    std::vector<const TPermission*> on;
    for (const TPermission& permission : Permissions)
        if (const TMemField* flag = archived.FindField(permission.Flag);
            flag && !archived.IsEmpty() && flag->AsBoolean())
            on.push_back(&permission);
    TViewsOff off(mdAdminPermissions);
    TViewsOff flagsOff(mdAdminPermissionsInterface);
    {
        TGuard guard(m_OnDataChange);
        mdAdminPermissions.Close();
        mdAdminPermissions.Open();
        mdAdminPermissionsInterface.Close();
        mdAdminPermissionsInterface.Open();
        mdAdminPermissionsInterface.Append();
    }
    for (const TPermission* permission : on)
        mdAdminPermissionsInterface.FieldByName(permission->Flag).SetAsBoolean(true);
    mdAdminPermissions.First();
}

bool TdmAdminPermissions::LocateUid(const QString& uid)
{
    // A closed table gives false without trying Locate.
    return mdAdminPermissions.Active() && mdAdminPermissions.Locate("UID", uid);
}

void TdmAdminPermissions::OnFlagChange(const TPermission& permission, bool on)
{
    // The Post calls below fire the after-post handler, which would set the flag again. The guard
    // stops that round trip.
    if (m_OnDataChange)
        return;
    TGuard guard(m_OnDataChange);
    TMemData& table = mdAdminPermissions;
    // A flag ticked before any read still gets its row.
    if (!table.Active())
        table.Open();
    table.CheckBrowseMode();
    if (on)
    {
        if (LocateUid(permission.Uid))
        {
            // A row the user cleared and ticks again before writing is the module's row as it was;
            // a second row with the same identifier could not be written.
            if (table.FieldByName("STATUS").AsInteger() == ssDeleted)
            {
                table.Edit();
                table.FieldByName("STATUS").SetAsInteger(ssNone);
                table.Post();
            }
            return;
        }
        // UID and LIST come from the same Permissions entry, so a row's identifier always goes
        // with its own list.
        table.Append();
        table.FieldByName("STATUS").SetAsInteger(ssNew);
        table.FieldByName("UID").SetAsString(permission.Uid);
        table.FieldByName("LIST").SetAsString(permission.List);
        table.Post();
        return;
    }
    if (!LocateUid(permission.Uid))
        return;
    // A row the module never had (STATUS 1) is simply dropped. A row the module holds is marked 3,
    // so the table writer sends a "DEL" line for it.
    if (table.FieldByName("STATUS").AsInteger() == ssNew)
    {
        table.Delete();
        return;
    }
    table.Edit();
    table.FieldByName("STATUS").SetAsInteger(ssDeleted);
    table.Post();
}

// A posted row whose UID matches one of the eight entries ticks that flag; any other UID ticks
// nothing. Rows posted by OnFlagChange do not get here, because its guard is set.
void TdmAdminPermissions::mdAdminPermissionsAfterPost(TMemData& table)
{
    if (m_OnDataChange)
        return;
    TGuard guard(m_OnDataChange);
    const QString uid = table.FieldByName("UID").AsString();
    for (const TPermission& permission : Permissions)
    {
        if (uid != QLatin1String(permission.Uid))
            continue;
        TMemData& flags = mdAdminPermissionsInterface;
        if (!flags.Active())
            return;
        // The flag row is appended if it is missing, or opened for editing, and left unposted.
        if (!flags.Editing())
        {
            if (flags.IsEmpty())
                flags.Append();
            else
                flags.Edit();
        }
        flags.FieldByName(permission.Flag).SetAsBoolean(true);
        return;
    }
}
