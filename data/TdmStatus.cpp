#include "data/TdmStatus.h"

#include "Common/TApplicationManager.h"
#include "Common/TLogMask.h"
#include "Common/TLogger.h"
#include "connection/TConnectionManager.h"
#include "connection/TDataSlot.h"
#include "data/QueueJob.h"
#include "data/TFieldCaptions.h"
#include "data/TUiLink.h"
#include "platform/TDBHelper.h"
#include "platform/TLanguageManager.h"

#include <QLocale>

TdmStatusAndDebug* dmStatusAndDebug = nullptr;

namespace
{
const QStringList ReplyKeys = {"RFP", "DTS",   "FWv",  "REL1", "REL2", "IN1",  "IN2",  "IN3",  "IN4", "IN5",
                               "IN6", "SIMID", "GUTM", "PWR",  "ACT",  "PRN",  "TID",  "TPv",  "S1S", "S2S",
                               "S3S", "S4S",   "ARM",  "ADE",  "TAST", "WAPN", "WVER", "SUTM", "IUTM"};
// Position of the first key that only a 29-piece reply carries.
constexpr int FirstLongReplyPosition = 25;

QStringList Group1(bool usb, bool wifi)
{
    if (usb)
        return wifi ? QStringList{"FWv", "WVER", "TPv", "TID", "PWR", "ARM"}
                    : QStringList{"FWv", "SIMID", "TPv", "TID", "PWR", "ARM"};
    return wifi ? QStringList{"FWv", "TID", "PWR", "ARM"} : QStringList{"FWv", "SIMID", "TID", "PWR", "ARM"};
}
QStringList Group2(bool usb, bool wifi)
{
    if (usb)
        return wifi ? QStringList{"DTS", "IUTM", "SUTM"} : QStringList{"DTS", "IUTM", "SUTM", "GUTM", "GTRA"};
    return wifi ? QStringList{"DTS"} : QStringList{"DTS", "GUTM"};
}
QStringList Group3(bool usb, bool wifi)
{
    if (usb)
        return wifi ? QStringList{"WAPN", "RFP", "GIPA", "SCNT", "WSCP", "TAST"}
                    : QStringList{"PRN", "ACT", "RFP", "GIPA", "SCNT", "GST", "TAST"};
    return wifi ? QStringList{"WAPN", "RFP", "WSCP", "TAST"} : QStringList{"PRN", "ACT", "RFP", "TAST"};
}
QStringList Group4(bool fourInputs)
{
    return fourInputs ? QStringList{"IN1", "IN2", "IN3", "IN4", "REL1", "REL2"}
                      : QStringList{"IN1", "IN2", "IN3", "IN4", "IN5", "IN6", "REL2"};
}
const QStringList Group5 = {"S1S", "S2S", "S3S", "S4S"};

// Module text on one log line: secrets masked, line breaks escaped.
QString LogSafe(const QString& text)
{
    QString masked = TLogMask::MaskSecrets(text);
    masked.replace('\\', "\\\\").replace('\r', "\\r").replace('\n', "\\n");
    return masked;
}

QString ResultText()
{
    TDataSlot* slot = g_DataSlot.load();
    return slot ? slot->ResultText() : QString();
}

const QStringList EventStateFields = [] {
    QStringList fields{"M1", "M2", "M3", "M4", "C1", "C2"};
    for (int i = 1; i <= 10; ++i)
        fields << "S" + QString::number(i);
    for (int i = 1; i <= 10; ++i)
        fields << "T" + QString::number(i);
    for (int i = 1; i <= 4; ++i)
        fields << "E" + QString::number(i);
    for (int i = 1; i <= 4; ++i)
        fields << "P" + QString::number(i);
    return fields;
}();
constexpr int EventRecordPieces = 44;
} // namespace

