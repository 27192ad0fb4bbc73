// The migration in one piece: the load and the import work on the same candidate lists and apply the
// same rules for what the registry already has (a server by address, port and password, a module by
// server and identifier or MAC address), the import again inside its transaction; kept together so
// that the load's marks and the import's checks cannot drift apart.
#include "tools/registry/TdmMigration.h"

#include "Common/TEncryptionAES.h"
#include "Common/TLogger.h"
#include "Common/YuxGroupCode.h"
#include "platform/PrivateFile.h"
#include "platform/TDBHelper.h"
#include "platform/TLanguageManager.h"
#include "platform/TZipArchive.h"
#include "registrydb/RegistryTypes.h"
#include "tools/registry/TdmRegistryAccess.h"
#include "tools/registry/TdmWizardImportLog.h"

#include <QDirIterator>
#include <QFileInfo>

// Null until a TdmMigration is assigned to it; only the pointer is defined here.
TdmMigration* dmMigration = nullptr;

namespace
{
// Short names for the field types that DefineTables and ReadArchive pass to AddField.
constexpr TFieldType Text = TFieldType::String;
constexpr TFieldType Integer = TFieldType::Integer;
constexpr TFieldType Boolean = TFieldType::Boolean;
// The sender text of the error line that LoadFile writes to the program log when a load fails.
const char* const LoadSender = "LoadCfgFromFile (dmMigration)";
// The one table entry an archive must hold; ReadArchive loads only this entry and the entries that
// match "*.info".
const char* const TableEntry = "modules2.mds";
// The protocol of every candidate server that is neither VORNmon nor YUX. ImportServers gives a
// server with this protocol the cloud server type and a server with any other protocol the Vornmon
// server type.
constexpr int ProtocolCloud = -1;

// Pairs a word searched for in a file or entry name with the module type that the word sets.
struct TModuleTypeWord
{
    const char* word;
    const char* moduleType;
};
// Order matters: ModuleTypeFromName returns the first entry whose word the upper-cased text
// contains. A name that holds both "BINOR" and "TAVINE" gets TAVINE's type, because TAVINE comes
// earlier in the list.
const TModuleTypeWord ModuleTypeWords[] = {
    {"MORBEL2", "6F926A3132"}, {"TAVINE", "51F6B33AA3"}, {"QUARL4", "C65D5A2948"},
    {"PORTIX", "7E0137426E"},  {"BINOR", "C239699A73"},  {"VALLOR", "AC0FA7E85C"},
};

// Replaces each apostrophe with an underscore, so "shop's" becomes "shop_s". AddModule applies it
// to module names and comments.
QString WithoutApostrophes(QString text)
{
    return text.replace('\'', '_');
}

// A value of a column that holds a whole number; an empty value is 0.
bool ToInteger(const QString& text, const QString& column, int line, qint32& value, QString& errorText)
{
    // Whitespace is trimmed first, so " 42 " gives 42. On failure, errorText names the row and the
    // column, for example "Row 3: the value of PORT is not a whole number" for "12a", and the
    // caller stops the load.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
    {
        value = 0;
        return true;
    }
    bool ok = false;
    value = trimmed.toInt(&ok);
    if (!ok)
        errorText = QString("Row %1: the value of %2 is not a whole number").arg(line).arg(column);
    return ok;
}
} // namespace

// The values of one file row that every group shares.
struct TdmMigration::TRowValues
{
    QString name;
    QString comment;
    QString iccid;
    QString iccid2;
    QString phone;
    // There is no column of its own for this value: each group sets it from its identifier. It
    // stays set for the groups that follow in the same row.
    QString mac;
};

// The tables are defined once, here; Init, ClearLists and LoadFile only empty and refill them. The
// password is handed to each TZipArchive that ReadArchive opens.
TdmMigration::TdmMigration(TdmRegistryAccess& registry, TdmWizardImportLog& importLog, QByteArray password,
                           QString brandPath)
    : m_Registry(registry), m_ImportLog(importLog), m_Password(std::move(password)), m_BrandPath(std::move(brandPath))
{
    // Has to run before any other method, because every other method expects the candidate tables
    // to have their fields and to be open.
    DefineTables();
}

