/*
 * Keeps the connected module's status row, debug lines and stored debug log, and sends the status,
 * output and arming commands. Each request goes out as a job. Its callback parses the reply,
 * writes the single row of mdModuleStatus, posts it, and then passes each value to the status tree
 * through SetModuleStatusValue. Unasked status and debug lines take the same route, but only while
 * ADMIN_PASSWORD_LEVEL is above zero. The constructor declares every field before it opens the
 * tables, and Localize refills the group and server-state lookups in the language now in force.
 */
#include "data/TdmStatus.h"

#include "Common/TApplicationManager.h"
#include "Common/TLogger.h"
#include "connection/TDataSlot.h"
#include "data/QueueJob.h"
#include "data/TFieldCaptions.h"
#include "data/TUiLink.h"
#include "platform/TLanguageManager.h"

// Starts null; nothing in this file assigns it.
TdmStatusAndDebug* dmStatusAndDebug = nullptr;

namespace
{
// The status reply's keys in reply order: piece n carries key n. "FWv" and "TPv" reach the row
// upper-cased as FWV and TPV, while the tree gets every key as written here. Pieces 1 to 24 (RFP
// through ADE) are required, and pieces 25 to 29 (TAST through IUTM) are taken when present.
const QStringList ReplyKeys = {"RFP", "DTS",   "FWv",  "REL1", "REL2", "IN1",  "IN2",  "IN3",  "IN4", "IN5",
                               "IN6", "SIMID", "GUTM", "PWR",  "ACT",  "PRN",  "TID",  "TPv",  "S1S", "S2S",
                               "S3S", "S4S",   "ARM",  "ADE",  "TAST", "WAPN", "WVER", "SUTM", "IUTM"};
// Position of the first key that only a 29-piece reply carries.
constexpr int FirstLongReplyPosition = 25;
} // namespace

// Registers default texts under the keys that LangText looks up, such as the group, server-state,
// arming and progress texts used below. The constructor calls it, so the texts exist before
// anything localises.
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
        {"StatusItemSIMID", "SIM azonosító"},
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
        {"Output", "Kimenet"},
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
        {"GetDebugLog", "Az adatok letöltése folyamatban van, kérem várjon!"},
        {"ReadStatusInformations", "A státusz információk olvasása folyamatban van, kérem várjon!"},
        {"InitFollow", "Az adatok előkészítése folyamatban van, kérem várjon!"},
        {"StopFollow", "A követés leállítása folyamatban van, kérem várjon!"},
        {"Arming", "Az élesítés folyamatban van, kérem várjon!"},
        {"Disarming", "A hatástalanítás folyamatban van, kérem várjon!"},
        {"ArmingSuccess", "Az élesítés sikeres!"},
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
    : TdmBase("dmStatusAndDebug"), m_Surroundings(std::move(linkInfo))
{
    RegisterTexts();
    LogLine(ltDebug, "StartLoggers (dmMain)", "Start module logger..");
    // A module logger is created and handed to m_Surroundings only when a log folder is given.
    if (!logFolder.isEmpty())
    {
        // The module log's banner names the program as the program log's does.
        TLoggerOptions options;
        if (g_ApplicationManager)
            options.program = g_ApplicationManager->LogProgram();
        m_DebugLogger = std::make_unique<TLogger>(logFolder, QString(), "module", QString(), TLoggerTiming{}, options);
        m_Surroundings.SetModuleLogger(m_DebugLogger.get());
    }

    using T = TFieldType;
    // The row's fields carry the reply keys upper-cased, plus GIPA, GST, GTRA, SCNT, WSCP and
    // MRSSI. The status reply never fills these extra fields; only ReceiveModuleStatusInformation
    // can set them.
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
    // A change of ARM or ADE refreshes which actions the UI shows; an ADE change is also logged.
    mdModuleStatus.FieldByName("ARM").OnChange = [](TMemField&) { UiLink().SetActionsVisibilities(); };
    mdModuleStatus.FieldByName("ADE").OnChange = [](TMemField& field) {
        LogLine(ltDebug, "ADE change", field.AsString());
        UiLink().SetActionsVisibilities();
    };
    // After MRSSI changes, each tree row keyed RFP gets its own raw value again, so the tree
    // handles RFP once more while the new MRSSI is in the row. The tree reads row values through
    // StatusValue. Nothing happens while the tree's table is closed.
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

    m_Tree.DefineFields();
    mdModuleStatus2Groups.AddField("VALUE", T::Integer);
    mdModuleStatus2Groups.AddField("CAPTION", T::String, 50);
    mdServerState.AddField("ID", T::Integer);
    mdServerState.AddField("CAPTION", T::String, 50);
    mdDebug.AddField("ARRIVED", T::DateTime);
    mdDebug.AddField("TYPE", T::Integer);
    mdDebug.AddField("EVENT", T::String, 500);
    mdDebug.AddField("IDENTIFIER", T::Integer);
    // Each new debug row is stamped with the current time. ReceiveDebugInformation overwrites the
    // stamp when the line carries a valid arrival time.
    mdDebug.OnNewRecord = [](TMemData& table) {
        table.FieldByName("ARRIVED").SetAsDateTime(QDateTime::currentDateTime());
    };
    mdDebugLog.AddField("TIMESTAMP", T::String, 25);
    mdDebugLog.AddField("TEXT", T::String, 125);
    m_EventList.DefineFields();
    // The tables open only after all their fields exist. mdModuleStatus2 and mdEvents get their
    // fields from the tree and the event list just above.
    for (TMemData* table :
         {&mdModuleStatus, &mdModuleStatus2, &mdModuleStatus2Groups, &mdServerState, &mdDebug, &mdDebugLog, &mdEvents})
        table->Open();
}