void TdmStatusAndDebug::RegisterTexts()
{
    TLanguageManager::Instance().RegisterConstants({
        {"StatusGroup1", "Modul"},
        {"StatusGroup2", "Számlálók"},
        {"StatusGroup3", "Hálózat"},
        {"StatusGroup4", "Bemenetek / Kimenetek"},
        {"StatusGroup5", "Értesítési csatornák"},
        {"ServerState0", "Nincs konfigurálva"},
        {"ServerState1", "Kapcsolódás folyamatban"},
        {"ServerState2", "Kapcsolódva, normál működés"},
        {"ServerState3", "Sikertelen kapcsolódás, vagy autentikációs hiba"},
        {"ServerState4", "Vevő elutasította"},
        {"StatusItemFWV", "Firmware verzió"},
        {"StatusItemWVER", "Wifi firmware verzió"},
        {"StatusItemSIMID", "SIM azonostíó"},
        {"StatusItemTPV", "Típus"},
        {"StatusItemTID", "VORNMon ID"},
        {"StatusItemPWR", "Tápfeszültség"},
        {"StatusItemARM", "Élesítés állapota"},
        {"StatusItemDTS", "Rendszeridő"},
        {"StatusItemIUTM", "IP üzemidő"},
        {"StatusItemSUTM", "Üzemidő"},
        {"StatusItemGUTM", "GSM hálózat üzemidő"},
        {"StatusItemGTRA", "Forgalmazott adat"},
        {"StatusItemPRN", "Mobil szolgáltató"},
        {"StatusItemACT", "Adatkapcsolat típus"},
        {"StatusItemRFP", "Térerő"},
        {"StatusItemWRS", "RSSI"},
        {"StatusItemGIPA", "IP cím"},
        {"StatusItemSCNT", "Kapcsolatok száma"},
        {"StatusItemGST", "Modem státusz"},
        {"StatusItemTAST", "Felhő"},
        {"StatusItemWAPN", "WI-FI hálózat"},
        {"StatusItemWSCP", "WI-FI hálózatok keresése"},
        {"StatusItemIN1", "IN1"},
        {"StatusItemIN2", "IN2"},
        {"StatusItemIN3", "IN3"},
        {"StatusItemIN4", "IN4"},
        {"StatusItemIN5", "IN5"},
        {"StatusItemIN6", "IN6"},
        {"StatusItemREL1", "REL1"},
        {"StatusItemREL2", "REL2"},
        {"Output2", "Kimenet 2"},
        {"Output", "Kiemenet"},
        {"M1", "M1"},
        {"M2", "M2"},
        {"M3", "M3"},
        {"M4", "M4"},
        {"Default", "Alaphelyzet"},
        {"Active", "Aktív"},
        {"RssiValue0", "Unusable"},
        {"RssiValue1", "Not Good"},
        {"RssiValue2", "Okay"},
        {"RssiValue3", "Very Good"},
        {"RssiValue4", "Amazing"},
        {"Second", "másodperc"},
        {"StatusItemActGSM", "EDGE"},
        {"StatusItemActUTRAN", "UTRAN"},
        {"StatusItemActEUTRAN", "E_UTRAN"},
        {"Disarmed", "Kikapcsolt"},
        {"Armed", "Élesített"},
        {"Piece", "db"},
        {"Disconnected", "Kapcsolat bezárva"},
        {"Connected", "Kapcsolódva"},
        {"Disabled", "Kikapcsolva"},
        {"Yes", "Igen"},
        {"No", "Nem"},
        {"GetDebugLog", "Az adatok letöltése folyyamatban van, kérem várjon!"},
        {"ReadStatusInformations", "A státusz információk olvasása folyamatban van, kérem várjon!"},
        {"InitFollow", "Az adatok előkészítése folyamatban van, kérem várjon!"},
        {"StopFollow", "A követés leíállítása folyamatban van, kérem várjon!"},
        {"Arming", "Az élesítés folyamatban van, kérem várjon!"},
        {"Disarming", "A hatástalanítás folyamatban van, kérem várjon!"},
        {"ArmingSuccess", "Az éleítés sikeres!"},
        {"DisarmingSuccess", "A hatástalanítás sikeres!"},
        {"ArmingFailed", "Az élesítés sikertelen!"},
        {"DisarmingFailed", "A hatástalanítás sikertelen!"},
    });
}

const QStringList& TdmStatusAndDebug::StatusReplyKeys()
{
    return ReplyKeys;
}

TdmStatusAndDebug::TdmStatusAndDebug(const QString& logFolder, TStatusLinkInfo linkInfo)
    : TdmBase("dmStatusAndDebug"), m_LinkInfo(std::move(linkInfo))
{
    RegisterTexts();
    LogLine(ltDebug, "StartLoggers (dmMain)", "Start module logger..");
    if (!logFolder.isEmpty())
    {
        // The module log's banner names the program as the program log's does.
        TLoggerOptions options;
        if (g_ApplicationManager)
            options.program = g_ApplicationManager->LogProgram();
        m_DebugLogger = std::make_unique<TLogger>(logFolder, QString(), "module", QString(), TLoggerTiming{}, options);
    }

    using T = TFieldType;
    for (const char* name : {"ACT", "DTS", "FWV", "GIPA", "GST", "TPV", "TID", "PRN"})
        mdModuleStatus.AddField(name, T::String, 20);
    for (const char* name : {"GTRA", "GUTM", "IN1", "IN2", "IN3", "IN4",  "IN5",  "IN6", "IUTM", "RFP", "SCNT",
                             "SUTM", "S1S",  "S2S", "S3S", "S4S", "REL1", "REL2", "ARM", "ADE",  "WSCP"})
        mdModuleStatus.AddField(name, T::Integer);
    mdModuleStatus.AddField("SIMID", T::String, 36);
    mdModuleStatus.AddField("PWR", T::Float);
    mdModuleStatus.AddField("TAST", T::String, 5);
    mdModuleStatus.AddField("WAPN", T::String, 50);
    mdModuleStatus.AddField("MRSSI", T::String, 10);
    mdModuleStatus.AddField("WVER", T::String, 25);
    mdModuleStatus.FieldByName("ARM").OnChange = [](TMemField&) { UiLink().SetActionsVisibilities(); };
    mdModuleStatus.FieldByName("ADE").OnChange = [](TMemField& field) {
        LogLine(ltDebug, "ADE change", field.AsString());
        UiLink().SetActionsVisibilities();
    };
    mdModuleStatus.FieldByName("MRSSI").OnChange = [this](TMemField&) {
        if (!mdModuleStatus2.Active())
            return;
        for (int row = 0; row < mdModuleStatus2.RecordCount(); ++row)
            if (mdModuleStatus2.ViewText(row, mdModuleStatus2.FieldByName("ITEM.KEY").Index()) == "RFP")
            {
                const QString value = mdModuleStatus2.ViewText(row, mdModuleStatus2.FieldByName("ITEM.VALUE").Index());
                SetModuleStatusValue("RFP", value);
            }
    };

    mdModuleStatus2.AddField("GROUP.INDEX", T::Integer);
    mdModuleStatus2.AddField("ITEM.CAPTION", T::String, 50);
    mdModuleStatus2.AddField("ITEM.KEY", T::String, 5);
    mdModuleStatus2.AddField("ITEM.VALUE", T::String, 50);
    mdModuleStatus2.AddField("ITEM.VALUE.TEXT", T::String, 50);
    mdModuleStatus2.FieldByName("ITEM.VALUE").OnChange = [this](TMemField& field) {
        const QString key = mdModuleStatus2.FieldByName("ITEM.KEY").AsString();
        const QString value = field.AsString();
        QString text;
        try
        {
            text = DisplayText(key, value);
        }
        catch (const std::exception& e)
        {
            LogLine(ltError, "mdModuleStatus2ITEM_VALUEChange (dmMain)", QString::fromUtf8(e.what()));
            LogLine(ltError, "mdModuleStatus2ITEM_VALUEChange (dmMain)", "Key: " + key + " Value: " + LogSafe(value));
            text = "?";
        }
        if (!text.isNull())
            mdModuleStatus2.FieldByName("ITEM.VALUE.TEXT").SetAsString(text);
    };
    mdModuleStatus2Groups.AddField("VALUE", T::Integer);
    mdModuleStatus2Groups.AddField("CAPTION", T::String, 50);
    mdServerState.AddField("ID", T::Integer);
    mdServerState.AddField("CAPTION", T::String, 50);
    mdDebug.AddField("ARRIVED", T::DateTime);
    mdDebug.AddField("TYPE", T::Integer);
    mdDebug.AddField("EVENT", T::String, 500);
    mdDebug.AddField("IDENTIFIER", T::Integer);
    mdDebug.OnNewRecord = [](TMemData& table) {
        table.FieldByName("ARRIVED").SetAsDateTime(QDateTime::currentDateTime());
    };
    mdDebugLog.AddField("TIMESTAMP", T::String, 25);
    mdDebugLog.AddField("TEXT", T::String, 125);
    for (const char* name : {"RECORD_INDEX", "UID", "CTAB"})
        mdEvents.AddField(name, T::String, 10);
    mdEvents.AddField("NAME", T::String, 50);
    for (const char* name : {"CID_USER", "CID_CODE", "CID_PARTITION", "CID_ZONE"})
        mdEvents.AddField(name, T::String, 5);
    mdEvents.AddField("TIMESTAMP", T::DateTime);
    for (const QString& name : EventStateFields)
        mdEvents.AddField(name, T::String, 5);
    mdEvents.SetSortFields({{"TIMESTAMP", false}});
    mdEvents.OnNewRecord = [](TMemData& table) {
        TDBHelper::InitFieldsOnNewRecord(table);
        table.FieldByName("TIMESTAMP").SetAsDateTime(QDateTime::currentDateTime());
    };
    for (TMemData* table :
         {&mdModuleStatus, &mdModuleStatus2, &mdModuleStatus2Groups, &mdServerState, &mdDebug, &mdDebugLog, &mdEvents})
        table->Open();
}

