#include "data/archive/TConfigArchive.h"

#include "data/TDeviceTable.h"
#include "data/TUiLink.h"
#include "data/TdmAdminPermissions.h"
#include "data/TdmMain.h"

#include "Common/ProgramVersion.h"
#include "Common/TApplicationManager.h"
#include "Common/TLogger.h"
#include "Common/TSecrets.h"
#include "connection/ModuleCommand.h"
#include "connection/TConnectionManager.h"
#include "data/ModuleProperties.h"
#include "platform/TDBHelper.h"
#include "platform/TLanguageManager.h"
#include "platform/TZipArchive.h"

#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <stdexcept>

namespace
{
const QString ArchiveSaveSender = QStringLiteral("SaveCfgToFile (dmMain)");
const QString ArchiveLoadSender = QStringLiteral("LoadCfgFromFile (dmMain)");
const QString MacField = QStringLiteral("DEV:UCFG.MAC");

// One table entry of an archive; no table: the module properties.
struct TArchiveEntry
{
    const char* Name;
    std::optional<TConfigTable> Table;
};

// The entries in the order they are written.
const std::array<TArchiveEntry, 9> Entries = {{
    {"properties.mds", std::nullopt},
    {"shemas.mds", TConfigTable::Schemes},
    {"inevents.mds", TConfigTable::InEvents},
    {"uevcfg.mds", TConfigTable::UevCfg},
    {"serviceevents.mds", TConfigTable::ServiceEvents},
    {"inputs.mds", TConfigTable::Inputs},
    {"aps.mds", TConfigTable::APList},
    {"voicecaptions.mds", TConfigTable::VoiceCaptions},
    // The flag row of the admin permissions, not their rows.
    {"admin_permissions.mds", TConfigTable::AdminPermissions},
}};
// The order they are loaded in (indices of Entries): the inputs before the service events.
constexpr std::array<int, 9> LoadOrder = {0, 1, 2, 3, 5, 4, 6, 7, 8};
constexpr int InputsEntry = 5;

// The clear-text companions of encrypted fields: never written to an archive, never taken from one;
// the rules derive them again from the encrypted field.
const QStringList ClearTextCompanions = {
    "APPID1:CFG.PW.DISPLAY", "APPID2:CFG.PW.DISPLAY", "APPID3:CFG.PW.DISPLAY",
    "APPID4:CFG.PW.DISPLAY", "GPRS:APN1.PIN.DISPLAY", "WPA.DISPLAY",
};
// Fields of the property row that keep the connected module's value or their new-row default.
const QStringList KeptProperties = {MacField, "MDM1:CFG.NWS"};

// An archive that cannot be loaded: the text for the log, and the reason for the user in the active
// language (none: the warning alone).
struct TArchiveError : std::runtime_error
{
    TArchiveError(const QString& text, QString message = {})
        : std::runtime_error(text.toStdString()), Message(std::move(message))
    {
    }
    QString Message;
};

TMemData* EntryTable(TdmMain& dm, const TArchiveEntry& entry)
{
    if (!entry.Table)
        return &dm.mdModuleProperties;
    if (*entry.Table == TConfigTable::AdminPermissions)
    {
        TdmAdminPermissions* permissions = dm.AdminPermissions();
        return permissions ? &permissions->mdAdminPermissionsInterface : nullptr;
    }
    if (TMemData* table = dm.RegisteredMemdata(*entry.Table))
        return table;
    // The voice slots live in the main data module whether or not their data module exists.
    if (*entry.Table == TConfigTable::VoiceCaptions && dm.mdVoiceCaptions.Active())
        return &dm.mdVoiceCaptions;
    return nullptr;
}

// Hides the clear-text companions of a table while it is written.
class TCompanionsHidden
{
public:
    explicit TCompanionsHidden(TMemData& table)
    {
        for (const QString& name : ClearTextCompanions)
            if (TMemField* field = table.FindField(name); field && field->Visible())
            {
                field->SetVisible(false);
                m_Hidden.push_back(field);
            }
    }
    ~TCompanionsHidden()
    {
        for (TMemField* field : m_Hidden)
            field->SetVisible(true);
    }
    TCompanionsHidden(const TCompanionsHidden&) = delete;
    TCompanionsHidden& operator=(const TCompanionsHidden&) = delete;

private:
    std::vector<TMemField*> m_Hidden;
};

QByteArray TableText(TMemData& table)
{
    TControlsDisabled off(table);
    TCompanionsHidden hidden(table);
    return TDBHelper::SaveMemdataToBytes(table);
}

// Lets values be assigned without the fields' change rules.
class TChangeRulesOff
{
public:
    explicit TChangeRulesOff(TMemData& table)
    {
        for (int i = 0; i < table.FieldCount(); ++i)
        {
            TMemField& field = table.Field(i);
            m_Saved.emplace_back(&field, std::move(field.OnChange));
            field.OnChange = nullptr;
        }
    }
    ~TChangeRulesOff()
    {
        for (auto& [field, handler] : m_Saved)
            field->OnChange = std::move(handler);
    }
    TChangeRulesOff(const TChangeRulesOff&) = delete;
    TChangeRulesOff& operator=(const TChangeRulesOff&) = delete;

private:
    std::vector<std::pair<TMemField*, std::function<void(TMemField&)>>> m_Saved;
};

unsigned ProgramMajor()
{
    if (g_ApplicationManager)
        return g_ApplicationManager->Major();
    return ProgramVersionText().section(QLatin1Char('.'), 0, 0).toUInt();
}

// One table entry read from the archive and checked: its rows in a table of the same fields
// without handlers, and the fields the text carries.
struct TStagedTable
{
    const TArchiveEntry* Entry = nullptr;
    TMemData* Table = nullptr;
    std::unique_ptr<TMemData> Rows;
    std::vector<int> Fields;
    // Every table the load of the entry changes: Table, and what its data module derives from it.
    std::vector<TMemData*> Changed;
    // When set, takes the rows in place of the plain replacement of Table's rows.
    std::function<void(const TMemData&)> Load;
};

QString Exceptions(const TArchiveEntry& entry)
{
    QStringList names = ClearTextCompanions;
    if (!entry.Table)
        names += KeptProperties;
    return names.join(QLatin1Char(','));
}

// The names of the header line of an ".mds" text (already known to be UTF-8).
QStringList HeaderNames(QByteArray data)
{
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder(data.left(data.indexOf('\n')));
    if (text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    return text.split(QLatin1Char('\t'));
}

// The table's fields, empty and without handlers.
std::unique_ptr<TMemData> EmptyCopy(TMemData& table)
{
    auto copy = std::make_unique<TMemData>(table.Name());
    for (int i = 0; i < table.FieldCount(); ++i)
    {
        const TMemField& field = table.Field(i);
        TMemField& added = field.Calculated()
                               ? copy->AddCalculatedField(field.FieldName(), field.DataType(), field.Size())
                               : copy->AddField(field.FieldName(), field.DataType(), field.Size(), field.Tag());
        added.SetVisible(field.Visible());
    }
    copy->Open();
    return copy;
}

QString CommandText(const TMemField& field)
{
    if (field.DataType() == TFieldType::Boolean)
        return field.AsBoolean() ? QStringLiteral("1") : QStringLiteral("0");
    return field.AsString();
}

// Reads one entry into a table of the same fields and checks every value the next write would send.
// entryTable is the table the program writes the entry from.
TStagedTable Stage(TdmMain& dm, const TArchiveEntry& entry, TMemData& entryTable, const QByteArray& data)
{
    TStagedTable staged;
    staged.Entry = &entry;
    // The admin permissions are stored as their flag row; archives written before hold the permission
    // rows themselves (STATUS, UID, LIST), which load into the rows as they were saved.
    TdmAdminPermissions* permissions = entry.Table == TConfigTable::AdminPermissions ? dm.AdminPermissions() : nullptr;
    const bool flagRow = permissions && !HeaderNames(data).contains(QStringLiteral("UID"));
    TMemData& table = permissions && !flagRow ? permissions->mdAdminPermissions : entryTable;
    staged.Table = &table;
    staged.Changed = {&table};
    if (permissions)
        staged.Changed = {&permissions->mdAdminPermissions, &permissions->mdAdminPermissionsInterface};
    if (flagRow)
        staged.Load = [permissions](const TMemData& rows) { permissions->LoadFlagRow(rows); };
    staged.Rows = EmptyCopy(table);
    const QString exceptions = Exceptions(entry);
    QString error;
    if (!TDBHelper::CheckMemdataText(staged.Rows->Name(), data, staged.Rows->FieldCount(), dm.InputLimits(), &error))
        throw TArchiveError(QString(entry.Name) + ": " + error,
                            FormatText(LangText("LoadCfgEntryTooLarge"), {QString(entry.Name)}));
    if (!TDBHelper::LoadMemdataFromBytes(*staged.Rows, data, exceptions, &error, dm.InputLimits()))
        throw TArchiveError(QString(entry.Name) + ": " + error,
                            FormatText(LangText("LoadCfgEntryUnreadable"), {QString(entry.Name)}));
    // The parameters and the permission flags are one row: without it every value would fall back to
    // its default and be written so; a second row belongs to no module.
    if ((&table == &dm.mdModuleProperties || flagRow) && staged.Rows->RecordCount() != 1)
    {
        const QString rows = QString::number(staged.Rows->RecordCount());
        throw TArchiveError(QString(entry.Name) + ": " + rows + " rows instead of one",
                            FormatText(LangText("LoadCfgRowCount"), {QString(entry.Name), rows}));
    }
    const QStringList skipped = exceptions.split(QLatin1Char(','));
    for (const QString& name : HeaderNames(data))
        if (const TMemField* field = table.FindField(name); field && !field->Calculated() && !skipped.contains(name))
            if (std::find(staged.Fields.begin(), staged.Fields.end(), field->Index()) == staged.Fields.end())
                staged.Fields.push_back(field->Index());

    // A line break in a value would become a module command of its own at the next write.
    const bool properties = &table == &dm.mdModuleProperties;
    const auto kind = properties ? ModuleCommand::TValueKind::Text : ModuleCommand::TValueKind::TableValue;
    TMemData& rows = *staged.Rows;
    for (rows.First(); !rows.Eof(); rows.Next())
        for (const int i : staged.Fields)
        {
            const TMemField& field = rows.Field(i);
            const bool exchanged = properties ? field.Tag() == ModuleProperties::TagParameter : field.Tag() >= 1;
            QString reason;
            if (exchanged && !ModuleCommand::CheckCommandValue(CommandText(field), kind, reason))
                throw TArchiveError(
                    QString("%1 (%2), field %3: %4").arg(entry.Name, table.Name(), field.FieldName(), reason),
                    FormatText(LangText("LoadCfgValueRefused"), {table.Name(), field.FieldName()}));
        }
    return staged;
}

// The staged rows into their table: each row through the table's handlers, so that derived fields
// are made again, then every loaded field set back to the value the archive holds (a pair rule may
// have run it back from its shown companion).
void Apply(TStagedTable& staged)
{
    TMemData& rows = *staged.Rows;
    if (staged.Load)
    {
        rows.First();
        staged.Load(rows);
        return;
    }
    TMemData& table = *staged.Table;
    TControlsDisabled off(table);
    table.Close();
    table.Open();
    table.ReserveRows(rows.RecordCount());
    for (rows.First(); !rows.Eof(); rows.Next())
    {
        table.Append();
        for (const int i : staged.Fields)
            table.Field(i).SetValue(rows.Field(i).Value());
        {
            TChangeRulesOff rulesOff(table);
            for (const int i : staged.Fields)
                if (table.Field(i).Value() != rows.Field(i).Value())
                    table.Field(i).SetValue(rows.Field(i).Value());
        }
        table.Post();
    }
    table.First();
}

// The tables' rows as they were, to be put back should a load fail half-way.
class TTableSnapshots
{
public:
    void Take(TMemData& table)
    {
        table.CheckBrowseMode();
        m_Tables.emplace_back(&table, table.Active() ? table.SaveToBinary() : QByteArray());
    }
    void Restore()
    {
        for (auto& [table, data] : m_Tables)
        {
            if (table->Active())
                table->Cancel();
            QString error;
            if (data.isNull())
                table->Close();
            else if (!table->LoadFromBinary(data, &error))
                LogLine(ltError, ArchiveLoadSender, table->Name() + ": " + error);
        }
    }

private:
    std::vector<std::pair<TMemData*, QByteArray>> m_Tables;
};

// The next write adds every loaded row (IMPORT): a table it would refuse, such as two rows of one key,
// which the module would take for one, refuses the archive.
void CheckWritable(TdmMain& dm, TMemData& table)
{
    for (int i = 0; i < ConfigTableCount; ++i)
    {
        const TTableWriteInfo& info = StageTable::WriteInfo(TConfigTable(i));
        if (dm.RegisteredMemdata(TConfigTable(i)) != &table || !info.ModuleTable)
            continue;
        const TTableChanges changes = TableWriter::Build(table, info.KeyField, wmAll, true);
        if (!changes.Refused)
            return;
        // The value may be a secret: only the table, the row's key and the field are named.
        const QString row = TableWriter::RefusedRowText(changes);
        throw TArchiveError(QString("%1 (%2), row %3, field %4: %5")
                                .arg(info.ModuleTable, table.Name(), row, changes.RefusedField, changes.Reason),
                            changes.KeyRefused
                                ? FormatText(LangText("LoadCfgKeyRefused"), {table.Name(), row, changes.RefusedField})
                                : FormatText(LangText("LoadCfgValueRefused"), {table.Name(), changes.RefusedField}));
    }
}
} // namespace

void TConfigArchive::RegisterTexts()
{
    TLanguageManager::Instance().RegisterConstants({
        {"LoadCfgFileError", "Az adatok importálása sikertelen!"},
        {"LoadCfgNoConfiguration", "Az archívum nem tartalmaz beállításokat."},
        {"LoadCfgEntryUnreadable", "A(z) %s bejegyzés hibás, nem tölthető be."},
        {"LoadCfgEntryTooLarge", "A(z) %s bejegyzés több adatot tartalmaz, mint amennyit a program betölthet."},
        {"LoadCfgValueRefused", "A(z) %s tábla %s mezőjének értéke tiltott karaktert (sortörést) tartalmaz."},
        {"LoadCfgRowCount", "A(z) %s bejegyzés %s sort tartalmaz egy helyett."},
        {"LoadCfgKeyRefused", "A(z) %s tábla %s sorának %s kulcsát több sor is viseli, így a modul nem tudná őket "
                              "megkülönböztetni."},
    });
    TZipArchive::RegisterTexts();
}

bool TConfigArchive::SaveCfgToFile(const QString& fileName)
{
    QString error;
    try
    {
        if (!g_ApplicationManager)
            throw std::runtime_error("The program's identity is not known");
        QList<TZipEntry> entries;
        TZipEntry info;
        const TModuleStatusLink* status = m_Dm.StatusLink();
        g_ApplicationManager->IdentificationFile(m_Dm.Setting("IS_PRO_VERSION").AsBoolean(),
                                                 m_Dm.Setting("IS_WIFI_VERSION").AsBoolean(),
                                                 m_Dm.ConnectedModuleInputs() == 6, status ? status->TID() : QString(),
                                                 status ? status->FWV() : QString(), info.Name, info.Data);
        entries.append(info);
        for (const TArchiveEntry& entry : Entries)
        {
            TMemData* table = EntryTable(m_Dm, entry);
            if (!table || !table->Active())
            {
                LogLine(ltWarning, ArchiveSaveSender, QString(entry.Name) + " left out: its table does not exist");
                continue;
            }
            entries.append({entry.Name, TableText(*table)});
        }
        TZipArchive archive(fileName, TSecrets::ArchivePassword());
        if (!archive.Save(entries))
            error = archive.ErrorText();
    }
    catch (const std::exception& e)
    {
        error = QString::fromUtf8(e.what());
    }
    if (error.isEmpty())
        return true;
    LogLine(ltError, ArchiveSaveSender, "File name = " + fileName + "\r\n" + error);
    return false;
}

TLoadCfgFromFileResult TConfigArchive::LoadCfgFromFile(const QString& fileName)
{
    TMainSettings::TInitPhase phase(m_Dm.Settings());
    // The event tables load differently while an archive is imported.
    const bool wasImporting = m_Dm.Importing();
    m_Dm.SetImporting(true);
    struct TEnd
    {
        TdmMain& dm;
        bool importing;
        ~TEnd()
        {
            dm.SetImporting(importing);
            UiLink().SetActionsVisibilities();
        }
    } end{m_Dm, wasImporting};

    if (!QFileInfo::exists(fileName))
        return lrUnsuccessful;

    TLoadCfgFromFileResult result = lrUnsuccessful;
    TTableSnapshots snapshots;
    bool changing = false;
    try
    {
        QStringList patterns{QStringLiteral("*.info")};
        for (const TArchiveEntry& entry : Entries)
            patterns.append(QLatin1Char('*') + QString(entry.Name));
        TZipArchive archive(fileName, TSecrets::ArchivePassword());
        archive.SetLimits(m_InputLimits.MaxEntrySize, m_InputLimits.MaxTotalSize);
        QList<TZipEntry> read;
        if (!archive.Load(patterns, read))
            throw TArchiveError(archive.ErrorText(), archive.ErrorMessage());
        if (read.isEmpty())
            throw TArchiveError("The archive holds no configuration: " + QFileInfo(fileName).fileName(),
                                LangText("LoadCfgNoConfiguration"));

        const bool pro = m_Dm.Setting("IS_PRO_VERSION").AsBoolean();
        const bool wifi = m_Dm.Setting("IS_WIFI_VERSION").AsBoolean();
        const int inputs = m_Dm.ConnectedModuleInputs();
        if (const TZipEntry* info = TZipArchive::Find(read, "*.info"))
        {
            const QString base = info->Name.left(info->Name.lastIndexOf(QLatin1Char('.')));
            const QStringList parts = base.split(QLatin1Char('_'));
            const bool incorrect = parts.size() < 5 ||
                                   !(parts[0].toUpper().contains("QUARL") ||
                                     TApplicationManager::IdentificationFileCreator(info->Data).contains("QUARL")) ||
                                   (parts[2] == "PRO" && !pro) || ((parts[3] == "WIFI") != wifi) ||
                                   parts[4] != "K" + QString::number(inputs);
            if (incorrect)
                result = lrIncorrectVersion;
            else if (parts[1] != QString::number(ProgramMajor()))
                result = lrDifferentVersion;
            LogLine(ltDebug, ArchiveLoadSender, "Identification = " + info->Name);
        }
        else
            result = lrUnknownVersion;
        if (result == lrIncorrectVersion)
            return result;

        // Every entry is read and checked before any table changes.
        std::vector<TStagedTable> staged(Entries.size());
        for (size_t i = 0; i < Entries.size(); ++i)
        {
            const TArchiveEntry& entry = Entries[i];
            const TZipEntry* found = TZipArchive::Find(read, QLatin1Char('*') + QString(entry.Name));
            if (!found)
                continue;
            TMemData* table = EntryTable(m_Dm, entry);
            if (!table)
            {
                LogLine(ltWarning, ArchiveLoadSender, QString(entry.Name) + " passed over: its table does not exist");
                continue;
            }
            staged[i] = Stage(m_Dm, entry, *table, found->Data);
        }
        if (result == lrUnknownVersion)
        {
            // Without an identification file only the number of inputs tells whether it fits.
            int rows = 0;
            if (staged[InputsEntry].Rows)
                rows = staged[InputsEntry].Rows->RecordCount();
            else if (TMemData* table = m_Dm.RegisteredMemdata(TConfigTable::Inputs); table && table->Active())
                rows = table->RecordCount();
            if (rows != inputs)
            {
                LogLine(ltWarning, ArchiveLoadSender,
                        QString("No identification file and %1 inputs for a module of %2").arg(rows).arg(inputs));
                return lrIncorrectVersion;
            }
        }

        for (const TStagedTable& table : staged)
            for (TMemData* changed : table.Changed)
                snapshots.Take(*changed);
        snapshots.Take(m_Dm.mdModuleProperties);
        changing = true;
        TMemData& properties = m_Dm.mdModuleProperties;
        const QString mac =
            properties.Active() && !properties.IsEmpty() ? properties.FieldByName(MacField).AsString() : QString();
        for (const int i : LoadOrder)
        {
            if (!staged[size_t(i)].Table)
                continue;
            Apply(staged[size_t(i)]);
            if (i == 0)
            {
                properties.Edit();
                properties.FieldByName(MacField).SetAsString(mac);
            }
        }
        // Each table's data module brings its row states and derived tables in line with the rows.
        for (const TStagedTable& table : staged)
            if (table.Table)
                for (TdmBase* module : m_Dm.DeviceTableModules())
                    if (auto* device = dynamic_cast<TDeviceTable*>(module); device && &device->Memdata() == table.Table)
                        device->AfterArchiveLoad();
        for (const TStagedTable& table : staged)
            for (TMemData* changed : table.Changed)
                CheckWritable(m_Dm, *changed);
        if (!properties.Editing())
            properties.Edit();
        // With the property row in edit this also clears the voice counts: voice files are not part
        // of an archive.
        m_Dm.SetSetting("IMPORT", true);
        m_Dm.SetSetting("ENABLE_WRITE", true);
        properties.Post();
        if (result == lrUnsuccessful)
            result = lrSuccessful;
        LogLine(ltInfo, ArchiveLoadSender, "Loaded " + QFileInfo(fileName).fileName());
        return result;
    }
    catch (const TArchiveError& e)
    {
        const QString text = QString::fromUtf8(e.what());
        LogLine(ltError, ArchiveLoadSender, text);
        if (changing)
            snapshots.Restore();
        // The user reads the reason in the active language; the detail is in the log.
        const QString message = LangText("LoadCfgFileError");
        UiLink().ShowWarning(e.Message.isEmpty() ? message : message + "\r\n" + e.Message);
    }
    catch (const std::exception& e)
    {
        LogLine(ltError, ArchiveLoadSender, QString::fromUtf8(e.what()));
        if (changing)
            snapshots.Restore();
        UiLink().ShowWarning(LangText("LoadCfgFileError"));
    }
    return lrUnsuccessful;
}
