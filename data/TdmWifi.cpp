// The Wi-Fi access point, the visible networks and the IP-source lookup.
#include "data/TdmWifi.h"

#include "data/QueueJob.h"
#include "data/TFieldCaptions.h"
#include "data/TGuard.h"
#include "data/TTableReply.h"
#include "data/TUiLink.h"
#include "data/TdmMain.h"

#include "Common/TBase64Encoder.h"
#include "Common/TEncryptionAES.h"
#include "Common/TLogger.h"
#include "Common/TSecrets.h"
#include "connection/TConnectionManager.h"
#include "connection/TDataSlot.h"
#include "platform/TDBHelper.h"
#include "platform/TIniFile.h"
#include "platform/TLanguageManager.h"

#include <QStringDecoder>

#include <mutex>

// Global pointer to the module; this file declares it null and never assigns it.
TdmWifi* dmWifi = nullptr;

namespace
{
// Sender names for the log lines of the stored list's refresh and of the visible list's refresh.
const QString RefreshSender = QStringLiteral("RefreshAPList (dmWifi)");
const QString Refresh2Sender = QStringLiteral("RefreshAPList2 (dmWifi)");
// The fields whose change marks the access point modified.
const QStringList MarkedFields = {"SSID", "WPA", "IS", "IP", "GW", "NM", "DNS1", "DNS2"};

// The mutex serialises every read and write of the two name-server strings done through the static
// functions below.
std::mutex g_DnsMutex;
// The built-in addresses are in force until SetStaticDns or LoadDnsSettings replaces them.
QString g_Dns1 = QString::fromLatin1(TdmWifi::BuiltInDns1);
QString g_Dns2 = QString::fromLatin1(TdmWifi::BuiltInDns2);

// Holds a nesting counter raised for its life.
class TCount
{
public:
    // Raises the referenced counter on construction and lowers it on destruction. Nested loads
    // therefore stack, and an exception still lowers the counter.
    explicit TCount(int& count) : m_Count(count) { ++m_Count; }
    ~TCount() { --m_Count; }
    TCount(const TCount&) = delete;
    TCount& operator=(const TCount&) = delete;

private:
    int& m_Count;
};

// The key in clear of a stored WPA value; empty on any failure.
QString DecryptWpa(const QString& wpa)
{
    const QByteArray base64 = wpa.toUtf8();
    // A strict Base64 check comes first: any invalid character gives an empty result instead of a
    // partial decode.
    if (!QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors))
        return QString();
    const QByteArray cipher = TBase64Encoder::DecodeBytes(base64);
    // The cipher text must be a non-empty whole number of 16-byte AES blocks; for example, 32
    // bytes passes and 20 fails.
    if (cipher.isEmpty() || cipher.size() % 16 != 0)
        return QString();
    QByteArray plain = TEncryptionAES::DecryptStringCBCAES(cipher, TSecrets::PasswordKey());
    // The decrypted bytes are cut off at the first zero byte.
    if (const qsizetype zero = plain.indexOf('\0'); zero >= 0)
        plain.truncate(zero);
    // A strict, stateless UTF-8 decode: invalid bytes, such as those from a wrong key, give an
    // empty key rather than garbled text.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(plain);
    return utf8.hasError() ? QString() : text;
}
} // namespace

void TdmWifi::RegisterTexts()
{
    // Default texts for the IP-source captions, the five signal classes, the chooser's search
    // entry, and the progress and warning messages.
    TLanguageManager::Instance().RegisterConstants({
        {"DHCP", "DHCP"},
        {"StaticIP", "Statikus IP-cím"},
        {"RssiValue0", "Unusable"},
        {"RssiValue1", "Not Good"},
        {"RssiValue2", "Okay"},
        {"RssiValue3", "Very Good"},
        {"RssiValue4", "Amazing"},
        {"SearchAPs", "Keresés"},
        {"SelectAPList", "A tárolt AP-k olvasása folyamatban van, kérem várjon!"},
        {"SelectVisibleAPList", "A látható AP-k listájának letöltése folyamatban van, kérem várjon!"},
        {"ScanAPs", "A modul utasítása a látható AP-k keresésére folyamatban van, kérem várjon!"},
        {"SsidNotFound", "A modul nem talált Wifi hálózatot, próbálja beírni az SSID-t a hálózat megtalálásához!"},
    });
}