TdmStatusAndDebug::~TdmStatusAndDebug() = default;

// ---------------------------------------------------------------------------------------------
// Surroundings

bool TdmStatusAndDebug::IsUsb() const
{
    if (m_LinkInfo.ConnectionMode)
        return m_LinkInfo.ConnectionMode() == cmUSB;
    return g_ConnectionManager && g_ConnectionManager->ConnectionMode() == cmUSB;
}

int TdmStatusAndDebug::Inputs() const
{
    if (m_LinkInfo.ConnectedModuleInputs)
        return m_LinkInfo.ConnectedModuleInputs();
    return g_ConnectionManager ? g_ConnectionManager->ConnectedModuleInputs() : 4;
}

bool TdmStatusAndDebug::IsWifi() const
{
    return Setting("IS_WIFI_VERSION", false).toBool();
}

QVariant TdmStatusAndDebug::Setting(const char* name, const QVariant& fallback) const
{
    const TMemField* field = m_Settings ? m_Settings->FindField(name) : nullptr;
    return field && !field->IsNull() ? field->Value() : fallback;
}

void TdmStatusAndDebug::SetSetting(const char* name, const QVariant& value)
{
    TMemField* field = m_Settings ? m_Settings->FindField(name) : nullptr;
    if (!field)
        return;
    if (!m_Settings->Editing())
        m_Settings->Edit();
    field->SetValue(value);
}

void TdmStatusAndDebug::ModuleLog(const QString& line)
{
    if (m_DebugLogger)
        m_DebugLogger->LogSimple(LogSafe(line));
}

QString TdmStatusAndDebug::TID() const
{
    return StatusValue("TID");
}

QString TdmStatusAndDebug::FWV() const
{
    return StatusValue("FWV");
}

QString TdmStatusAndDebug::StatusValue(const QString& name) const
{
    const TMemField* field = mdModuleStatus.Active() ? mdModuleStatus.FindField(name) : nullptr;
    return field && (mdModuleStatus.RecordCount() > 0 || mdModuleStatus.Editing()) ? field->AsString() : QString();
}

// ---------------------------------------------------------------------------------------------
// Base operations

void TdmStatusAndDebug::Init()
{
    LogLine(ltDebug, "Init (ddmStatusAndDebugmMain)", "Init..");
    {
        TControlsDisabled disabled(mdEvents);
        mdEvents.Close();
        mdEvents.Open();
    }
    mdDebugLog.Close();
    mdDebugLog.Open();
    {
        TControlsDisabled disabled(mdDebug);
        mdDebug.Close();
        mdDebug.Open();
    }
    InitModuleStatus();
    InitModuleStatus2();
}

