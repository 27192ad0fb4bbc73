#pragma once

#include "data/TDeviceTable.h"
#include "data/TdmBase.h"
#include "platform/TMemData.h"

#include <QByteArray>
#include <QString>

class TdmMain;
class TIniFile;

// The Wi-Fi module's stored access point (table "APLIST": network name, WPA key, IP settings), the
// networks the module can see (table "APSR") with their signal classes, and the IP-source lookup.
// The module stores the WPA key only as EncryptPassword makes it (WPA); the key in clear
// (WPA.DISPLAY) lives here only: it is left out of the table's text form and rebuilt from WPA.
//
// Edits of the stored access point are marked modified unless rows are being loaded (Init, a read,
// a load of the table's text form). A row without a network name is never sent: the placeholder
// row that Init or an empty read leaves is in state 4 until a name is entered, and then new (1).
class TdmWifi : public TdmBase, public TDeviceTable
{
public:
    explicit TdmWifi(TdmMain& main);
    ~TdmWifi() override;

    // InitAPList, then InitVisibleAPList.
    void Init() override;
    // InitIpSources, then InitVisibleAPList.
    void Localize() override;

    // mdAPList empty, then one placeholder row, left in insert state.
    void InitAPList();
    void InitIpSources();
    // The visible list: the search entry over USB, then the stored network (signal -100) when there is
    // exactly one, else one empty row.
    void InitVisibleAPList();

    // Read stage of "APLIST" and its callback.
    void ReadAPList() { Read(); }
    void RefreshAPList() { Refresh(); }
    // Last read stage: the read of "APSR"; in the modem variant the read ends at once. Outside a
    // read or write sequence (the refresh action) it raises no counter and ends no sequence.
    void ReadVisibleAPList();
    // The same read, silent, never part of a sequence (the access-point search).
    void ReadVisibleAPList2();
    // The visible-network reply into mdVisibleAPList.
    void RefreshAPList2();
    void RefreshAPList2From(const QString& resultText);
    // Orders the module to scan for networks.
    void ScanAPs();

    bool OnVisibleAPListRefresh() const { return m_OnVisibleAPListRefresh; }
    void SetOnVisibleAPListRefresh(bool value) { m_OnVisibleAPListRefresh = value; }

    // The table's text form (".mds") without the key in clear, and its load (the key in clear rebuilt
    // from WPA; an older text that carries it still loads). The load marks nothing modified.
    QByteArray SaveAPList();
    [[nodiscard]] bool LoadAPList(const QByteArray& data, QString* errorText = nullptr);
    // After an archive's rows: none is in the module yet, so a named row is new (1) and an unnamed one
    // is not sent (4) until it gets a name; an empty list gets the placeholder.
    void AfterArchiveLoad() override;

    // The name servers a switch to a static address fills in: settings [WiFi] StaticDns1 and
    // StaticDns2 of the all-users ".common" file, with built-in defaults.
    static constexpr const char* BuiltInDns1 = "8.8.8.8";
    static constexpr const char* BuiltInDns2 = "8.8.4.4";
    static QString StaticDns1();
    static QString StaticDns2();
    static void SetStaticDns(const QString& dns1, const QString& dns2);
    // Missing keys keep the addresses in force; a value that cannot be an address is refused.
    [[nodiscard]] static bool LoadDnsSettings(const TIniFile& settings, QString& error);

    // The signal class's text of a signal strength.
    static QString RssiClass(int rssi);

    TMemData mdAPList{"mdAPList"};
    TMemData mdIpSource{"mdIpSource"};
    TMemData mdVisibleAPList{"mdVisibleAPList"};

    static void RegisterTexts();

private:
    void DeclareTables();
    void MarkModified();
    void mdAPListSSIDChange(TMemField& field);
    void mdAPListSSID_DISPLAYChange(TMemField& field);
    void mdAPListWPAChange(TMemField& field);
    void mdAPListWPA_DISPLAYChange(TMemField& field);
    void mdAPListISChange(TMemField& field);
    void AppendPlaceholder();
    // TDeviceTable: the reply replaces every row; an empty reply leaves the placeholder.
    void BeforeRefresh() override;
    void StoreLine(const QStringList& values) override;
    void AfterRefresh() override;
    void QueueVisibleAPListRead(bool silent, bool inSequence);
    void FinishVisibleAPListRead();

    bool m_OnEncrypting = false;
    bool m_OnDataChange = false;
    bool m_OnVisibleAPListRefresh = false;
    // Rows are being loaded (Init, a read, a load): nothing is marked modified.
    int m_Loading = 0;
};

extern TdmWifi* dmWifi;