void TdmMigration::DefineTables()
{
    // Init fills this table with full paths; the name field is 110 characters wide.
    mdFileNameTips.AddField("NAME", Text, 110);
    mdFileNameTips.Open();

    // EXISTING marks a server the registry already had at the load; ImportServers skips such
    // servers. UID is filled by the OnNewRecord handler that is set below.
    mdServers.AddField("UID", Text, 10);
    mdServers.AddField("NAME", Text, 50).SetDisplayLabel("Név");
    mdServers.AddField("PROTOCOL", Integer).SetDisplayLabel("Protokoll");
    mdServers.AddField("ADDRESS", Text, 50).SetDisplayLabel("IP-cím");
    mdServers.AddField("PORT", Integer);
    mdServers.AddField("EXISTING", Boolean);
    mdServers.AddField("COMMENT", Text, 100).SetDisplayLabel("Megjegyzés");
    mdServers.AddField("PASSWORD", Text, 50).SetDisplayLabel("Jelszó");
    // The grid shows the servers in address order. ServerName indexes rows by their shown position
    // for this reason.
    mdServers.SetSortFields({{"ADDRESS"}});

    // AddModule sets IMPORT and IS_NEW to the same value. IMPORT is the one the user may change,
    // and the one ImportModules reads. No code in this file fills USER_NAME or PASSWORD.
    mdModules.AddField("UID", Text, 10);
    mdModules.AddField("NAME", Text, 50).SetDisplayLabel("Név");
    mdModules.AddField("COMMENT", Text, 255).SetDisplayLabel("Megjegyzés");
    mdModules.AddField("UID_MODULE_TYPE", Text, 10);
    mdModules.AddField("UID_SERVER", Text, 10).SetDisplayLabel("Szerver/Szolgáltatás");
    mdModules.AddField("IDENTIFIER", Text, 50).SetDisplayLabel("Azonosító");
    mdModules.AddField("USER_NAME", Text, 50).SetDisplayLabel("Felhasználó");
    mdModules.AddField("PASSWORD", Text, 50).SetDisplayLabel("Jelszó");
    mdModules.AddField("ICCID", Text, 20);
    mdModules.AddField("PHONE_NUMER", Text, 30).SetDisplayLabel("Telefonszám");
    mdModules.AddField("ICCID2", Text, 20);
    mdModules.AddField("PHONE_NUMER2", Text, 30).SetDisplayLabel("Telefonszám2");
    mdModules.AddField("MAC_IDENTIFIER", Text, 50).SetDisplayLabel("MAC");
    mdModules.AddField("PROTOCOL", Integer);
    mdModules.AddField("IMPORT", Boolean);
    mdModules.AddField("IS_NEW", Boolean);

    // Every new row of either list gets a fresh identifier of the registry's identifier length.
    // FindServer reads this UID right after Append.
    for (TMemData* list : {&mdServers, &mdModules})
    {
        list->OnNewRecord = [](TMemData& table) {
            TDBHelper::InitFieldsOnNewRecord(table);
            table.FieldByName("UID").SetAsString(GetNewGuidAsIdentifier(Registry::IdentifierLength));
        };
        list->Open();
    }

    // A fixed lookup list with two rows. The cloud value, -1, has no row in it.
    mdProtocols.AddField("PROTOCOL", Integer);
    mdProtocols.AddField("NAME", Text, 20);
    mdProtocols.Open();
    for (const auto& [protocol, name] :
         {std::pair{Registry::ProtocolVornmon, "VORNmon"}, std::pair{Registry::ProtocolYux, "YUX"}})
    {
        mdProtocols.Append();
        mdProtocols.FieldByName("PROTOCOL").SetAsInteger(protocol);
        mdProtocols.FieldByName("NAME").SetAsString(name);
        mdProtocols.Post();
    }
}

void TdmMigration::Init()
{
    // Keeps attached controls from redrawing for each appended row; Close and Open empty the list
    // first.
    TControlsDisabled quiet(mdFileNameTips);
    mdFileNameTips.Close();
    mdFileNameTips.Open();
    // With no brand folder, the tips list stays empty.
    if (m_BrandPath.isEmpty())
        return;
    // Walks every subfolder and includes hidden and system files. The suffix test is case
    // sensitive, and ".mmd" files are not offered as tips.
    QDirIterator files(m_BrandPath, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDirIterator::Subdirectories);
    while (files.hasNext())
    {
        const QString path = files.next();
        const QString name = QFileInfo(path).fileName();
        if (name.endsWith(".modules") || name.endsWith(".modules2") || name.endsWith(".modules3"))
        {
            mdFileNameTips.Append();
            mdFileNameTips.FieldByName("NAME").SetAsString(path);
            mdFileNameTips.Post();
        }
    }
    // Makes the first tip the current row.
    mdFileNameTips.First();
}

QString TdmMigration::ModuleTypeFromName(const QString& text, const QString& previous)
{
    // Only the text is upper-cased; the words are already in upper case. When no word matches, the
    // previous type is kept, so the type chosen for an earlier file carries over.
    const QString upper = text.toUpper();
    for (const TModuleTypeWord& word : ModuleTypeWords)
        if (upper.contains(word.word))
            return word.moduleType;
    return previous;
}