void TdmStatusAndDebug::Localize()
{
    FieldCaptions::Apply(mdModuleStatus2, {
                                              {"GROUP.INDEX", "ColumnStatusGroup", "Csoport"},
                                              {"ITEM.CAPTION", "ColumnStatusItem", "Megnevezés"},
                                              {"ITEM.KEY", "ColumnStatusKey", "Kulcs"},
                                              {"ITEM.VALUE", "ColumnStatusRawValue", "Nyers érték"},
                                              {"ITEM.VALUE.TEXT", "ColumnStatusValue", "Érték"},
                                          });
    FieldCaptions::Apply(mdEvents, {
                                       {"NAME", "ColumnEvent", "Esemény"},
                                       {"CID_USER", "ColumnCidUser", "Felhasználó"},
                                       {"CID_CODE", "ColumnCidCode", "Kód"},
                                       {"CID_PARTITION", "ColumnCidPartition", "Partició"},
                                       {"CID_ZONE", "ColumnCidZone", "Zóna"},
                                       {"TIMESTAMP", "ColumnTimestamp", "Időpont"},
                                   });
    FieldCaptions::Apply(mdDebug, {
                                      {"ARRIVED", "ColumnTimestamp", "Időpont"},
                                      {"IDENTIFIER", "ColumnDebugIdentifier", "Azonosító"},
                                      {"EVENT", "ColumnEvent", "Esemény"},
                                  });
    FieldCaptions::Apply(mdDebugLog, {
                                         {"TIMESTAMP", "ColumnTimestamp", "Időpont"},
                                         {"TEXT", "ColumnEvent", "Esemény"},
                                     });
    RefreshModuleStatus2();
    {
        TControlsDisabled disabled(mdModuleStatus2Groups);
        mdModuleStatus2Groups.Close();
        mdModuleStatus2Groups.Open();
        for (int group = 1; group <= 5; ++group)
        {
            mdModuleStatus2Groups.Append();
            mdModuleStatus2Groups.FieldByName("VALUE").SetAsInteger(group);
            mdModuleStatus2Groups.FieldByName("CAPTION").SetAsString(LangText("StatusGroup" + QString::number(group)));
            mdModuleStatus2Groups.Post();
        }
    }
    TControlsDisabled disabled(mdServerState);
    mdServerState.Close();
    mdServerState.Open();
    for (int id = -1; id <= 4; ++id)
    {
        mdServerState.Append();
        mdServerState.FieldByName("ID").SetAsInteger(id);
        mdServerState.FieldByName("CAPTION").SetAsString(LangText("ServerState" + QString::number(qMax(id, 0))));
        mdServerState.Post();
    }
}

void TdmStatusAndDebug::InitModuleStatus()
{
    LogLine(ltDebug, "InitModuleStatus", QString());
    mdModuleStatus.Close();
    mdModuleStatus.Open();
    mdModuleStatus.Append();
}

// ---------------------------------------------------------------------------------------------
// Status tree

QString TdmStatusAndDebug::ItemCaption(const QString& key) const
{
    const int channel = Group5.indexOf(key) + 1;
    if (channel > 0)
    {
        const QString prefix = "IPC" + QString::number(channel) + ":CFG.";
        for (const char* suffix : {"NAME", "IP"})
        {
            const TMemField* field = m_Properties ? m_Properties->FindField(prefix + suffix) : nullptr;
            if (field && !field->AsString().isEmpty())
                return field->AsString();
        }
        return LangText("M" + QString::number(channel));
    }
    if (key == "REL2")
        return LangText(Inputs() == 4 ? "Output2" : "Output");
    if (key == "RFP" && IsWifi())
        return LangText("StatusItemWRS");
    return LangText("StatusItem" + key.toUpper());
}

void TdmStatusAndDebug::AppendTreeGroup(int group, const QStringList& keys)
{
    for (const QString& key : keys)
    {
        mdModuleStatus2.Append();
        mdModuleStatus2.FieldByName("GROUP.INDEX").SetAsInteger(group);
        mdModuleStatus2.FieldByName("ITEM.CAPTION").SetAsString(ItemCaption(key));
        mdModuleStatus2.FieldByName("ITEM.KEY").SetAsString(key);
        mdModuleStatus2.Post();
    }
}

void TdmStatusAndDebug::InitModuleStatus2()
{
    LogLine(ltDebug, "InitModuleStatus2", QString());
    TControlsDisabled disabled(mdModuleStatus2);
    mdModuleStatus2.Close();
    mdModuleStatus2.Open();
    const bool usb = IsUsb();
    const bool wifi = IsWifi();
    AppendTreeGroup(1, Group1(usb, wifi));
    AppendTreeGroup(2, Group2(usb, wifi));
    AppendTreeGroup(3, Group3(usb, wifi));
    AppendTreeGroup(4, Group4(Inputs() == 4));
    AppendTreeGroup(5, Group5);
}

void TdmStatusAndDebug::RefreshModuleStatus2()
{
    if (!mdModuleStatus2.Active() || mdModuleStatus2.IsEmpty())
    {
        InitModuleStatus2();
        return;
    }
    mdModuleStatus2.CheckBrowseMode();
    TControlsDisabled disabled(mdModuleStatus2);
    const TBookmark bookmark = mdModuleStatus2.GetBookmark();
    for (mdModuleStatus2.First(); !mdModuleStatus2.Eof(); mdModuleStatus2.Next())
    {
        mdModuleStatus2.Edit();
        mdModuleStatus2.FieldByName("ITEM.CAPTION")
            .SetAsString(ItemCaption(mdModuleStatus2.FieldByName("ITEM.KEY").AsString()));
        mdModuleStatus2.Post();
    }
    (void)mdModuleStatus2.GotoBookmark(bookmark);
}