// ---------------------------------------------------------------------------------------------
// Name servers of a static address

QString TdmWifi::StaticDns1()
{
    std::lock_guard lock(g_DnsMutex);
    return g_Dns1;
}

QString TdmWifi::StaticDns2()
{
    std::lock_guard lock(g_DnsMutex);
    return g_Dns2;
}

void TdmWifi::SetStaticDns(const QString& dns1, const QString& dns2)
{
    std::lock_guard lock(g_DnsMutex);
    g_Dns1 = dns1;
    g_Dns2 = dns2;
}

bool TdmWifi::LoadDnsSettings(const TIniFile& settings, QString& error)
{
    // The addresses in force are the defaults, so a missing key keeps its current value; both
    // values are trimmed before checking.
    QString values[2] = {settings.ReadString("WiFi", "StaticDns1", StaticDns1()).trimmed(),
                         settings.ReadString("WiFi", "StaticDns2", StaticDns2()).trimmed()};
    // Both values are checked before either is set, so one refused value leaves both unchanged.
    // The limit of 20 matches the size of the DNS1 and DNS2 fields; angle brackets and line breaks
    // are refused.
    for (const QString& value : values)
    {
        if (value.size() > 20 || value.contains(QChar('<')) || value.contains(QChar('>')) ||
            value.contains(QChar('\r')) || value.contains(QChar('\n')))
        {
            error = "StaticDns1 and StaticDns2 must be addresses of at most 20 characters";
            return false;
        }
    }
    SetStaticDns(values[0], values[1]);
    return true;
}

// ---------------------------------------------------------------------------------------------

TdmWifi::TdmWifi(TdmMain& main)
    : TdmBase("dmWifi"), TDeviceTable(main, mdAPList,
                                      {TConfigTable::APList,
                                       "APLIST",
                                       "SelectAPList",
                                       {"", "SSID", "WPA", "", "IS", "IP", "GW", "NM", "DNS1", "DNS2"},
                                       10,
                                       blFail,
                                       RefreshSender,
                                       {"WPA"}})
{
    RegisterTexts();
    // Fields and handlers must exist before Init appends rows, because the new-row and change
    // handlers are attached here.
    DeclareTables();
    RegisterStages();
    // The visible-list stage is registered with only a read action and no second callback.
    main.RegisterTableStage(TConfigTable::VisibleAPList, {[this] { ReadVisibleAPList(); }, nullptr});
    InitIpSources();
    Init();
    main.AddDeviceTableModule(this);
}

TdmWifi::~TdmWifi()
{
    // Undoes both stage registrations and the module-list entry made by the constructor.
    Main().RemoveDeviceTableModule(this);
    Main().RegisterTableStage(TConfigTable::APList, {});
    Main().RegisterTableStage(TConfigTable::VisibleAPList, {});
}