void TdmMigration::SetModuleType(const QString& moduleType)
{
    m_ModuleType = moduleType;
    // One change for the grid, not one per row: a long list is not counted and sorted again at each.
    TControlsDisabled quiet(mdModules);
    // The current row is restored after the walk, but only when its bookmark is still valid.
    const TBookmark bookmark = mdModules.GetBookmark();
    for (mdModules.First(); !mdModules.Eof(); mdModules.Next())
    {
        mdModules.Edit();
        mdModules.FieldByName("UID_MODULE_TYPE").SetAsString(moduleType);
        mdModules.Post();
    }
    if (mdModules.BookmarkValid(bookmark))
        mdModules.GotoBookmark(bookmark);
}

void TdmMigration::ClearLists()
{
    // Close followed by Open empties each list.
    for (TMemData* list : {&mdServers, &mdModules})
    {
        TControlsDisabled quiet(*list);
        list->Close();
        list->Open();
    }
    // The fields of the content table are removed because ReadArchive builds new ones from the
    // header of each file.
    mdFileContent.Close();
    mdFileContent.RemoveFields();
    m_ServerOfAddress.clear();
    m_ServerUids.clear();
    m_ServerRowOfUid.clear();
    // Together with the cleared index, -1 makes the next ServerName call rebuild its index, since
    // no row count equals -1. m_ModuleType is not cleared here.
    m_ServerRowsIndexed = -1;
}

bool TdmMigration::LoadFile(const QString& fileName, QString* errorText, QString* message)
{
    // The upper-case copy of the name is used only for the extension test in ReadFile.
    m_Path = fileName;
    m_FileName = fileName.toUpper();
    QString error;
    QString shown;
    // The registry is refreshed before the connection test. Without a connection, error and
    // message are both set, and ReadFile is never reached.
    m_Registry.Refresh();
    if (!m_Registry.IsConnected())
        error = shown = LangText("ConnectionError");
    ClearLists();
    bool done = false;
    try
    {
        // The steps stop at the first one that returns false. An exception from any step becomes
        // the error text.
        done = error.isEmpty() && ReadFile(error, shown) && BuildLists(error);
    }
    catch (const std::exception& e)
    {
        error = QString::fromUtf8(e.what());
    }
    if (!done)
    {
        // Half-built lists are never offered for import.
        LogLine(ltError, LoadSender, "File name = " + fileName + "\r\n" + error);
        ClearLists();
        if (errorText)
            *errorText = error;
        if (message)
            *message = shown.isEmpty() ? LangText("FileContentUnreadable") : shown;
    }
    // Runs after a success and after a failure alike, so both grids start at their first row.
    mdServers.First();
    mdModules.First();
    return done;
}

bool TdmMigration::ReadFile(QString& errorText, QString& message)
{
    // Because the name is upper case, ".mmd" in any letter case matches. Every other name is
    // opened as an archive, whatever its extension.
    if (m_FileName.endsWith(".MMD"))
    {
        QByteArray data;
        // The read is capped at MaxFileSize, and the binary table is checked against the same
        // limits. message stays empty on failure here, so LoadFile supplies its general text.
        if (!PrivateFile::Read(m_Path, m_Limits.MaxFileSize, &data, &errorText) ||
            !mdFileContent.LoadFromBinary(data, m_Limits, &errorText))
            return false;
        // In a binary table the module type comes from the file name; in an archive it comes from
        // the name of the "*.info" entry.
        m_ModuleType = ModuleTypeFromName(m_FileName, m_ModuleType);
        return true;
    }
    return ReadArchive(errorText, message);
}