void TdmStatusAndDebug::SetModuleStatusValue(const QString& key, const QString& value)
{
    if (!mdModuleStatus2.Active())
        return;
    mdModuleStatus2.CheckBrowseMode();
    TControlsDisabled disabled(mdModuleStatus2);
    const TBookmark bookmark = mdModuleStatus2.IsEmpty() ? TBookmark{} : mdModuleStatus2.GetBookmark();
    // ITEM.KEY matches exactly, case included ("FWv", "TPv").
    for (mdModuleStatus2.First(); !mdModuleStatus2.Eof(); mdModuleStatus2.Next())
    {
        if (mdModuleStatus2.FieldByName("ITEM.KEY").AsString() != key)
            continue;
        mdModuleStatus2.Edit();
        try
        {
            mdModuleStatus2.FieldByName("ITEM.VALUE").SetAsString(value);
            mdModuleStatus2.Post();
        }
        catch (...)
        {
            mdModuleStatus2.Cancel();
            throw;
        }
        break;
    }
    if (!bookmark.IsNull())
        (void)mdModuleStatus2.GotoBookmark(bookmark);
}

QString TdmStatusAndDebug::DisplayText(const QString& key, const QString& v) const
{
    static const QRegularExpression inputKey("^IN[1-6]$");
    if (inputKey.match(key).hasMatch())
        return v.isEmpty() ? QString("") : LangText(v == "1" ? "Default" : "Active");
    if (key == "REL1" || key == "REL2" || key == "ARM")
    {
        UiLink().SetArmAndOutputCaptions();
        if (v.isEmpty())
            return QString("");
        if (key == "ARM")
            return LangText(v == "0" ? "Disarmed" : "Armed");
        return LangText(v == "0" ? "Default" : "Active");
    }
    if (key == "RFP" || key == "WRS")
    {
        if (v.isEmpty())
            return QString("");
        QString text = LangText("RssiValue" + v);
        const QString mrssi = StatusValue("MRSSI");
        if (key == "RFP" && !mrssi.isEmpty() &&
            (Setting("POWER_USER", false).toBool() || Setting("PRODUCTION", false).toBool()))
            text += IsWifi() ? " (" + mrssi + " dB)" : " (" + mrssi + ")";
        return text;
    }
    if (key == "TID")
    {
        UiLink().RedrawIdentifierQrCode();
        return v;
    }
    if (key == "IUTM" || key == "SUTM" || key == "GUTM")
        return v.isEmpty() ? QString("") : v + " " + LangText("Second");
    if (key == "GTRA")
        return v.isEmpty() ? QString("") : v + " B";
    if (key == "SCNT")
        return v.isEmpty() ? QString("") : v + " " + LangText("Piece");
    if (key == "TPv")
    {
        const QString name = QString(v).replace(' ', '_');
        return !v.isEmpty() && TLanguageManager::Instance().HasConstant(name) ? LangText(name) : v;
    }
    if (key == "ACT")
    {
        const QString name = "StatusItemAct" + QString(v).remove('-');
        return !v.isEmpty() && TLanguageManager::Instance().HasConstant(name) ? LangText(name) : v;
    }
    if (Group5.contains(key))
    {
        bool number = false;
        const int id = v.toInt(&number);
        if (v.isEmpty() || !number || id < -1 || id > 4)
            return QString("");
        return LangText("ServerState" + QString::number(qMax(id, 0)));
    }
    if (key == "PWR")
    {
        bool number = false;
        const int millivolts = v.toInt(&number);
        return number ? QLocale().toString(millivolts / 1000.0, 'f', 2) + " V" : QString("");
    }
    if (key == "SIMID")
    {
        if (TMemField* field = m_Properties ? m_Properties->FindField("SYS:ID.SIM1") : nullptr)
        {
            if (!m_Properties->Editing())
                m_Properties->Edit();
            field->SetAsString(v);
        }
        return v;
    }
    if (key == "TAST")
    {
        if (v == "0")
            return LangText("Disconnected");
        if (v == "1")
            return LangText("Connected");
        if (v == "2")
            return LangText("Disabled");
        return QString(); // null: the display text stays as it was
    }
    if (key == "PRN")
    {
        if (!v.isEmpty() && Setting("ON_GSM_OP_SEARCH", false).toBool())
            const_cast<TdmStatusAndDebug*>(this)->SetSetting("ON_GSM_OP_SEARCH_READY", true);
        return v;
    }
    if (key == "WSCP")
    {
        UiLink().SetActionsVisibilities();
        if (v == "0" && Setting("ON_AP_SEARCH", false).toBool())
            const_cast<TdmStatusAndDebug*>(this)->SetSetting("ON_AP_SEARCH_READY", true);
        return LangText(v == "1" ? "Yes" : "No");
    }
    if (key == "DTS")
    {
        if (v.isEmpty())
            return QString("");
        const QDateTime time = QDateTime::fromString(v, "yyyy.MM.dd. HH:mm:ss");
        if (!time.isValid())
            throw std::runtime_error("not a date-time");
        return MemDataText::DateTimeText(time);
    }
    return v;
}

// ---------------------------------------------------------------------------------------------
// Status row

void TdmStatusAndDebug::SetStatusField(const QString& name, const QString& value)
{
    TMemField* field = mdModuleStatus.FindField(name);
    if (!field)
        return;
    if (!mdModuleStatus.Editing())
        mdModuleStatus.Edit();
    field->SetAsString(value);
}