void TdmWifi::DeclareTables()
{
    TMemData& t = mdAPList;
    // Tag 1 marks the fields exchanged with the module, which is what the archive's value check
    // reads. The BACKUP and DISPLAY companions carry no tag.
    t.AddField("SSID", TFieldType::String, 64, 1).SetDisplayLabel(" ");
    // SSID.BACKUP keeps a name for the row, and SSID.DISPLAY mirrors SSID in both directions
    // through the change handlers below.
    t.AddField("SSID.BACKUP", TFieldType::String, 64);
    t.AddField("SSID.DISPLAY", TFieldType::String, 64);
    t.AddField("WPA", TFieldType::String, 200, 1).SetDisplayLabel(" ");
    // The key in clear: never part of the table's text form.
    TMemField& display = t.AddField("WPA.DISPLAY", TFieldType::String, 200);
    display.SetDisplayLabel("WPA");
    display.SetVisible(false);
    t.AddField("STATUS", TFieldType::Integer).SetDisplayLabel(" ");
    t.AddField("IS", TFieldType::Integer, 0, 1).SetDisplayLabel("IP-cím típus");
    t.AddField("IP", TFieldType::String, 16, 1).SetDisplayLabel("IP-cím");
    t.AddField("GW", TFieldType::String, 16, 1).SetDisplayLabel("Átjáró");
    t.AddField("NM", TFieldType::String, 16, 1).SetDisplayLabel("Netmaszk");
    t.AddField("DNS1", TFieldType::String, 20, 1).SetDisplayLabel("DNS 1.");
    t.AddField("DNS2", TFieldType::String, 20, 1).SetDisplayLabel("DNS 2.");
    t.OnNewRecord = [](TMemData& table) { TDBHelper::InitFieldsOnNewRecord(table); };
    // Each mirrored pair uses a guard flag (m_OnDataChange or m_OnEncrypting), so a value written
    // by one handler does not run the other handler back.
    t.FieldByName("SSID").OnChange = [this](TMemField& f) { mdAPListSSIDChange(f); };
    t.FieldByName("SSID.DISPLAY").OnChange = [this](TMemField& f) { mdAPListSSID_DISPLAYChange(f); };
    t.FieldByName("WPA").OnChange = [this](TMemField& f) { mdAPListWPAChange(f); };
    t.FieldByName("WPA.DISPLAY").OnChange = [this](TMemField& f) { mdAPListWPA_DISPLAYChange(f); };
    t.FieldByName("IS").OnChange = [this](TMemField& f) { mdAPListISChange(f); };
    // The address fields have no rule of their own: any change only marks the row modified.
    for (const char* name : {"IP", "GW", "NM", "DNS1", "DNS2"})
        t.FieldByName(name).OnChange = [this](TMemField&) { MarkModified(); };
    // The placeholder (state 4) is shown: only deleted rows are hidden.
    t.OnFilterRecord = [](TMemData& table) { return table.FieldByName("STATUS").AsInteger() != ssDeleted; };
    t.SetFiltered(true);

    mdIpSource.AddField("ID", TFieldType::Integer);
    mdIpSource.AddField("CAPTION", TFieldType::String, 25);

    mdVisibleAPList.AddField("SSID", TFieldType::String, 64);
    mdVisibleAPList.AddField("RSSI", TFieldType::Integer);
    mdVisibleAPList.AddField("RSSI.DISPLAY", TFieldType::String, 50);
    // Every RSSI change refreshes its signal-class text; a null RSSI clears that text.
    mdVisibleAPList.FieldByName("RSSI").OnChange = [](TMemField& f) {
        f.DataSet().FieldByName("RSSI.DISPLAY").SetAsString(f.IsNull() ? QString() : RssiClass(f.AsInteger()));
    };
}

QString TdmWifi::RssiClass(int rssi)
{
    // The ranges are: below -80 is class 0, -80 to -71 is class 1, -70 to -68 is class 2, -67 to
    // -31 is class 3, and above -31 is class 4. For example, -75 gives RssiValue1, and the stored
    // network's -100 gives RssiValue0.
    if (rssi < -80)
        return LangText("RssiValue0");
    if (rssi <= -71)
        return LangText("RssiValue1");
    if (rssi <= -68)
        return LangText("RssiValue2");
    if (rssi <= -31)
        return LangText("RssiValue3");
    return LangText("RssiValue4");
}

void TdmWifi::Init()
{
    InitAPList();
    InitVisibleAPList();
}