bool TdmMigration::ReadArchive(QString& errorText, QString& message)
{
    // Only the identification file's name and the table text are read, into memory.
    TZipArchive zip(m_Path, m_Password);
    // The size of each entry and the total size are capped separately.
    zip.SetLimits(m_Limits.MaxEntrySize, m_Limits.MaxTotalSize);
    QList<TZipEntry> entries;
    if (!zip.Load({"*.info", TableEntry}, entries))
    {
        errorText = zip.ErrorText();
        message = zip.ErrorMessage();
        return false;
    }
    // The identification entry is optional. Without it, the module type stays as it was.
    if (const TZipEntry* info = TZipArchive::Find(entries, "*.info"))
        m_ModuleType = ModuleTypeFromName(info->Name, m_ModuleType);
    const TZipEntry* table = TZipArchive::Find(entries, TableEntry);
    if (!table)
    {
        errorText = QString("The file holds no ") + TableEntry;
        message = FormatText(LangText("FileHoldsNoEntry"), {TableEntry});
        return false;
    }
    // The fields are made from the first line: its size is checked before.
    if (!TDBHelper::CheckMemdataText(mdFileContent.Name(), table->Data, 0, m_Limits, &errorText))
    {
        errorText = QString(TableEntry) + ": " + errorText;
        message = FormatText(LangText("EntryTooLarge"), {TableEntry});
        return false;
    }
    // The header is the bytes before the first newline. When the data holds no newline, indexOf
    // returns -1, and left(-1) gives all of the data.
    QByteArray header = table->Data.left(table->Data.indexOf('\n'));
    // A UTF-8 byte order mark is removed so that the first column name compares equal, for example
    // "NAME".
    if (header.startsWith("\xEF\xBB\xBF"))
        header.remove(0, 3);
    // Handles files with CRLF line ends.
    if (header.endsWith('\r'))
        header.chop(1);
    const QStringList columns = QString::fromUtf8(header).split('\t');
    for (const QString& column : columns)
    {
        // A trailing tab, as in "NAME\tCOMMENT\t", yields an empty last name and is refused. A
        // name already added as a field counts as repeated.
        if (column.isEmpty() || mdFileContent.FindField(column))
        {
            errorText = QString("%1: an empty or repeated column name in the first line").arg(TableEntry);
            return false;
        }
        mdFileContent.AddField(column, Text, 100);
    }
    mdFileContent.Open();
    return TDBHelper::LoadMemdataFromBytes(mdFileContent, table->Data, QString(), &errorText, m_Limits);
}

bool TdmMigration::BuildLists(QString& errorText)
{
    // NAME is the one column that every file must have.
    if (!mdFileContent.FindField("NAME"))
    {
        errorText = "The file has no column NAME";
        return false;
    }
    // Returns the first absent column of the list, in list order, or an empty string when all of
    // them are present.
    const auto missing = [&](std::initializer_list<const char*> columns) {
        for (const char* column : columns)
            if (!mdFileContent.FindField(column))
                return QString(column);
        return QString();
    };
    // A group that is used needs all its columns.
    struct TGroup
    {
        const char* key;
        std::initializer_list<const char*> columns;
    };
    const TGroup groups[] = {
        {"SERVER_PASSWORD", {"SERVER_PASSWORD", "ADDRESS", "PORT", "IDENTIFIER", "PROTOCOL"}},
        {"VORNMON_SERVER", {"VORNMON_SERVER", "VORNMON_PORT", "VORNMON_IDENTIFIER"}},
        {"VORNAPI_SERVER", {"VORNAPI_SERVER", "VORNAPI_PORT", "VORNAPI_IDENTIFIER"}},
        {"YUX_SERVER", {"YUX_SERVER", "YUX_PORT", "YUX_SERVER_PASSWORD", "YUX_IDENTIFIER"}},
    };
    // A group counts only when its key column is present. For example, a file with YUX_SERVER and
    // YUX_PORT but no YUX_SERVER_PASSWORD fails with "The file has no column YUX_SERVER_PASSWORD".
    for (const TGroup& group : groups)
        if (mdFileContent.FindField(group.key))
            if (const QString column = missing(group.columns); !column.isEmpty())
            {
                errorText = "The file has no column " + column;
                return false;
            }
    // Without SERVER_PASSWORD, an ADDRESS column forms the plain address group. That group needs
    // PORT and IDENTIFIER but not PROTOCOL.
    if (!mdFileContent.FindField("SERVER_PASSWORD") && mdFileContent.FindField("ADDRESS"))
        if (const QString column = missing({"PORT", "IDENTIFIER"}); !column.isEmpty())
        {
            errorText = "The file has no column " + column;
            return false;
        }

    // Both lists stay quiet for the whole loop and are enabled again when these guards go out of
    // scope, on success and on failure alike.
    TControlsDisabled quietServers(mdServers);
    TControlsDisabled quietModules(mdModules);
    // The first row that cannot be used stops the loop, and LoadFile then empties the lists.
    for (mdFileContent.First(); !mdFileContent.Eof(); mdFileContent.Next())
        if (!AddRow(errorText))
            return false;
    return true;
}

