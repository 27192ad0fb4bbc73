#pragma once

#include "data/TdmMainRules.h"

#include <QLocale>
#include <QString>

class TLookupLists;
class TMainSettings;
class TMemData;
class TMemField;
class TModuleRegistryLink;
class TPropertyTable;
class TRecipientLabels;

// The change rules of the property row. The module stores several parameters in a form the user
// should not edit (passwords encrypted, camera addresses in Base64, times in milliseconds, sizes in
// bytes, identifiers as numbers shown in hexadecimal, times with ":"), so the row keeps a companion
// beside each, and these rules keep the pair consistent whichever side changes: a user edit, a
// module read or an archive load. Further rules derive parameters from others (protocol, service
// mode, time zone, remote-access server), relabel and clear the recipient columns, fill the row's
// new-row defaults, and carry two settings over to the row (IMPORT, IS_PRO_VERSION).
//
// Each pair family has a guard, so a pair never loops; the quantity rules do nothing in the init
// phase. The quantity rules also serve the inputs' ISEN and OSEN groups (AttachQuantityRules).
class TPropertyRules
{
public:
    // Attaches the rules to the property row and the two settings.
    TPropertyRules(TMainSettings& settings, TPropertyTable& properties, TLookupLists& lists,
                   TRecipientLabels& recipients);
    TPropertyRules(const TPropertyRules&) = delete;
    TPropertyRules& operator=(const TPropertyRules&) = delete;

    // The registry, when it exists; without it only the built-in cloud server is known.
    void SetRegistryLink(TModuleRegistryLink* link) { m_RegistryLink = link; }

    // True while values arrive from the module (a read or write runs): quantities are then shown in
    // the largest unit that divides them instead of the unit the user chose.
    bool OnReadWriteData() const { return m_OnReadWriteData; }
    void SetOnReadWriteData(bool value) { m_OnReadWriteData = value; }
    // The locale whose time separator the shown time uses.
    const QLocale& FormatSettings() const { return m_FormatSettings; }
    void SetFormatSettings(const QLocale& locale) { m_FormatSettings = locale; }

    static TTimeQuantity OptimizeTimeMeValue(int currentQuantity);
    static TTimeQuantity OptimizeLsTimeMeValue(int currentQuantity);

    // Rules of a quantity group X, X.DISPLAY, X.ME, X.RATE of any table (the inputs' ISEN and OSEN).
    void AttachQuantityRules(TMemData& table, const QString& quantity);

    // The remote-access server's identifier as a read found it for the module's own address and
    // port: shown without the server rule, which would take the address and port from the registry.
    void ShowServerQuietly(const QString& serverUid);

private:
    void AttachPropertyRules();
    void AttachSettingRules();
    void mdModulePropertiesNewRecord(TMemData& table);
    void OnQuantityChange(TMemField& field);
    void OnMeasurementChange(TMemField& field);
    void OnHexValueChange(TMemField& field);
    void OnTimeValueChange(TMemField& field);
    void OnEncodedChange(TMemField& field);
    void OnUnitChange(TMemField& field);
    void OnZeroAsEmptyChange(TMemField& field);
    void OnServerChange(TMemField& field);
    void OnProtocolChange(TMemField& field);
    void OnServiceModeChange(TMemField& field);
    void OnTimeZoneChange(TMemField& field);

    TMainSettings& m_Settings;
    TPropertyTable& m_Properties;
    TLookupLists& m_Lists;
    TRecipientLabels& m_Recipients;
    TModuleRegistryLink* m_RegistryLink = nullptr;
    QLocale m_FormatSettings = QLocale::system();

    bool m_OnReadWriteData = false;
    bool m_OnEncrypting = false;
    bool m_OnHexValueChange = false;
    bool m_OnQuantityChange = false;
    bool m_DataChange = false;
    bool m_OnDataChange = false;
};