void TdmWifi::Localize()
{
    FieldCaptions::Apply(mdVisibleAPList, {
                                              {"SSID", "ColumnSsid", "SSID"},
                                              {"RSSI", "ColumnRssi", "RSSI"},
                                              {"RSSI.DISPLAY", "ColumnSignalStrength", "Jelerősség"},
                                          });
    // Rebuilt because their captions and the search entry come from LangText; the rebuild drops
    // any scanned networks.
    InitIpSources();
    InitVisibleAPList();
}

void TdmWifi::AppendPlaceholder()
{
    // The row is appended and marked ssSkip but not posted here, so it stays in insert state.
    mdAPList.Append();
    mdAPList.FieldByName("STATUS").SetAsInteger(ssSkip);
}

void TdmWifi::InitAPList()
{
    // The loading counter keeps the new-row defaults and the field handlers from marking anything
    // modified.
    TCount loading(m_Loading);
    TViewsOff off(mdAPList);
    mdAPList.Close();
    mdAPList.Open();
    mdAPList.SetFiltered(true);
    AppendPlaceholder();
}

void TdmWifi::InitIpSources()
{
    TViewsOff off(mdIpSource);
    mdIpSource.Close();
    mdIpSource.Open();
    // Two fixed rows, ID 0 for DHCP and ID 1 for a static address, matching the zero and nonzero
    // IS values that mdAPListISChange tells apart.
    for (const auto& [id, text] : {std::pair<int, const char*>{0, "DHCP"}, {1, "StaticIP"}})
    {
        mdIpSource.Append();
        mdIpSource.FieldByName("ID").SetAsInteger(id);
        mdIpSource.FieldByName("CAPTION").SetAsString(LangText(text));
        mdIpSource.Post();
    }
    mdIpSource.First();
}

void TdmWifi::InitVisibleAPList()
{
    TViewsOff off(mdVisibleAPList);
    mdVisibleAPList.Close();
    mdVisibleAPList.Open();
    // The search entry is offered only over a live USB connection.
    if (g_ConnectionManager && g_ConnectionManager->Connected() && g_ConnectionManager->ConnectionMode() == cmUSB)
    {
        mdVisibleAPList.Append();
        mdVisibleAPList.FieldByName("SSID").SetAsString(LangText("SearchAPs"));
        mdVisibleAPList.Post();
    }
    // The stored network is added with signal -100 only when mdAPList has exactly one row and that
    // row has a name, so a later scan can update it. Otherwise one empty row is added.
    const QString stored = mdAPList.Active() ? mdAPList.FieldByName("SSID").AsString() : QString();
    mdVisibleAPList.Append();
    if (mdAPList.Active() && mdAPList.RecordCount() == 1 && !stored.isEmpty())
    {
        mdVisibleAPList.FieldByName("SSID").SetAsString(stored);
        mdVisibleAPList.FieldByName("RSSI").SetAsInteger(-100);
    }
    else
        mdVisibleAPList.FieldByName("SSID").SetAsString(QString());
    mdVisibleAPList.Post();
}

// ---------------------------------------------------------------------------------------------
// Field rules

void TdmWifi::MarkModified()
{
    // Nothing is marked while loading or outside edit. Only ssNone becomes ssModified, so new,
    // skipped and deleted rows keep their state.
    if (m_Loading > 0 || !mdAPList.Editing())
        return;
    TMemField& status = mdAPList.FieldByName("STATUS");
    if (status.AsInteger() == ssNone)
        status.SetAsInteger(ssModified);
}