void TdmStatusAndDebug::GetStatus()
{
    LogLine(ltDebug, "GetStatus (dmMain)", "Get..");
    TJob job;
    job.JobType = jtGetStatus;
    job.Todo = "REM:STS1?";
    job.ForcedCallback = true;
    job.CallbackProcedure = [this] { GetStatusSucces(ResultText()); };
    job.ProgressbarText = LangText("ReadStatusInformations");
    // Offered once; while another job runs the request is dropped and the page keeps what it shows.
    TDataSlot* slot = g_DataSlot.load();
    if (!slot || !slot->CreateJob(job))
    {
        LogLine(ltDebug, "GetStatus (dmMain)", "The data slot is busy; nothing was asked.");
        return;
    }
    // The callback runs through the main thread's queue, so after this reset.
    InitModuleStatus();
    InitModuleStatus2();
}

void TdmStatusAndDebug::GetStatusSucces(const QString& reply)
{
    const QString sender = QStringLiteral("GetStatusSucces (dmMain)");
    const QStringList pieces = QString(reply).remove('>').split('<');
    const int available = static_cast<int>(pieces.size()) - 1;
    // The row the reset left unposted is dropped.
    mdModuleStatus.Cancel();
    mdModuleStatus.Append();
    try
    {
        if (available < FirstLongReplyPosition - 1)
            throw std::runtime_error("The status reply has " + std::to_string(available) + " values, not 24 or more");
        const int positions = qMin(available, static_cast<int>(ReplyKeys.size()));
        for (int position = 1; position <= positions; ++position)
        {
            const QString key = ReplyKeys[position - 1].toUpper();
            QString value = pieces[position];
            if (key == "GUTM" && value.isEmpty())
                value = "0";
            mdModuleStatus.FieldByName(key).SetAsString(value);
        }
        mdModuleStatus.Post();
    }
    catch (const std::exception& e)
    {
        LogLine(ltError, sender, QString::fromUtf8(e.what()));
        mdModuleStatus.Cancel();
    }
    const int positions = qMin(available, static_cast<int>(ReplyKeys.size()));
    for (int position = 1; position <= positions; ++position)
    {
        try
        {
            SetModuleStatusValue(ReplyKeys[position - 1], pieces[position]);
        }
        catch (const std::exception& e)
        {
            LogLine(ltError, sender,
                    "Key = " + ReplyKeys[position - 1] + " value = " + LogSafe(pieces[position]) + ", " +
                        QString::fromUtf8(e.what()));
        }
    }
}

void TdmStatusAndDebug::ReceiveModuleStatusInformation(const QString& tag, const QString& information)
{
    if (Setting("ADMIN_PASSWORD_LEVEL", 0).toInt() <= 0)
        return;
    ModuleLog(tag + ": " + information);
    const QStringList parts = information.split('=');
    if (parts.size() != 2 || !parts[0].contains('{'))
        return;
    const QString key = parts[0].mid(parts[0].indexOf('{') + 1);
    const QString value = parts[1].left(parts[1].size() - 1);
    try
    {
        if (mdModuleStatus.FindField(key))
        {
            SetStatusField(key, value);
            mdModuleStatus.Post();
        }
        SetModuleStatusValue(key, value);
    }
    catch (const std::exception& e)
    {
        if (mdModuleStatus.Editing())
            mdModuleStatus.Cancel();
        LogLine(ltWarning, "ReceiveModuleStatusInformation (dmMain)",
                QString::fromUtf8(e.what()) + " Tag: " + tag + " Information: " + LogSafe(information));
    }
}

// ---------------------------------------------------------------------------------------------
// Debug lines and the stored debug log

void TdmStatusAndDebug::ReceiveDebugInformation(const QString& tag, const QString& information,
                                                const QDateTime& arrived, int idOfDebugType, bool unlimited)
{
    if (Setting("ADMIN_PASSWORD_LEVEL", 0).toInt() <= 0)
        return;
    mdDebug.CheckBrowseMode();
    TControlsDisabled disabled(mdDebug);
    mdDebug.Append();
    if (arrived.isValid())
        mdDebug.FieldByName("ARRIVED").SetAsDateTime(arrived);
    mdDebug.FieldByName("TYPE").SetAsInteger(idOfDebugType);
    const qsizetype close = information.indexOf(')');
    mdDebug.FieldByName("EVENT").SetAsString(close >= 0 ? information.mid(close + 1) : information);
    const qsizetype open = information.indexOf('(');
    bool number = false;
    const int identifier = open >= 0 && close > open ? information.mid(open + 1, close - open - 1).toInt(&number) : 0;
    mdDebug.FieldByName("IDENTIFIER").SetAsInteger(number ? identifier : 0);
    mdDebug.Post();
    ModuleLog(tag + ": " + information);
    if (!unlimited && mdDebug.RecordCount() > Setting("DEBUG_RECORDCOUNT_LIMIT", 500).toInt())
    {
        mdDebug.First();
        mdDebug.Delete();
        mdDebug.Last();
    }
}

void TdmStatusAndDebug::GetDebugLog(const QString& count)
{
    TJob job;
    job.JobType = jtGetDebugLog;
    job.Filter = count;
    job.CallbackProcedure = [this] { RefreshDebugLog(ResultText()); };
    job.CallbackProcedureCaseOfFailure = [this] { ShowDebugLog(); };
    job.ProgressbarText = LangText("GetDebugLog");
    mdDebugLog.Close();
    mdDebugLog.Open();
    mdDebugLog.DisableControls(); // ShowDebugLog ends the read
    if (!QueueJob(job, "GetDebugLog (dmMain)"))
        mdDebugLog.EnableControls();
}

