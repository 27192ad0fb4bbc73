/*
 * Translates between cdsModule rows of the registry and the connection settings row.
 * GetModuleFromManager reads a module's shown row, picks a connection mode from its server's type
 * and protocol, and writes the module's values into that mode's fields of the settings row.
 * AddModuleToManager goes the other way: it reads the fields of the mode now in force, finds the
 * module by identifier or by MAC and server, and then either modifies or appends a cdsModule row
 * through the editor, posting it at the end. Both methods log and return false until
 * SetConnectionSettings has been given a row.
 */
#include "data/moduleregistry/TModuleConnectionMapping.h"

#include "Common/TEncryptionAES.h"
#include "Common/TLogger.h"
#include "connection/TConnectionManager.h"
#include "data/moduleregistry/RegistryListAccess.h"
#include "registrydb/RegistryTypes.h"
#include "registrydb/YuxIdentifier.h"

#include <optional>

namespace
{
// Sets a field of the connection settings row, which stays in edit state.
void SetSetting(TMemData& settings, const QString& name, const QVariant& value)
{
    // Edit is called only when the row is not already editing, so several fields written in one
    // pass land in the same edit.
    if (!settings.Editing())
        settings.Edit();
    settings.FieldByName(name).SetValue(value);
}

QString Setting(const TMemData& settings, const QString& name)
{
    return settings.FieldByName(name).AsString();
}
} // namespace

TModuleConnectionMapping::TModuleConnectionMapping(TModuleRegistryTables& tables, TRegistryReader& reader,
                                                   TRegistryEditor& editor, TRegistryDatabase& registry,
                                                   QString moduleName)
    : m_Tables(tables), m_Reader(reader), m_Editor(editor), m_Registry(registry), m_ModuleName(std::move(moduleName))
{
}

bool TModuleConnectionMapping::GetModuleFromManager(const QString& moduleUid, TConnectionMode& mode)
{
    // -1 means the UID is not among cdsModule's shown rows; an empty UID is rejected below either
    // way.
    const int row = RegistryListAccess::FindViewRow(m_Tables.cdsModule, "UID", moduleUid);
    if (moduleUid.isEmpty() || row < 0)
        return false;
    if (!m_ConnectionSettings)
    {
        LogLine(ltError, Sender("GetModuleFromManager"), "No connection settings");
        return false;
    }
    const QString serverUid = RegistryListAccess::ViewText(m_Tables.cdsModule, row, "UID_SERVER");
    const QString identifier = RegistryListAccess::ViewText(m_Tables.cdsModule, row, "IDENTIFIER");
    const QString mac = RegistryListAccess::ViewText(m_Tables.cdsModule, row, "MAC_IDENTIFIER");
    // The column holds the password as EncryptPassword left it in AddModuleToManager; the settings
    // row gets it decrypted.
    const QString password =
        TEncryptionAES::DecryptPassword(RegistryListAccess::ViewText(m_Tables.cdsModule, row, "PASSWORD"));
    const int moduleProtocol = RegistryListAccess::ViewInteger(m_Tables.cdsModule, row, "PROTOCOL");
    const TServerParameters server = m_Reader.GetServerParameters(serverUid);

    std::optional<TConnectionMode> found;
    if (server.ConfigType == Registry::ServerTypeCloud)
        found = cmVornApi;
    else if (server.ConfigType == Registry::ServerTypeVornmon || server.ConfigType == Registry::ServerTypeQorNext)
    {
        // A QorNext server leaves the protocol to each module, so the module's PROTOCOL decides; a
        // VORNmon server uses its own. For example, QorNext with module protocol ProtocolYux gives
        // cmYUX.
        const int protocol = server.ConfigType == Registry::ServerTypeQorNext ? moduleProtocol : server.Protocol;
        if (protocol == Registry::ProtocolVornmon)
            found = cmVORNMon;
        else if (protocol == Registry::ProtocolYux)
            found = cmYUX;
    }
    else if (server.ConfigType == Registry::ServerTypeDirect)
        found = cmUDP;
    // An unknown server type or protocol leaves the settings and mode untouched but still returns
    // true. Only a missing row, a missing settings row or a thrown error gives false.
    if (!found)
        return true;
    TMemData& settings = *m_ConnectionSettings;
    try
    {
        switch (*found)
        {
        case cmVornApi:
        case cmVORNMon: {
            // Both VORN modes fill the same four fields under different prefixes, such as
            // VORNAPI_IDENTIFIER, and both carry the MAC rather than IDENTIFIER.
            const QString prefix = *found == cmVornApi ? "VORNAPI_" : "VORNMON_";
            SetSetting(settings, prefix + "MODULE", moduleUid);
            SetSetting(settings, prefix + "SERVER", serverUid);
            SetSetting(settings, prefix + "IDENTIFIER", mac);
            SetSetting(settings, prefix + "PASSWORD", password);
            break;
        }
        case cmYUX: {
            // A row an older program left with the bare identifier connects with its server's group code.
            const QString stored = YuxIdentifier::StoredForm(
                identifier, YuxIdentifier::ServerGroupCode(server.ConfigType, server.Protocol, server.ServerPassword));
            SetSetting(settings, "YUX_MODULE", moduleUid);
            SetSetting(settings, "YUX_SERVER", serverUid);
            // The stored form is split into a three-character group and a three-character module
            // part; for example, "ABC123" gives "ABC" and "123".
            SetSetting(settings, "YUX_GROUP_IDENTIFIER", stored.left(3));
            SetSetting(settings, "YUX_IDENTIFIER", stored.mid(3, 3));
            SetSetting(settings, "YUX_PASSWORD", password);
            break;
        }
        case cmUDP:
            SetSetting(settings, "UDP_MODULE", moduleUid);
            SetSetting(settings, "UDP_SERVER", serverUid);
            // For cmUDP the IDENTIFIER column fills UDP_MODULE_IP.
            SetSetting(settings, "UDP_MODULE_IP", identifier);
            SetSetting(settings, "UDP_PASSWORD", password);
            break;
        default:
            break;
        }
    }
    catch (const std::exception& e)
    {
        // Fields already set before the throw keep their new values, but mode is left as it was.
        LogLine(ltError, Sender("GetModuleFromManager"), QString::fromUtf8(e.what()));
        return false;
    }
    // mode is written only after every field of the chosen kind has been set.
    mode = *found;
    return true;
}

