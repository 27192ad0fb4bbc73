#pragma once

#include "platform/TMemData.h"

#include <QList>
#include <QString>
#include <QVariant>

// Which rows of the Contact-ID list are shown.
enum TCidListFilter
{
    clfNone,     // every row
    clfNewEvent, // TYPE "1"
    clfRecovery  // TYPE "3"
};

// The small lookup tables behind the drop-down lists of the pages and dialogs: fixed value lists
// with captions by constant name, lists derived from the module's properties (the channels used
// for remote access, the push application slots, the network selection modes) and the two shipped
// reference lists (Contact-ID event codes and time zones). Each builder closes, reopens and fills
// its table with the table's views switched off. Main thread only.
class TLookupLists
{
public:
    // moduleName: the data module's name, as its log senders carry it. properties: the module's
    // property row, read by the lists derived from the configuration.
    TLookupLists(QString moduleName, const TMemData& properties);
    TLookupLists(const TLookupLists&) = delete;
    TLookupLists& operator=(const TLookupLists&) = delete;

    // The built-in texts of the captions.
    static void RegisterTexts();

    // Every list, in the language now in force, in the order a localisation rebuilds them.
    void Localize();

    void InitRpTypes();
    void InitMeasurements();
    void InitLsMeasurements();
    void InitProtocols();
    void InitAckMode();
    void InitIncomingCallMode();
    void InitDateFormat();
    void InitTabTypes();
    void InitTimeType();
    void InitYesNo();
    void InitFactoryResetLockStates();
    void InitUnknownIcomingCall();
    void InitEcmTypes();
    void InitGsmMode();
    void InitConnectionModes();
    void InitArmModes();
    void InitRemoteConnectionServers();
    void InitAppids();
    void InitNetworkSelectionModes();
    // The shipped lists: loaded once from the shared Common folder, captions by constant name.
    void InitCidList();
    void InitTimeZones();
    // The event codes' list is loaded when it is first needed (by its picker); from then on it
    // follows the language.
    void NeedCidList();

    void SetCidListFilter(TCidListFilter filter);
    TCidListFilter CidListFilter() const { return m_CidListFilter; }

    // Milliseconds per unit of mdMeasurements and mdLsMeasurements; 1 for an unknown unit.
    int GetRate(int measurement) const;
    int GetRateForLS(int measurement) const;

    TMemData mdRpTypes{"mdRpTypes"};
    TMemData mdMeasurements{"mdMeasurements"};
    TMemData mdLsMeasurements{"mdLsMeasurements"};
    TMemData mdProtocols{"mdProtocols"};
    TMemData mdAckMode{"mdAckMode"};
    TMemData mdIncomingCallMode{"mdIncomingCallMode"};
    TMemData mdDateFormat{"mdDateFormat"};
    TMemData mdTabTypes{"mdTabTypes"};
    TMemData mdTimeType{"mdTimeType"};
    TMemData mdYesNo{"mdYesNo"};
    TMemData mdFactoryResetLockStates{"mdFactoryResetLockStates"};
    TMemData mdUnknownIcomingCall{"mdUnknownIcomingCall"};
    TMemData mdEcmTypes{"mdEcmTypes"};
    TMemData mdGsmMode{"mdGsmMode"};
    TMemData mdConnectionModes{"mdConnectionModes"};
    TMemData mdArmModes{"mdArmModes"};
    TMemData mdRemoteConnectionServers{"mdRemoteConnectionServers"};
    TMemData mdAppids{"mdAppids"};
    TMemData mdNetworkSelectionModes{"mdNetworkSelectionModes"};
    TMemData mdCidList{"mdCidList"};
    TMemData mdTimeZones{"mdTimeZones"};

    // Names of the shipped lists in the shared Common folder.
    static constexpr const char* CidListFileName = "CidCodeNames.bla";
    static constexpr const char* TimeZoneListFileName = "TimeZoneInformations.bla";

private:
    void DeclareTables();
    // The fixed lists: rows of values in field order, the caption by constant name at the end.
    void FillList(TMemData& table, const QList<QVariantList>& rows);
    // Loads a shipped list once, then captions every row from the constant prefix + ID.
    void LoadReferenceList(TMemData& table, const QString& fileName, const QString& prefix,
                           const QString& captionField);
    // A property's text; empty while the property row is closed.
    QString PropertyText(const QString& name) const;

    QString m_ModuleName;
    const TMemData& m_Properties;
    TCidListFilter m_CidListFilter = clfNone;
    bool m_CidListLoaded = false;
};