void TdmStatusAndDebug::RefreshDebugLog(const QString& chunk)
{
    TControlsDisabled disabled(mdDebugLog);
    if (!mdDebugLog.Active())
        mdDebugLog.Open();
    mdDebugLog.CheckBrowseMode();
    const TBookmark bookmark = mdDebugLog.IsEmpty() ? TBookmark{} : mdDebugLog.GetBookmark();
    QStringList lines = chunk.split('\r');
    lines.removeLast();
    for (const QString& line : lines)
        AppendDebugLog(line);
    if (!bookmark.IsNull())
        (void)mdDebugLog.GotoBookmark(bookmark);
}

void TdmStatusAndDebug::ShowDebugLog()
{
    if (mdDebugLog.ControlsDisabled())
        mdDebugLog.EnableControls();
}

void TdmStatusAndDebug::AppendDebugLog(const QString& record)
{
    // "<index><time><text>"
    const QStringList pieces = QString(record).remove('<').split('>');
    mdDebugLog.Append();
    try
    {
        if (pieces.size() < 3)
            throw std::runtime_error("A debug-log line without its text");
        mdDebugLog.FieldByName("TIMESTAMP").SetAsString(pieces[1]);
        mdDebugLog.FieldByName("TEXT").SetAsString(pieces[2]);
        mdDebugLog.Post();
    }
    catch (const std::exception& e)
    {
        mdDebugLog.Cancel();
        LogLine(ltWarning, "AppendDebugLog (dmMain)", QString::fromUtf8(e.what()));
    }
}

// ---------------------------------------------------------------------------------------------
// Events

QString TdmStatusAndDebug::ReplaceEventStatusText(const QString& text)
{
    static const QStringList states = {"?", "*", "R", "E", "-", "T", "S", "D"};
    return states.contains(text) ? text : QStringLiteral("?");
}

void TdmStatusAndDebug::FollowEvents()
{
    SetSetting("EVENTS_FOLLOW", true);
    TJob job;
    job.JobType = jtFollow;
    job.Todo = "SLOG:ENABLED=" + Setting("SLOG_CHANNELS", "STATE,DEBUG,MSG,GSMA").toString() + ",DBEV";
    job.Filter = m_Count;
    job.CallbackProcedure = [this] { RefreshEvents(ResultText()); };
    job.CallbackProcedureCaseOfFailure = [this] { ShowEvents(); };
    job.ProgressbarText = LangText("InitFollow");
    mdEvents.Close();
    mdEvents.Open();
    mdEvents.DisableControls(); // ShowEvents ends the read
    if (!QueueJob(job, "FollowEvents (dmMain)"))
        mdEvents.EnableControls();
}

void TdmStatusAndDebug::ShowEvents()
{
    if (mdEvents.ControlsDisabled())
        mdEvents.EnableControls();
}

void TdmStatusAndDebug::RefreshEvents(const QString& chunk)
{
    TControlsDisabled disabled(mdEvents);
    if (!mdEvents.Active())
        mdEvents.Open();
    mdEvents.CheckBrowseMode();
    const TBookmark bookmark = mdEvents.IsEmpty() ? TBookmark{} : mdEvents.GetBookmark();
    QStringList lines = chunk.split('\r');
    lines.removeLast();
    bool kept = true;
    for (const QString& line : lines)
        kept = AppendEvent(line) && kept;
    if (kept && !bookmark.IsNull())
        (void)mdEvents.GotoBookmark(bookmark);
}

bool TdmStatusAndDebug::AppendEvent(const QString& record)
{
    const QStringList pieces = QString(record).remove('<').split('>');
    mdEvents.CheckBrowseMode();
    // An event the list holds already (its add notice came in before the read of the latest
    // events) keeps its one row and takes the values read.
    const bool known = pieces.size() >= EventRecordPieces && !pieces[1].isEmpty() && mdEvents.Locate("UID", pieces[1]);
    if (known)
        mdEvents.Edit();
    else
        mdEvents.Append();
    try
    {
        if (pieces.size() < EventRecordPieces)
            throw std::runtime_error("An event record of " + std::to_string(pieces.size()) + " pieces");
        mdEvents.FieldByName("RECORD_INDEX").SetAsString(pieces[0]);
        mdEvents.FieldByName("UID").SetAsString(pieces[1]);
        bool number = false;
        const qint64 seconds = pieces[2].toLongLong(&number);
        if (number)
            mdEvents.FieldByName("TIMESTAMP")
                .SetAsDateTime(QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toLocalTime());
        else
            mdEvents.FieldByName("TIMESTAMP").Clear();
        mdEvents.FieldByName("CTAB").SetAsString(pieces[4]);
        mdEvents.FieldByName("NAME").SetAsString(pieces[5]);
        mdEvents.FieldByName("CID_USER").SetAsString(pieces[6]);
        mdEvents.FieldByName("CID_CODE").SetAsString(pieces[7]);
        mdEvents.FieldByName("CID_PARTITION").SetAsString(pieces[8]);
        mdEvents.FieldByName("CID_ZONE").SetAsString(pieces[9]);
        for (int i = 0; i < EventStateFields.size(); ++i)
            mdEvents.FieldByName(EventStateFields[i]).SetAsString(ReplaceEventStatusText(pieces[10 + i]));
        mdEvents.Post();
    }
    catch (const std::exception& e)
    {
        mdEvents.Cancel();
        LogLine(ltWarning, "AppendEvent (dmMain)", QString::fromUtf8(e.what()));
        return true;
    }
    if (!known && mdEvents.RecordCount() > Setting("EVENTS_MAX_COUNT", 1000).toInt())
    {
        mdEvents.First();
        mdEvents.Delete();
        mdEvents.Last();
        return false;
    }
    return true;
}