bool TdmMigration::AddRow(QString& errorText)
{
    // The row number that ToInteger puts into its error text.
    const int line = mdFileContent.RecNo() + 1;
    const auto has = [&](const char* column) { return mdFileContent.FindField(column) != nullptr; };
    // A column the file lacks reads as an empty string.
    const auto text = [&](const char* column) {
        const TMemField* field = mdFileContent.FindField(column);
        return field ? field->AsString() : QString();
    };
    const auto integer = [&](const char* column, qint32& value) {
        return ToInteger(text(column), column, line, value, errorText);
    };

    TRowValues row;
    row.name = text("NAME");
    row.comment = text("COMMENT");
    row.iccid = text("ICCID");
    row.iccid2 = text("ICCID2");
    row.phone = text("PHONE_NUMBER");
    // The prefix of YUX identifiers. A password that yields a group code replaces it. Since the
    // value is shared across the row, a code taken from SERVER_PASSWORD is still used in the
    // YUX_SERVER group when YUX_SERVER_PASSWORD is empty or yields no code.
    QString groupCode = "000";

    if (has("SERVER_PASSWORD"))
    {
        const QString address = text("ADDRESS");
        const QString password = text("SERVER_PASSWORD");
        QString identifier = text("IDENTIFIER");
        qint32 port = 0;
        qint32 protocol = 0;
        // Both numbers are parsed before the emptiness tests, so a bad PORT stops the load even on
        // a row that would add nothing.
        if (!integer("PORT", port) || !integer("PROTOCOL", protocol))
            return false;
        if (!password.isEmpty())
            groupCode = GetYuxGroupCode(password).value_or(groupCode);
        if (!identifier.isEmpty() && !address.isEmpty())
        {
            // Mapping of the file's protocol: 2 becomes YUX with a prefixed identifier (code "000"
            // and identifier "1234" give "000/1234"). 3 becomes VORNmon with the identifier moved
            // to MAC, and 4 also moves it but stays cloud. Any other value stays cloud with the
            // identifier unchanged.
            int code = ProtocolCloud;
            if (protocol == 2)
            {
                identifier = groupCode + "/" + identifier;
                code = Registry::ProtocolYux;
            }
            else if (protocol == 3 || protocol == 4)
            {
                row.mac = identifier;
                identifier.clear();
                if (protocol == 3)
                    code = Registry::ProtocolVornmon;
            }
            // The server row is found or created first, so the module gets that server's UID.
            AddModule(row, FindServer(address, port, password, code), identifier);
        }
    }
    else if (has("ADDRESS"))
    {
        const QString address = text("ADDRESS");
        QString identifier = text("IDENTIFIER");
        qint32 port = 0;
        if (!integer("PORT", port))
            return false;
        if (!identifier.isEmpty() && !address.isEmpty())
        {
            // An identifier containing a colon, such as "00:11:22:33:44:55", is taken as a MAC,
            // and the module's identifier is left empty.
            if (identifier.contains(':'))
            {
                row.mac = identifier;
                identifier.clear();
            }
            AddModule(row, FindServer(address, port, QString(), ProtocolCloud), identifier);
        }
    }
    if (has("VORNMON_SERVER"))
    {
        const QString address = text("VORNMON_SERVER");
        const QString identifier = text("VORNMON_IDENTIFIER");
        qint32 port = 0;
        if (!integer("VORNMON_PORT", port))
            return false;
        // The identifier is always a MAC here, and it is set before the emptiness test. A VORNmon
        // module's own identifier is always empty.
        row.mac = identifier;
        if (!identifier.isEmpty() && !address.isEmpty())
            AddModule(row, FindServer(address, port, QString(), Registry::ProtocolVornmon), QString());
    }
    if (has("VORNAPI_SERVER"))
    {
        const QString address = text("VORNAPI_SERVER");
        const QString identifier = text("VORNAPI_IDENTIFIER");
        qint32 port = 0;
        if (!integer("VORNAPI_PORT", port))
            return false;
        if (!identifier.isEmpty() && !address.isEmpty())
        {
            // A VORNAPI identifier is stored as the MAC, on a cloud server.
            row.mac = identifier;
            AddModule(row, FindServer(address, port, QString(), ProtocolCloud), QString());
        }
    }
    if (has("YUX_SERVER"))
    {
        const QString address = text("YUX_SERVER");
        const QString password = text("YUX_SERVER_PASSWORD");
        const QString identifier = text("YUX_IDENTIFIER");
        qint32 port = 0;
        if (!integer("YUX_PORT", port))
            return false;
        if (!identifier.isEmpty() && !address.isEmpty())
        {
            // The YUX group takes its password from YUX_SERVER_PASSWORD, and both the server and
            // the group code depend on it.
            const QString server = FindServer(address, port, password, Registry::ProtocolYux);
            if (!password.isEmpty())
                groupCode = GetYuxGroupCode(password).value_or(groupCode);
            AddModule(row, server, groupCode + "/" + identifier);
        }
    }
    if (has("DIRECT_IP_ADDRESS"))
    {
        const QString identifier = text("DIRECT_IP_ADDRESS");
        if (!identifier.isEmpty())
        {
            // The built-in network server is added once per load. It is marked EXISTING, so
            // ImportServers never writes it. It has no address, so it is not in m_ServerOfAddress;
            // m_ServerUids alone keeps it unique.
            if (!m_ServerUids.contains(Registry::BuiltInNetworkServer))
            {
                mdServers.Append();
                mdServers.FieldByName("UID").SetAsString(Registry::BuiltInNetworkServer);
                mdServers.FieldByName("NAME").SetAsString(
                    m_Registry.GetServerParameters(Registry::BuiltInNetworkServer).Name);
                mdServers.FieldByName("EXISTING").SetAsBoolean(true);
                mdServers.FieldByName("PROTOCOL").SetAsInteger(ProtocolCloud);
                mdServers.FieldByName("PORT").Clear();
                mdServers.Post();
                m_ServerUids.insert(Registry::BuiltInNetworkServer);
            }
            // The value of the DIRECT_IP_ADDRESS column becomes the module's identifier.
            AddModule(row, Registry::BuiltInNetworkServer, identifier);
        }
    }
    // One row may yield no module or several, one for each group it fills. A row that yields none
    // is not an error.
    return true;
}

