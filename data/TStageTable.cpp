/*
 * Maps an operation's status to its stage. Odd statuses name the stages in the order of the two
 * fixed arrays, and even statuses fall between stages. WriteInfos gives each config table's write
 * parameters by the position of its enum value.
 */
#include "data/TStageTable.h"

#include "platform/TLanguageManager.h"

#include <array>

namespace
{
using K = TStageKind;
using T = TConfigTable;
using V = TStageVariant;

// Indexed by (status - 1) / 2.
const std::array<TStage, 11> ReadStages = {{
    {K::ReadProperties, T::Schemes, V::Any},
    {K::ReadTable, T::Schemes, V::Any},
    {K::ReadTable, T::Inputs, V::Any},
    {K::ReadTable, T::ServiceEvents, V::Any},
    {K::ReadTable, T::InEvents, V::Any},
    {K::ReadTable, T::APList, V::WiFi},
    {K::ReadTable, T::VoiceCaptions, V::Modem},
    {K::ReadTable, T::AdminPermissions, V::Any},
    {K::ReadTable, T::UevCfg, V::Any},
    {K::ReadTable, T::GsmOperators, V::Modem},
    {K::FinishRead, T::VisibleAPList, V::Any},
}};

// Example: status 1 is ResetTables, and status 19 gives index (19 - 1) / 2 = 9, WriteProperties,
// the stage LastWriteStatus names. Here InEvents comes before ServiceEvents, the reverse of the
// read order.
const std::array<TStage, 10> WriteStages = {{
    {K::ResetTables, T::Schemes, V::Any},
    {K::WriteTable, T::Schemes, V::Any},
    {K::WriteTable, T::Inputs, V::Any},
    {K::WriteTable, T::InEvents, V::Any},
    {K::WriteTable, T::ServiceEvents, V::Any},
    {K::WriteTable, T::APList, V::WiFi},
    {K::WriteTable, T::VoiceCaptions, V::Modem},
    {K::WriteTable, T::AdminPermissions, V::Any},
    {K::WriteTable, T::UevCfg, V::Any},
    {K::WriteProperties, T::Schemes, V::Any},
}};

// There is one entry per TConfigTable, in enum order. The last two, GsmOperators and
// VisibleAPList, are left empty because those tables are only read.
const std::array<TTableWriteInfo, ConfigTableCount> WriteInfos = {{
    {"EVSCH", "NAME", "AddAndModShemas"},
    {"INCF", "ID", "WriteInputs"},
    {"INEV", "UID", "WriteInEvents"},
    {"SRVEV", "UID", "WriteServiceEvents"},
    {"APLIST", "SSID.BACKUP", "WriteAPList"},
    {"VFLIST", "NAME", "WriteVoiceCaptions"},
    {"CFGACR", "UID", "WriteAdminPermissions"},
    {"UEVCFG", "UID", "WriteUevCfg"},
    {},
    {},
}};

template <size_t N> TStage At(const std::array<TStage, N>& stages, int status)
{
    // Example: status 21 gives index 10, the FinishRead stage; status 23 gives 11, past the 11
    // read stages, so it returns a default stage of kind None.
    if (status < 1 || status % 2 == 0 || (status - 1) / 2 >= int(N))
        return {};
    return stages[size_t((status - 1) / 2)];
}
} // namespace

TStage StageTable::Find(int type, int status)
{
    if (type == 0)
        return At(ReadStages, status);
    if (type == 1)
        return At(WriteStages, status);
    // Any type other than 0 or 1, such as an idle operation, has no stages.
    return {};
}

const TTableWriteInfo& StageTable::WriteInfo(TConfigTable table)
{
    // The array is indexed by the enum's value, so its entries must stay in the enum's order.
    return WriteInfos[size_t(table)];
}

void StageTable::RegisterTexts()
{
    // These constants are the ProgressConst entries of WriteInfos, plus the text for the
    // ResetTables stage.
    TLanguageManager::Instance().RegisterConstants({
        {"AddAndModShemas", "Az értesítési sablonok módosítása folyamatban van, kérem várjon!"},
        {"WriteInputs", "A bemenetek módosítása folyamatban van, kérem várjon!"},
        {"WriteInEvents", "A bemeneti események módosítása folyamatban van, kérem várjon!"},
        {"WriteServiceEvents", "A szerviz események módosítása folyamatban van, kérem várjon!"},
        {"WriteAPList", "Az AP lista írása folyamatban van, kérem várjon!"},
        {"WriteVoiceCaptions", "A hang azonosítók írása folyamatban van, kérem várjon!"},
        {"WriteAdminPermissions", "Adminisztrátor jogosultságok írása folyamatban van, kérem várjon!"},
        {"WriteUevCfg", "Az SMS parancsok írása folyamatban van, kérem várjon!"},
        {"ResetTables", "A modulban tárolt adatok törlése folyamatban van, kérem várjon!"},
    });
}