void TdmStatusAndDebug::ReceiveEvents(const QString& tag, const QString& information)
{
    const QString sender = QStringLiteral("ReceiveEvents (dmMain)");
    ModuleLog(tag + ": " + information);
    TControlsDisabled disabled(mdEvents);
    if (!mdEvents.Active())
        mdEvents.Open();
    mdEvents.CheckBrowseMode();
    const TBookmark bookmark = mdEvents.IsEmpty() ? TBookmark{} : mdEvents.GetBookmark();
    const QStringList pieces = QString(information).replace("$$", "$").split('$');
    if (pieces.size() <= 2)
        return;
    const QString operation = pieces[1];
    const QString uid = pieces[2];
    const QString data = pieces.size() > 3 ? pieces[3] : QString();
    bool kept = true;
    if (operation == "mod")
    {
        if (pieces.size() > 3 && mdEvents.Locate("UID", uid))
        {
            const QStringList change = QString(data).remove(":<").remove(">:").split('=');
            TMemField* field = change.size() == 2 ? mdEvents.FindField(change[0]) : nullptr;
            if (!field)
            {
                LogLine(ltWarning, sender, "A change notice the event list cannot take: " + LogSafe(information));
            }
            else
            {
                mdEvents.Edit();
                try
                {
                    field->SetAsString(EventStateFields.contains(field->FieldName()) ? ReplaceEventStatusText(change[1])
                                                                                     : change[1]);
                    mdEvents.Post();
                }
                catch (const std::exception& e)
                {
                    mdEvents.Cancel();
                    LogLine(ltWarning, sender, QString::fromUtf8(e.what()) + ": " + LogSafe(information));
                }
            }
        }
    }
    else if (operation == "del")
    {
        if (mdEvents.Locate("UID", uid))
            mdEvents.Delete();
    }
    else if (operation == "add")
    {
        // The record's own UID is the first item of its data; the notice's second piece is the
        // module's record index.
        const QString record = "<" + uid + ">" + data;
        const QString recordUid = QString(data).remove('<').split('>').value(0);
        if (!mdEvents.Locate("UID", recordUid))
            kept = AppendEvent(record);
    }
    if (kept && mdEvents.BookmarkValid(bookmark))
        (void)mdEvents.GotoBookmark(bookmark);
}

void TdmStatusAndDebug::StopFollowEvents()
{
    SetSetting("EVENTS_FOLLOW", false);
    TJob job;
    job.JobType = jtWrite;
    job.Todo = "SLOG:ENABLED=" + Setting("SLOG_CHANNELS", "STATE,DEBUG,MSG,GSMA").toString();
    job.SilentMode = true;
    job.ProgressbarText = LangText("StopFollow");
    (void)QueueJob(job, "StopFollowEvents (dmMain)");
}

// ---------------------------------------------------------------------------------------------
// Outputs and arming

// Switching and arming are one-shot commands: they leave the read/write counter alone, so a read or
// write sequence can start as soon as they are queued.
void TdmStatusAndDebug::SetOutputState(int outputIndex, bool activation)
{
    TJob job;
    job.JobType = jtWrite;
    job.Todo = QString(outputIndex == 1 ? "IO:REL1=" : "IO:REL2=") + (activation ? "1" : "0");
    job.SilentMode = true;
    // Over USB the module's own status lines report the switch.
    if (!IsUsb())
        job.CallbackProcedure = [this, outputIndex, activation] { SetOutputStateSucces(outputIndex, activation); };
    (void)QueueJob(job, "SetOutputState (dmMain)");
}

void TdmStatusAndDebug::SetOutputStateSucces(int outputIndex, bool activation)
{
    // The commanded value, whatever the row showed before (a status line may have reported it).
    const QString key = outputIndex == 1 ? QStringLiteral("REL1") : QStringLiteral("REL2");
    const QString value = activation ? QStringLiteral("1") : QStringLiteral("0");
    SetStatusField(key, value);
    mdModuleStatus.Post();
    SetModuleStatusValue(key, value);
}

void TdmStatusAndDebug::Arm()
{
    TJob job;
    job.JobType = jtArm;
    job.Todo = "Quarl:ARM=1";
    job.ProgressbarText = LangText("Arming");
    job.CallbackProcedure = [this] { ArmSucces(ResultText()); };
    job.CallbackProcedureCaseOfFailure = [this] { ArmFailed(ResultText()); };
    (void)QueueJob(job, "Arm (dmMain)");
}

void TdmStatusAndDebug::Disarm()
{
    TJob job;
    job.JobType = jtDisarm;
    job.Todo = "Quarl:DISARM=1";
    job.ProgressbarText = LangText("Disarming");
    job.CallbackProcedure = [this] { ArmSucces(ResultText()); };
    job.CallbackProcedureCaseOfFailure = [this] { ArmFailed(ResultText()); };
    (void)QueueJob(job, "Disarm (dmMain)");
}

void TdmStatusAndDebug::ArmSucces(const QString& result)
{
    const bool armed = result == "ARM";
    UiLink().ShowInformation(LangText(armed ? "ArmingSuccess" : "DisarmingSuccess"));
    if (IsUsb())
        return;
    SetStatusField("ARM", armed ? "1" : "0");
    mdModuleStatus.Post();
    SetModuleStatusValue("ARM", armed ? "1" : "0");
}

void TdmStatusAndDebug::ArmFailed(const QString& result)
{
    UiLink().ShowInformation(LangText(result == "ARM" ? "ArmingFailed" : "DisarmingFailed"));
}