TdmStatusAndDebug::~TdmStatusAndDebug() = default;

// ---------------------------------------------------------------------------------------------
// Status values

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
    // Returns empty when the table is closed, when the field is unknown, or when there is neither
    // a posted row nor one being edited. Right after InitModuleStatus, the answer comes from the
    // unposted new row.
    const TMemField* field = mdModuleStatus.Active() ? mdModuleStatus.FindField(name) : nullptr;
    return field && (mdModuleStatus.RecordCount() > 0 || mdModuleStatus.Editing()) ? field->AsString() : QString();
}

// ---------------------------------------------------------------------------------------------
// Base operations

void TdmStatusAndDebug::Init()
{
    LogLine(ltDebug, "Init (ddmStatusAndDebugmMain)", "Init..");
    // Clears the followed events, the stored log and the debug lines, then resets the status row
    // and the tree.
    m_EventList.Init();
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
                                       {"CID_PARTITION", "ColumnCidPartition", "Partíció"},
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
    // The tree is refreshed first. Then the five status groups and the server states are rebuilt
    // from scratch, so their captions follow the current language.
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
    // IDs -1 to 4 give six rows. qMax makes -1 share ServerState0's caption with 0, because no
    // ServerState-1 text exists.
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
    // Leaves one appended, unposted row. SetStatusField edits this row in place, and
    // GetStatusSucces cancels it before writing a reply.
    mdModuleStatus.Close();
    mdModuleStatus.Open();
    mdModuleStatus.Append();
}

// ---------------------------------------------------------------------------------------------
// Status row

void TdmStatusAndDebug::SetStatusField(const QString& name, const QString& value)
{
    TMemField* field = mdModuleStatus.FindField(name);
    // An unknown name is ignored. The row is put into edit state when it is not already, and the
    // caller posts it.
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
    job.CallbackProcedure = [this] { GetStatusSucces(JobResultText()); };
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
    // The tree is reset together with the row; only GetStatusSucces fills both again.
    InitModuleStatus2();
}