void TdmWifi::mdAPListSSIDChange(TMemField& field)
{
    MarkModified();
    TMemField& status = mdAPList.FieldByName("STATUS");
    // A row without a name is not sent; once it has one it is a new access point.
    if (m_Loading == 0 && status.AsInteger() == ssSkip && !field.AsString().isEmpty())
        status.SetAsInteger(ssNew);
    else if (m_Loading == 0 && status.AsInteger() == ssNew && field.AsString().isEmpty())
        status.SetAsInteger(ssSkip);
    // SSID.BACKUP follows the name only while the row is new or skipped; a row read from the
    // module keeps the name it was read with.
    if (status.AsInteger() == ssNew || status.AsInteger() == ssSkip)
        mdAPList.FieldByName("SSID.BACKUP").SetAsString(field.AsString());
    // The guard stops the SSID.DISPLAY handler from writing the value straight back into SSID.
    if (m_OnDataChange)
        return;
    TGuard guard(m_OnDataChange);
    mdAPList.FieldByName("SSID.DISPLAY").SetAsString(field.AsString());
}

void TdmWifi::mdAPListSSID_DISPLAYChange(TMemField& field)
{
    if (m_OnDataChange)
        return;
    TGuard guard(m_OnDataChange);
    // The search entry of the chooser is not a network.
    if (field.AsString() != LangText("SearchAPs"))
        mdAPList.FieldByName("SSID").SetAsString(field.AsString());
}

void TdmWifi::mdAPListWPAChange(TMemField& field)
{
    MarkModified();
    // Under the guard, decrypting into WPA.DISPLAY does not encrypt it back into WPA. A key that
    // fails to decrypt shows as empty without erasing WPA.
    if (m_OnEncrypting)
        return;
    TGuard guard(m_OnEncrypting);
    mdAPList.FieldByName("WPA.DISPLAY")
        .SetAsString(field.AsString().isEmpty() ? QString() : DecryptWpa(field.AsString()));
}

void TdmWifi::mdAPListWPA_DISPLAYChange(TMemField& field)
{
    if (m_OnEncrypting)
        return;
    TGuard guard(m_OnEncrypting);
    const QString key = field.AsString();
    // A key entered in clear is stored encrypted, and clearing it clears WPA. WPA's own handler
    // still marks the row modified but skips its decrypt under the guard.
    mdAPList.FieldByName("WPA").SetAsString(key.isEmpty() ? QString() : TEncryptionAES::EncryptPassword(key));
}

void TdmWifi::mdAPListISChange(TMemField& field)
{
    MarkModified();
    // During loads, the address values read in are kept as they came.
    if (m_Loading > 0)
        return;
    // A static address (nonzero) gets the configured name servers. DHCP (0) clears every address
    // field, and each clear marks the row modified again.
    if (field.AsInteger() != 0)
    {
        mdAPList.FieldByName("DNS1").SetAsString(StaticDns1());
        mdAPList.FieldByName("DNS2").SetAsString(StaticDns2());
        return;
    }
    for (const char* name : {"IP", "GW", "NM", "DNS1", "DNS2"})
        mdAPList.FieldByName(name).SetAsString(QString());
}

// ---------------------------------------------------------------------------------------------
// The stored access point's read

void TdmWifi::BeforeRefresh()
{
    // Raised here and lowered in AfterRefresh, so every stored line loads without marking rows
    // modified.
    ++m_Loading;
    mdAPList.Close();
    mdAPList.Open();
    mdAPList.SetFiltered(true);
}

void TdmWifi::StoreLine(const QStringList& values)
{
    // Reply columns 0 and 3 are not stored. Column 1 is the name, 2 the encrypted key, 4 the IP
    // source, and 5 to 9 the addresses.
    mdAPList.Append();
    mdAPList.FieldByName("SSID.BACKUP").SetAsString(values[1]);
    mdAPList.FieldByName("SSID").SetAsString(values[1]);
    mdAPList.FieldByName("WPA").SetAsString(values[2]);
    SetPiece(mdAPList.FieldByName("IS"), values[4]);
    for (const auto& [field, at] :
         {std::pair<const char*, int>{"IP", 5}, {"GW", 6}, {"NM", 7}, {"DNS1", 8}, {"DNS2", 9}})
        mdAPList.FieldByName(field).SetAsString(values[at]);
    // STATUS is set last, after the field handlers have run, marking the row as read from the
    // module.
    mdAPList.FieldByName("STATUS").SetAsInteger(ssNone);
    mdAPList.Post();
}