// The candidate server with that address and port, whatever its password or protocol: the first row
// that named them decides. Else a new one: the registry's own when it has it (with the relay
// password, as it stores it), else a new candidate named after its fresh UID. Candidates are found
// by address and port in a hash, so a long list loads in time that grows with its rows.
QString TdmMigration::FindServer(const QString& address, qint32 port, const QString& password, int protocol)
{
    // Only address and port form the key. Two rows with the same address and port but different
    // passwords share one server, which holds the first row's password.
    const std::pair<QString, qint32> key{address, port};
    if (const auto listed = m_ServerOfAddress.constFind(key); listed != m_ServerOfAddress.constEnd())
        return *listed;
    // Append runs OnNewRecord, so UID already holds a fresh identifier here.
    mdServers.Append();
    const QString uid = mdServers.FieldByName("UID").AsString();
    QString registryUid;
    QString registryName;
    // When the registry has the server, the fresh UID is replaced by the registry's UID, so
    // modules point at the stored server. Otherwise the fresh UID also serves as the name.
    if (ServerInRegistry(address, port, password, registryUid, registryName))
    {
        mdServers.FieldByName("UID").SetAsString(registryUid);
        mdServers.FieldByName("NAME").SetAsString(registryName);
        mdServers.FieldByName("EXISTING").SetAsBoolean(true);
    }
    else
        mdServers.FieldByName("NAME").SetAsString(uid);
    mdServers.FieldByName("ADDRESS").SetAsString(address);
    mdServers.FieldByName("PORT").SetAsInteger(port);
    mdServers.FieldByName("PROTOCOL").SetAsInteger(protocol);
    mdServers.FieldByName("PASSWORD").SetAsString(password);
    // Read before Post, because the value may be the registry's UID rather than the fresh one.
    const QString result = mdServers.FieldByName("UID").AsString();
    mdServers.Post();
    m_ServerOfAddress.insert(key, result);
    m_ServerUids.insert(result);
    return result;
}

std::optional<QString> TdmMigration::ServerName(const QString& uid) const
{
    const int uidColumn = mdServers.FieldByName("UID").Index();
    const int rows = mdServers.RecordCount();
    auto found = m_ServerRowOfUid.constFind(uid);
    // A UID in the index is stale when its row is out of range or no longer holds that UID. A UID
    // missing from the index forces a rebuild only when the row count changed since the last
    // build, so repeated misses cost no rebuild.
    const bool stale = found == m_ServerRowOfUid.constEnd()
                           ? m_ServerRowsIndexed != rows
                           : *found >= rows || mdServers.ViewText(*found, uidColumn) != uid;
    if (stale)
    {
        m_ServerRowOfUid.clear();
        for (int row = 0; row < rows; ++row)
        {
            // The first row of a UID answers, as a walk from the top would find it.
            const QString rowUid = mdServers.ViewText(row, uidColumn);
            if (!m_ServerRowOfUid.contains(rowUid))
                m_ServerRowOfUid.insert(rowUid, row);
        }
        m_ServerRowsIndexed = rows;
        found = m_ServerRowOfUid.constFind(uid);
    }
    if (found == m_ServerRowOfUid.constEnd())
        return std::nullopt;
    // The name is read from the row on every call, so a rename by the user shows at once.
    return mdServers.ViewText(*found, mdServers.FieldByName("NAME").Index());
}