bool TModuleConnectionMapping::AddModuleToManager(bool storePassword, QString& moduleUid)
{
    const QString sender = Sender("AddModuleToManager");
    if (!m_Tables.cdsModule.Active() || !m_ConnectionSettings)
    {
        LogLine(ltError, sender, "The registry or the connection settings are not available");
        return false;
    }
    TMemData& settings = *m_ConnectionSettings;
    QString identifier;
    QString mac;
    QString server;
    QString display;
    QString passwordField;
    try
    {
        // The mode comes from the mode source or the connection manager, not from any row. cmNone
        // or any other mode returns false without a log line.
        switch (ConnectionMode())
        {
        case cmYUX: {
            const QString group = Setting(settings, "YUX_GROUP_IDENTIFIER");
            const QString yux = Setting(settings, "YUX_IDENTIFIER");
            // The reverse of the split in GetModuleFromManager: group and module part are joined,
            // for example "ABC" + "123" gives "ABC123", and shown as "ABC/123".
            identifier = group + yux;
            server = Setting(settings, "YUX_SERVER");
            display = group + "/" + yux;
            passwordField = "YUX_PASSWORD";
            break;
        }
        case cmVORNMon:
        case cmVornApi: {
            const QString prefix = ConnectionMode() == cmVornApi ? "VORNAPI_" : "VORNMON_";
            mac = Setting(settings, prefix + "IDENTIFIER");
            server = Setting(settings, prefix + "SERVER");
            display = mac;
            passwordField = prefix + "PASSWORD";
            break;
        }
        case cmUDP:
            identifier = Setting(settings, "UDP_MODULE_IP");
            server = Setting(settings, "UDP_SERVER");
            display = identifier;
            passwordField = "UDP_PASSWORD";
            break;
        default:
            return false;
        }
        // YUX and UDP fill only identifier, and the VORN modes fill only mac; if that one is
        // empty, there is no module to store.
        if (identifier.isEmpty() && mac.isEmpty())
        {
            LogLine(ltError, sender, "The connection names no module");
            return false;
        }
        // Clearing the setting itself also removes the password from the connection settings row,
        // and PASSWORD is then written empty below.
        if (!storePassword)
            SetSetting(settings, passwordField, QString());
        const QString password = Setting(settings, passwordField);

        bool found = false;
        if (mac.isEmpty())
        {
            // The registry may hold a YUX module with or without its server's group code; either way
            // it is this module, and it keeps the form the connection needs.
            QString uid;
            std::optional<QString> groupCode;
            // If either registry call fails it throws, so the catch below cancels the edit.
            TRegistryResult lookup = m_Registry.FindModuleUID(server, identifier, Registry::ModuleTypeQuarl4, uid);
            if (lookup)
                lookup = m_Registry.ServerGroupCode(server, groupCode);
            if (!lookup)
                throw ERegistryError(lookup);
            // The identifier takes its stored form so that a found row is rewritten to it and a
            // new row is created with it.
            identifier = YuxIdentifier::StoredForm(identifier, groupCode);
            // Locate moves cdsModule's cursor onto the match, and the SetValue calls below write
            // to that row; an empty uid counts as no match.
            found = !uid.isEmpty() && m_Tables.cdsModule.Locate("UID", uid);
        }
        else
            found = m_Tables.cdsModule.Locate(QStringList{"MAC_IDENTIFIER", "UID_SERVER"}, {mac, server});
        if (found)
        {
            // On a found row only IDENTIFIER (for YUX) and PASSWORD are rewritten; its name,
            // server and MAC stay.
            m_Editor.ModifyModule();
            if (mac.isEmpty())
                RegistryListAccess::SetValue(m_Tables.cdsModule, "IDENTIFIER", identifier);
        }
        else
        {
            m_Editor.AppendModule();
            RegistryListAccess::SetValue(m_Tables.cdsModule, "MAC_IDENTIFIER", mac);
            RegistryListAccess::SetValue(m_Tables.cdsModule, "IDENTIFIER", identifier);
            RegistryListAccess::SetValue(m_Tables.cdsModule, "UID_SERVER", server);
            // A new row is named after the display form in brackets, for example "[ABC/123]" for a
            // YUX module.
            RegistryListAccess::SetValue(m_Tables.cdsModule, "NAME", "[" + display + "]");
        }
        // PASSWORD is written on both paths: encrypted when storing is asked for and the password
        // is not empty, otherwise emptied.
        RegistryListAccess::SetValue(m_Tables.cdsModule, "PASSWORD",
                                     storePassword && !password.isEmpty() ? TEncryptionAES::EncryptPassword(password)
                                                                          : QString());
        // UID is read before PostModule and handed back to the caller through moduleUid.
        moduleUid = RegistryListAccess::Text(m_Tables.cdsModule, "UID");
        m_Editor.PostModule();
        return true;
    }
    catch (const ERegistryError& e)
    {
        // Cancelling drops the unposted edit before the error is rethrown or shown, and moduleUid
        // is cleared so no UID of an unposted row gets out.
        m_Editor.CancelModule();
        moduleUid.clear();
        // The other program holds the file: the connect goes on without storing. Any other failure
        // stops the connect; its caller shows it.
        if (!e.IsLocked())
            throw;
        m_Editor.ShowWriteError(e, sender);
    }
    catch (...)
    {
        m_Editor.CancelModule();
        moduleUid.clear();
        throw;
    }
    // Reached only after a locked-file error has been shown: false, with moduleUid empty.
    return false;
}

bool TModuleConnectionMapping::HasStoredPassword(const QString& moduleUid)
{
    const int row = RegistryListAccess::FindViewRow(m_Tables.cdsModule, "UID", moduleUid);
    // True only for a shown row whose stored PASSWORD is not empty.
    return !moduleUid.isEmpty() && row >= 0 &&
           !RegistryListAccess::ViewText(m_Tables.cdsModule, row, "PASSWORD").isEmpty();
}

TConnectionMode TModuleConnectionMapping::ConnectionMode() const
{
    // A mode source, once set, overrides the global manager; with neither, cmNone makes
    // AddModuleToManager return false.
    if (m_ConnectionModeSource)
        return m_ConnectionModeSource();
    return g_ConnectionManager ? g_ConnectionManager->ConnectionMode() : cmNone;
}