void TdmStatusAndDebug::GetStatusSucces(const QString& reply)
{
    const QString sender = QStringLiteral("GetStatusSucces (dmMain)");
    // The first '<' leaves an empty piece 0, so values start at piece 1. Example: "<7><x><y>"
    // becomes "<7<x<y", which splits to ["", "7", "x", "y"], giving 3 available values. An empty
    // reply, or one with no '<', gives 0.
    const QStringList pieces = QString(reply).remove('>').split('<');
    const int available = static_cast<int>(pieces.size()) - 1;
    // The row the reset left unposted is dropped.
    mdModuleStatus.Cancel();
    // A fresh row receives the reply, so no value from the reset row survives.
    mdModuleStatus.Append();
    try
    {
        // A reply with fewer than 24 values writes nothing to the row. The exception drops the new
        // row, but the tree loop below still runs.
        if (available < FirstLongReplyPosition - 1)
            throw std::runtime_error("The status reply has " + std::to_string(available) + " values, not 24 or more");
        // Pieces past the 29th are ignored. A reply with 24 to 28 values leaves the later keys
        // unset.
        const int positions = qMin(available, static_cast<int>(ReplyKeys.size()));
        for (int position = 1; position <= positions; ++position)
        {
            const QString key = ReplyKeys[position - 1].toUpper();
            QString value = pieces[position];
            // An empty GUTM is stored as 0 in its integer field.
            if (key == "GUTM" && value.isEmpty())
                value = "0";
            mdModuleStatus.FieldByName(key).SetAsString(value);
        }
        mdModuleStatus.Post();
    }
    catch (const std::exception& e)
    {
        LogLine(ltError, sender, QString::fromUtf8(e.what()));
        // Any exception while filling drops the whole row. StatusValue then reads empty until a
        // row is posted again.
        mdModuleStatus.Cancel();
    }
    // The tree receives every available piece, whatever happened to the row. Each key is tried on
    // its own, so one failing key is logged and the rest still go through.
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
                    "Key = " + ReplyKeys[position - 1] + " value = " + TStatusSurroundings::LogSafe(pieces[position]) +
                        ", " + QString::fromUtf8(e.what()));
        }
    }
}

void TdmStatusAndDebug::ReceiveModuleStatusInformation(const QString& tag, const QString& information)
{
    // Unasked status lines are dropped entirely, not even logged, while ADMIN_PASSWORD_LEVEL is
    // zero or below.
    if (Setting("ADMIN_PASSWORD_LEVEL", 0).toInt() <= 0)
        return;
    // The raw line is written to the module log before parsing, so malformed lines are logged too.
    m_Surroundings.ModuleLog(tag + ": " + information);
    const QStringList parts = information.split('=');
    // The line needs exactly one '=' and a '{' before it. Example: "S{RFP=21}" splits into "S{RFP"
    // and "21}", which gives key "RFP" and value "21", with the last character cut off. A value
    // that itself contains '=' is rejected.
    if (parts.size() != 2 || !parts[0].contains('{'))
        return;
    const QString key = parts[0].mid(parts[0].indexOf('{') + 1);
    const QString value = parts[1].left(parts[1].size() - 1);
    try
    {
        // Only a field the row has is set and posted. A key the row lacks still reaches the tree.
        if (mdModuleStatus.FindField(key))
        {
            SetStatusField(key, value);
            mdModuleStatus.Post();
        }
        SetModuleStatusValue(key, value);
    }
    catch (const std::exception& e)
    {
        // A pending edit is cancelled, so the next SetStatusField starts from the posted values.
        if (mdModuleStatus.Editing())
            mdModuleStatus.Cancel();
        LogLine(ltWarning, "ReceiveModuleStatusInformation (dmMain)",
                QString::fromUtf8(e.what()) + " Tag: " + tag +
                    " Information: " + TStatusSurroundings::LogSafe(information));
    }
}

// ---------------------------------------------------------------------------------------------
// Debug lines and the stored debug log

void TdmStatusAndDebug::ReceiveDebugInformation(const QString& tag, const QString& information,
                                                const QDateTime& arrived, int idOfDebugType, bool unlimited)
{
    if (Setting("ADMIN_PASSWORD_LEVEL", 0).toInt() <= 0)
        return;
    // Any pending edit is finished first, so that Append starts a separate row.
    mdDebug.CheckBrowseMode();
    TControlsDisabled disabled(mdDebug);
    mdDebug.Append();
    if (arrived.isValid())
        mdDebug.FieldByName("ARRIVED").SetAsDateTime(arrived);
    mdDebug.FieldByName("TYPE").SetAsInteger(idOfDebugType);
    // Text after the first ')' becomes EVENT, and the number between '(' and that ')' becomes
    // IDENTIFIER. Example: "(12)Boot" gives EVENT "Boot" and IDENTIFIER 12. Without a ')', the
    // whole line is the event. A missing or non-numeric identifier, or a '(' after the ')', gives
    // 0.
    const qsizetype close = information.indexOf(')');
    mdDebug.FieldByName("EVENT").SetAsString(close >= 0 ? information.mid(close + 1) : information);
    const qsizetype open = information.indexOf('(');
    bool number = false;
    const int identifier = open >= 0 && close > open ? information.mid(open + 1, close - open - 1).toInt(&number) : 0;
    mdDebug.FieldByName("IDENTIFIER").SetAsInteger(number ? identifier : 0);
    mdDebug.Post();
    m_Surroundings.ModuleLog(tag + ": " + information);
    // Once the count passes DEBUG_RECORDCOUNT_LIMIT (500 unless set), the first row is deleted and
    // the cursor goes back to the last row. Only one row is removed per line, and unlimited lines
    // skip the check.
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
    // The requested count travels as the job's Filter.
    job.Filter = count;
    job.CallbackProcedure = [this] { RefreshDebugLog(JobResultText()); };
    job.CallbackProcedureCaseOfFailure = [this] { ShowDebugLog(); };
    job.ProgressbarText = LangText("GetDebugLog");
    // Reopening empties the previous log. Controls stay disabled until ShowDebugLog runs on
    // failure; the success callback does not re-enable them.
    mdDebugLog.Close();
    mdDebugLog.Open();
    mdDebugLog.DisableControls(); // ShowDebugLog ends the read
    // If the job is not queued, no callback will come, so the controls are re-enabled here.
    if (!QueueJob(job, "GetDebugLog (dmMain)"))
        mdDebugLog.EnableControls();
}