void TdmWifi::AfterRefresh()
{
    mdAPList.First();
    // An empty reply leaves the placeholder row, so a network can still be entered.
    if (mdAPList.IsEmpty())
        AppendPlaceholder();
    --m_Loading;
}

// ---------------------------------------------------------------------------------------------
// The visible networks

void TdmWifi::ReadVisibleAPList()
{
    TdmMain& main = Main();
    // A sequence is running when the operation status is set and its type is not negative.
    const bool inSequence = main.Setting("READ_WRITE_OPERATION_STATUS").AsInteger() != 0 &&
                            main.Setting("READ_WRITE_OPERATION_TYPE").AsInteger() >= 0;
    // Without Wi-Fi there is nothing to read, so a running sequence is stepped and finished at
    // once.
    if (!main.Setting("IS_WIFI_VERSION").AsBoolean())
    {
        if (inSequence)
        {
            main.StepOperationStatusCallback();
            main.SuccessReadOperationStatusCallback();
        }
        return;
    }
    QueueVisibleAPListRead(false, inSequence);
}

void TdmWifi::ReadVisibleAPList2()
{
    QueueVisibleAPListRead(true, false);
}

void TdmWifi::QueueVisibleAPListRead(bool silent, bool inSequence)
{
    TJob job;
    job.JobType = jtSelect;
    job.Table = QStringLiteral("APSR");
    job.SilentMode = silent;
    job.ProgressbarText = LangText("SelectVisibleAPList");
    const QString sender = QStringLiteral("ReadVisibleAPList (dmWifi)");
    if (!inSequence)
    {
        // Outside a sequence: no counter is raised and none is reset.
        job.CallbackProcedure = [this] { RefreshAPList2(); };
        (void)QueueJob(job, sender);
        return;
    }
    // Steps once before queueing and once more in FinishVisibleAPListRead, which then reports the
    // read sequence as successful.
    Main().StepOperationStatusCallback();
    job.CallbackProcedure = [this] {
        RefreshAPList2();
        FinishVisibleAPListRead();
    };
    // A failed read of the visible networks keeps the tables read so far.
    job.CallbackProcedureCaseOfFailure = [this] { Main().ResetReadWriteOperationStatus(); };
    // Queued as a stage job, unlike the plain QueueJob used outside a sequence.
    Main().QueueStageJob(job, sender);
}

void TdmWifi::FinishVisibleAPListRead()
{
    Main().StepOperationStatusCallback();
    Main().SuccessReadOperationStatusCallback();
}

void TdmWifi::RefreshAPList2()
{
    // With no data slot the reply text is empty, which adds no network and may raise the not-found
    // warning.
    TDataSlot* slot = g_DataSlot.load();
    RefreshAPList2From(slot ? slot->ResultText() : QString());
}