bool TdmMigration::ServerInRegistry(const QString& address, qint32 port, const QString& password, QString& serverUid,
                                    QString& serverName)
{
    // The two empty arguments are passed the same way on every call made from this file.
    return m_Registry.GetServerUID(address, port, password, QString(), QString(), serverUid, serverName);
}

bool TdmMigration::ModuleInRegistry(const QString& serverUid, const QString& identifier, const QString& mac)
{
    // The registry is asked with the identifier as it stores it; a module without one is known by
    // its MAC on that server.
    const QString stored = QString(identifier).remove('/');
    QString existing;
    return stored.isEmpty() ? m_Registry.GetModuleUIDByMac(serverUid, mac, existing)
                            : m_Registry.GetModuleUID(serverUid, stored, existing);
}

void TdmMigration::AddModule(const TRowValues& row, const QString& serverUid, const QString& identifier)
{
    // The registry is asked before Append. A module the registry has starts unchosen and marked as
    // not new.
    const bool exists = ModuleInRegistry(serverUid, identifier, row.mac);
    mdModules.Append();
    mdModules.FieldByName("NAME").SetAsString(WithoutApostrophes(row.name));
    mdModules.FieldByName("COMMENT").SetAsString(WithoutApostrophes(row.comment));
    mdModules.FieldByName("MAC_IDENTIFIER").SetAsString(row.mac);
    mdModules.FieldByName("IDENTIFIER").SetAsString(identifier);
    mdModules.FieldByName("UID_SERVER").SetAsString(serverUid);
    mdModules.FieldByName("UID_MODULE_TYPE").SetAsString(m_ModuleType);
    mdModules.FieldByName("ICCID").SetAsString(row.iccid);
    mdModules.FieldByName("PHONE_NUMER").SetAsString(row.phone);
    mdModules.FieldByName("ICCID2").SetAsString(row.iccid2);
    // The second phone number is always written empty.
    mdModules.FieldByName("PHONE_NUMER2").SetAsString(QString());
    mdModules.FieldByName("IS_NEW").SetAsBoolean(!exists);
    mdModules.FieldByName("IMPORT").SetAsBoolean(!exists);
    mdModules.Post();
}

void TdmMigration::AddLine(const char* constant, const QString& text, int type, const QString& logText)
{
    // The log text is the line plus the detail in parentheses, and is set only when a detail is
    // given.
    const QString line = LangText(constant) + ": " + text;
    m_ImportLog.AddToImportLog(line, static_cast<TImportLogType>(type),
                               logText.isEmpty() ? QString() : line + " (" + logText + ")");
}

bool TdmMigration::Import()
{
    // The log and the counters start over for each run. CheckBrowseMode posts any edit still open
    // in the grids, so the latest values are the ones written.
    m_ImportLog.InitImportLog();
    m_Counters = {};
    mdServers.CheckBrowseMode();
    mdModules.CheckBrowseMode();
    // When no transaction can be started, nothing is written and the counters stay at zero.
    if (!m_Registry.BeginTransaction())
    {
        AddLine("RollbackTransaction", LangText("ConnectionError"), iltError);
        return false;
    }
    // The registry's UID of each candidate server that it has by now.
    QHash<QString, QString> registryServers;
    // Modules are imported only after every server has been handled without error.
    const bool failed = !ImportServers(registryServers) || !ImportModules(registryServers);
    mdServers.First();
    mdModules.First();
    if (failed)
    {
        m_Registry.RollbackTransaction();
        m_ImportLog.AddToImportLog(LangText("RollbackTransaction"), iltError);
        return false;
    }
    // When nothing was added, the transaction is rolled back, and the run still counts as a
    // success with its summary. A failed commit returns false and writes no summary.
    if (m_Counters.ServerSuccess == 0 && m_Counters.ModuleSuccess == 0)
        m_Registry.RollbackTransaction();
    else if (!m_Registry.CommitTransaction())
    {
        // Nothing was added: no summary of added rows.
        m_ImportLog.AddToImportLog(LangText("RollbackTransaction"), iltError);
        return false;
    }
    else
        m_ImportLog.AddToImportLog(LangText("CommitTransaction"), iltSummary);
    m_ImportLog.AddToImportLog(m_Counters.SummaryText(), iltSummary);
    return true;
}