void TdmStatusAndDebug::RefreshDebugLog(const QString& chunk)
{
    TControlsDisabled disabled(mdDebugLog);
    if (!mdDebugLog.Active())
        mdDebugLog.Open();
    mdDebugLog.CheckBrowseMode();
    // The current position is bookmarked only when rows exist, and restored after the new lines
    // are appended.
    const TBookmark bookmark = mdDebugLog.IsEmpty() ? TBookmark{} : mdDebugLog.GetBookmark();
    QStringList lines = chunk.split('\r');
    // The piece after the last '\r' is dropped. Example: "a\rb\r" splits to "a", "b" and "", so
    // two lines are appended. A chunk with no '\r' adds nothing.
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
        // A line with fewer than three pieces cancels its appended row and is only logged.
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
// Outputs and arming

// Switching and arming are one-shot commands: they leave the read/write counter alone, so a read or
// write sequence can start as soon as they are queued.
void TdmStatusAndDebug::SetOutputState(int outputIndex, bool activation)
{
    TJob job;
    job.JobType = jtWrite;
    // Output 1 switches REL1; any other index switches REL2.
    job.Todo = QString(outputIndex == 1 ? "IO:REL1=" : "IO:REL2=") + (activation ? "1" : "0");
    job.SilentMode = true;
    // Over USB the module's own status lines report the switch.
    if (!m_Surroundings.IsUsb())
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
    job.CallbackProcedure = [this] { ArmSucces(JobResultText()); };
    job.CallbackProcedureCaseOfFailure = [this] { ArmFailed(JobResultText()); };
    (void)QueueJob(job, "Arm (dmMain)");
}

void TdmStatusAndDebug::Disarm()
{
    TJob job;
    job.JobType = jtDisarm;
    job.Todo = "Quarl:DISARM=1";
    job.ProgressbarText = LangText("Disarming");
    // Disarm shares Arm's callbacks, which tell the two apart only by the result text.
    job.CallbackProcedure = [this] { ArmSucces(JobResultText()); };
    job.CallbackProcedureCaseOfFailure = [this] { ArmFailed(JobResultText()); };
    (void)QueueJob(job, "Disarm (dmMain)");
}

void TdmStatusAndDebug::ArmSucces(const QString& result)
{
    // Only the result "ARM" counts as armed. Any other result is reported and stored as disarmed.
    const bool armed = result == "ARM";
    UiLink().ShowInformation(LangText(armed ? "ArmingSuccess" : "DisarmingSuccess"));
    // Over USB, only the message is shown; the row and the tree are left unchanged.
    if (m_Surroundings.IsUsb())
        return;
    SetStatusField("ARM", armed ? "1" : "0");
    mdModuleStatus.Post();
    SetModuleStatusValue("ARM", armed ? "1" : "0");
}

void TdmStatusAndDebug::ArmFailed(const QString& result)
{
    // As in ArmSucces, only "ARM" selects the arming message; any other result reports a failed
    // disarm.
    UiLink().ShowInformation(LangText(result == "ARM" ? "ArmingFailed" : "DisarmingFailed"));
}