void TdmWifi::RefreshAPList2From(const QString& resultText)
{
    {
        TViewsOff off(mdVisibleAPList);
        // The list is rebuilt with its default rows before the reply rows are added, all with
        // views off.
        InitVisibleAPList();
        QString text = resultText;
        // Every '>' is removed and the text is split at carriage returns. The piece after the last
        // one is not counted, so "a\rb\r" gives 2 lines and an empty text gives 0.
        text.remove(QChar('>'));
        const QStringList lines = text.split(QChar('\r'));
        const qsizetype count = lines.size() - 1;
        LogLine(ltDebug, Refresh2Sender, "Count = " + QString::number(count));
        const QString stored = mdAPList.Active() ? mdAPList.FieldByName("SSID").AsString() : QString();
        for (qsizetype i = 0; i < count; ++i)
        {
            LogLine(ltDebug, Refresh2Sender, lines[i]);
            // The first character is dropped and the rest is split at '<'. For example,
            // "x<Net<-65" gives the pieces "", "Net" and "-65", so the row gets SSID Net and RSSI
            // -65 (RssiValue3).
            const QStringList pieces = lines[i].mid(1).split(QChar('<'));
            bool ok = false;
            const int rssi = pieces.size() >= 3 ? pieces[2].trimmed().toInt(&ok) : 0;
            // A line with fewer than three pieces, or with a signal that is not a number, is
            // logged and skipped.
            if (!ok)
            {
                LogLine(ltWarning, Refresh2Sender, "APSR, skipped line " + QString::number(i + 1));
                continue;
            }
            // The stored network's row (signal -100) takes its reported signal; any other is added.
            if (pieces[1] != stored || !mdVisibleAPList.Locate("SSID", pieces[1]))
            {
                mdVisibleAPList.Append();
                mdVisibleAPList.FieldByName("SSID").SetAsString(pieces[1]);
            }
            else
                mdVisibleAPList.Edit();
            mdVisibleAPList.FieldByName("RSSI").SetAsInteger(rssi);
            mdVisibleAPList.Post();
        }
        // The warning appears only when no line came back and no network name is stored.
        if (count <= 0 && mdAPList.Active() && mdAPList.FieldByName("SSID").AsString().isEmpty())
            UiLink().ShowWarning(LangText("SsidNotFound"));
    }
    // Cleared after the views are back on, ending the search that ScanAPs began.
    m_OnVisibleAPListRefresh = false;
}

void TdmWifi::ScanAPs()
{
    // The flag stays set until RefreshAPList2From handles the next visible-network reply.
    m_OnVisibleAPListRefresh = true;
    TJob job;
    job.JobType = jtWrite;
    // The scan is only ordered here as a write job; its result is read by a separate read of
    // "APSR".
    job.Todo = QStringLiteral("WiFi:SCAN=1");
    job.SilentMode = true;
    job.ProgressbarText = LangText("ScanAPs");
    (void)QueueJob(job, QStringLiteral("ScanAPs (dmWifi)"));
    // After queueing, the settings record a search in progress that is not ready.
    Main().SetSetting("ON_AP_SEARCH", true);
    Main().SetSetting("ON_AP_SEARCH_READY", false);
}

// ---------------------------------------------------------------------------------------------
// The text form

QByteArray TdmWifi::SaveAPList()
{
    return TDBHelper::SaveMemdataToBytes(mdAPList);
}

void TdmWifi::AfterArchiveLoad()
{
    // The field handlers mark nothing while the archive's rows are given their states.
    TCount loading(m_Loading);
    {
        TViewsOff off(mdAPList);
        mdAPList.CheckBrowseMode();
        for (mdAPList.First(); !mdAPList.Eof(); mdAPList.Next())
        {
            const QString ssid = mdAPList.FieldByName("SSID").AsString();
            mdAPList.Edit();
            // Named rows become new and unnamed ones skipped. BACKUP takes the name, so it holds
            // the archive's name even after a rename.
            mdAPList.FieldByName("STATUS").SetAsInteger(ssid.isEmpty() ? ssSkip : ssNew);
            mdAPList.FieldByName("SSID.BACKUP").SetAsString(ssid);
            mdAPList.Post();
        }
        if (mdAPList.IsEmpty())
            AppendPlaceholder();
        else
            mdAPList.First();
    }
    // Rebuilt after the views are back on, so the stored network from the archive can appear with
    // signal -100.
    InitVisibleAPList();
}

bool TdmWifi::LoadAPList(const QByteArray& data, QString* errorText)
{
    TCount loading(m_Loading);
    // The key in clear comes from WPA, also when an older text carries it.
    const bool loaded = TDBHelper::LoadMemdataFromBytes(mdAPList, data, "WPA.DISPLAY", errorText);
    // The placeholder is added only after a successful load; a failed load returns false without
    // it.
    if (loaded && mdAPList.IsEmpty())
        AppendPlaceholder();
    return loaded;
}