// Inside the import's transaction. False at the first server that cannot be written.
bool TdmMigration::ImportServers(QHash<QString, QString>& registryServers)
{
    for (mdServers.First(); !mdServers.Eof(); mdServers.Next())
    {
        const QString name = mdServers.FieldByName("NAME").AsString();
        if (mdServers.FieldByName("EXISTING").AsBoolean())
        {
            ++m_Counters.ServerWarning;
            AddLine("SkipServer", name, iltWarning);
            continue;
        }
        TServer server;
        server.UID = mdServers.FieldByName("UID").AsString();
        server.Name = name;
        const int protocol = mdServers.FieldByName("PROTOCOL").AsInteger();
        // Any protocol other than cloud, YUX included, gets the Vornmon server type.
        server.ServerType = protocol == ProtocolCloud ? Registry::ServerTypeCloud : Registry::ServerTypeVornmon;
        server.Address = mdServers.FieldByName("ADDRESS").AsString();
        server.Port = mdServers.FieldByName("PORT").AsInteger();
        server.Protocol = protocol;
        server.Comment = mdServers.FieldByName("COMMENT").AsString();
        server.ServerPassword = mdServers.FieldByName("PASSWORD").AsString();
        // The main program may have added the server while the wizard showed the candidates.
        QString registryUid;
        QString registryName;
        if (ServerInRegistry(server.Address, server.Port, server.ServerPassword, registryUid, registryName))
        {
            // Modules of this candidate will be written with the registry's server UID.
            registryServers.insert(server.UID, registryUid);
            ++m_Counters.ServerWarning;
            AddLine("SkipServer", name, iltWarning,
                    "in the registry since the load as " + registryUid + " " + registryName);
            continue;
        }
        // The first server that cannot be written ends the loop, and Import rolls back everything
        // written so far.
        if (!m_Registry.AppendServer(server))
        {
            AddLine("AddServerError", name, iltError);
            return false;
        }
        ++m_Counters.ServerSuccess;
        AddLine("AddServer", name, iltDefault);
    }
    return true;
}

// Inside the import's transaction, after the servers. A chosen module is looked up again, so one
// that the registry has by now (an earlier row of the same file, or the main program's) is skipped.
// False at the first module that cannot be written.
bool TdmMigration::ImportModules(const QHash<QString, QString>& registryServers)
{
    for (mdModules.First(); !mdModules.Eof(); mdModules.Next())
    {
        const QString name = mdModules.FieldByName("NAME").AsString();
        if (!mdModules.FieldByName("IMPORT").AsBoolean())
        {
            ++m_Counters.ModuleWarning;
            AddLine("SkipModule", name, iltWarning);
            continue;
        }
        TModule module;
        module.UID = mdModules.FieldByName("UID").AsString();
        module.Name = name;
        module.ModuleType = mdModules.FieldByName("UID_MODULE_TYPE").AsString();
        const QString candidateServer = mdModules.FieldByName("UID_SERVER").AsString();
        // Without a mapping, the candidate's own UID is kept. That UID is either a server just
        // written under it or an EXISTING server, whose UID FindServer already set to the
        // registry's.
        module.Server = registryServers.value(candidateServer, candidateServer);
        module.MAC = mdModules.FieldByName("MAC_IDENTIFIER").AsString();
        // Stored without slashes, as ModuleInRegistry also asks.
        module.Identifier = mdModules.FieldByName("IDENTIFIER").AsString().remove('/');
        // With an empty identifier, the module is looked up by its MAC on the server, and the skip
        // line shows the MAC.
        if (ModuleInRegistry(module.Server, module.Identifier, module.MAC))
        {
            ++m_Counters.ModuleWarning;
            AddLine("SkipModule", name, iltWarning,
                    "already in the registry on server " + module.Server + ": " +
                        (module.Identifier.isEmpty() ? module.MAC : module.Identifier));
            continue;
        }
        module.UserName = mdModules.FieldByName("USER_NAME").AsString();
        const QString password = mdModules.FieldByName("PASSWORD").AsString();
        // An empty password stays empty; any other password is stored encrypted.
        module.Password = password.isEmpty() ? QString() : TEncryptionAES::EncryptPassword(password);
        module.Comment = mdModules.FieldByName("COMMENT").AsString();
        module.Iccid = mdModules.FieldByName("ICCID").AsString();
        module.PhoneNumber = mdModules.FieldByName("PHONE_NUMER").AsString();
        module.Iccid2 = mdModules.FieldByName("ICCID2").AsString();
        module.PhoneNumber2 = mdModules.FieldByName("PHONE_NUMER2").AsString();
        // The first module that cannot be written ends the loop, and Import rolls back the servers
        // and the modules written so far.
        if (!m_Registry.AppendModule(module))
        {
            AddLine("AddModuleError", name, iltError);
            return false;
        }
        ++m_Counters.ModuleSuccess;
        AddLine("AddModule", name, iltDefault);
    }
    return true;
}
