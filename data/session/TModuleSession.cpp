/*
 * Runs the session steps that follow a connection, and the one-shot module commands. InitUID reads
 * the identifier from the shared data slot's result and records the old and new UIDs in the
 * settings. For a new module, or after a factory reset, it marks the slot cancelled and
 * reinitialises the tables through the callback given at construction. SetAdminPrivileges turns
 * the password reply into ADMIN_PASSWORD_LEVEL; edition and variant changes are pushed to every
 * registered TModuleEditionLink. Commands become TJob entries on the queue, and a finished voice
 * upload updates its slot's row in mdVoiceCaptions.
 */
#include "data/session/TModuleSession.h"

#include "data/QueueJob.h"
#include "data/TUiLink.h"
#include "data/lists/TLookupLists.h"
#include "data/settings/TMainSettings.h"

#include "Common/TLogMask.h"
#include "Common/TLogger.h"
#include "connection/FlashTransfer.h"
#include "connection/ModuleCommand.h"
#include "connection/TConnectionManager.h"
#include "connection/TDataSlot.h"
#include "platform/TDBHelper.h"
#include "platform/TLanguageManager.h"
#include "platform/TRecordStatus.h"

#include <memory>

namespace
{
// Sender names that tag the log lines of InitUID and SetAdminPrivileges.
const QString InitUIDSender = QStringLiteral("InitUID (dmMain)");
const QString PrivilegesSender = QStringLiteral("SetAdminPrivileges (dmMain)");

// Replies to the password check. SuperAdminAccepted contains AdminAccepted as a substring, which
// the order of tests in SetAdminPrivileges relies on.
const QString SuperAdminAccepted = QStringLiteral("SUPER_ADMIN_PASSWORD_ACCEPTED");
const QString AdminAccepted = QStringLiteral("ADMIN_PASSWORD_ACCEPTED");
const QString AdminNotAccepted = QStringLiteral("ADMIN_PASSWORD_NOT_ACCEPTED");
const QString AdminNotAnswered = QStringLiteral("ADMIN_PASSWORD_NOT_ANSWERED");

// Levels of ADMIN_PASSWORD_LEVEL.
constexpr int SuperAdminLevel = 2;
constexpr int AdminLevel = 1;
constexpr int NoLevel = 0;
} // namespace

void TModuleSession::RegisterTexts()
{
    // Default texts for the keys that LangText looks up in this file, registered under those keys
    // with the language manager.
    TLanguageManager::Instance().RegisterConstants({
        {"ReUnknownUID", "Az eszköz azonosítása sikertelen"},
        {"GetUIDFailure", "Az eszköz azonosítása sikertelen!"},
        {"ReNewUID", "Sikeres eszköz azonosítás, eszköz azonosító"},
        {"ProVersion", "PRO verzió"},
        {"BaseVersion", "Base verzió"},
        {"WifiVersion", "Wi-FI modullal szerelt változat"},
        {"ModemVersion", "GPRS/3G modemmel szerelt változat"},
        {"ReSuperAdminAllowed", "Szuper adminisztrátor szintű hozzáférés"},
        {"ReAdminAllowed", "Adminisztrátor szintű hozzáférés"},
        {"ReAdminDenied", "Adminisztrátor szintű hozzáférés megtagadva"},
        {"ReAdminNoAnswer", "A modul nem válaszolt a jelszó ellenőrzésére"},
        {"Output2Mode", "2. Relé működés"},
        {"OutputMode", "Relé működés"},
        {"SendRestartRequest", "Újraindítás"},
        {"SendFactoryResetRequest", "Az alapértelmezett beállítások visszaállítása folyamatban van, kérem várjon!"},
        {"SyncTimeFailedFailed", "Az óra szinkronizálása sikertelen!"},
        {"SyncTimeValueNotSent",
         "Az óra értéke nem küldhető el a modulnak, mert tiltott karaktert tartalmaz. Semmi sem került elküldésre."},
        {"FirmwareUpload", "A firmware feltöltés folyamatban van, kérem várjon!"},
        {"FirmwareUpdateSent", "A firmware frissítés elküldve a modulnak"},
        {"FirmwareUploadFailed", "A firmware feltöltése nem sikerült"},
        {"VoiceUpload", "A hang feltöltés folyamatban van, kérem várjon!"},
        {"VoiceUploadFailed", "A hang feltöltése nem sikerült"},
    });
}

TModuleSession::TModuleSession(TMainSettings& settings, TLookupLists& lists, std::function<void()> reinitTables)
    : m_Settings(settings), m_Lists(lists), m_ReinitTables(std::move(reinitTables))
{
    mdVoiceCaptions.AddField("NAME", TFieldType::String, 5).SetTag(1);
    mdVoiceCaptions.AddField(StatusFieldName, TFieldType::Integer).SetTag(0);
    mdVoiceCaptions.AddField("CAPTION", TFieldType::String, 20).SetTag(1);
    mdVoiceCaptions.AddField("ST", TFieldType::String, 1).SetTag(1);
    // New rows get their field defaults from TDBHelper::InitFieldsOnNewRecord.
    mdVoiceCaptions.OnNewRecord = [](TMemData& table) { TDBHelper::InitFieldsOnNewRecord(table); };
    mdVoiceCaptions.Open();
}

// ---------------------------------------------------------------------------------------------
// Identity and privileges

void TModuleSession::InitUID()
{
    TDataSlot* slot = g_DataSlot.load();
    // The slot's result is taken as name=value: for "X=abc" parts[1] is "abc". A missing slot, a
    // text without "=", or an empty value all count as unknown.
    const QStringList parts = (slot ? slot->ResultText() : QString()).split(QLatin1Char('='));
    const TConnectionManager* manager = g_ConnectionManager;
    // Failed identification also turns writing off, so nothing is sent to a module that could not
    // be identified.
    if (!manager || !manager->Connected() || parts.size() < 2 || parts[1].isEmpty())
    {
        m_Settings.SetSetting("ENABLE_WRITE", false);
        m_Settings.AddKandrosEvent(LangText("ReUnknownUID"));
        LogLine(ltInfo, InitUIDSender, "Unknown UID.");
        UiLink().ShowWarning(LangText("GetUIDFailure"));
        return;
    }
    const QString uid = parts[1];
    // changed is computed before UID_NEW moves to UID_OLD; after the shift UID_OLD holds the
    // previous identifier, so the test below compares the previous module with this one.
    const bool changed = m_Settings.Setting("UID_NEW").AsString() != uid;
    m_Settings.SetSetting("UID_OLD", m_Settings.Setting("UID_NEW").AsString());
    m_Settings.SetSetting("UID_NEW", uid);

    // ON_FACTORY_RESET is tested first, so a factory reset forces reinitialisation even when the
    // UID is the same.
    if (!m_Settings.Setting("ON_FACTORY_RESET").AsBoolean() && m_Settings.Setting("UID_OLD").AsString() == uid)
    {
        // The same module as before: what is loaded stays.
        LogLine(ltInfo, InitUIDSender, "Known UID: " + uid);
        return;
    }
    // The new-UID events are written only when the UID differs, not for a factory reset of the
    // same module.
    if (changed)
    {
        m_Settings.AddKandrosEvent(LangText("ReNewUID") + ": " + uid);
        m_Settings.AddKandrosEvent(
            LangText(m_Settings.Setting("IS_PRO_VERSION").AsBoolean() ? "ProVersion" : "BaseVersion") + ", " +
            LangText(m_Settings.Setting("IS_WIFI_VERSION").AsBoolean() ? "WifiVersion" : "ModemVersion"));
    }
    // Whatever still runs for the module before belongs to tables that are about to go.
    if (slot &&
        (m_Settings.Setting("ON_FACTORY_RESET").AsBoolean() || !m_Settings.Setting("UID_OLD").AsString().isEmpty()))
        slot->SetCancel(true);

    // Writing and event following are switched off and the reset flag is consumed, so the next
    // identification is judged by UID alone; m_ReinitTables runs last, after these settings.
    LogLine(ltInfo, InitUIDSender, "New UID: " + uid);
    m_Settings.SetSetting("ENABLE_WRITE", false);
    m_Settings.SetSetting("ON_FACTORY_RESET", false);
    m_Settings.SetSetting("EVENTS_FOLLOW", false);
    m_ReinitTables();
}

void TModuleSession::SetAdminPrivileges(bool setLowLevel)
{
    const TConnectionManager* manager = g_ConnectionManager;
    if (!manager)
        return;
    TDataSlot* slot = g_DataSlot.load();
    // With setLowLevel, or with no slot, the reply is empty, so no level can come from an earlier
    // result.
    const QString reply = setLowLevel || !slot ? QString() : slot->ResultText();
    const bool connected = manager->Connected();

    // Cases: offline without setLowLevel gives 2; a reply holding SUPER_ADMIN_PASSWORD_ACCEPTED
    // gives 2; ADMIN_PASSWORD_ACCEPTED gives 1; an empty or refusing reply gives 0.
    int level = NoLevel;
    if (!connected && !setLowLevel)
        level = SuperAdminLevel;
    else if (reply.contains(SuperAdminAccepted)) // holds the shorter word too
        level = SuperAdminLevel;
    else if (reply.contains(AdminAccepted))
        level = AdminLevel;
    // CAN_UPDATE_FIRMWARE is set before the version check below, so a module of another major
    // version keeps the firmware right while its level drops to 0.
    m_Settings.SetSetting("CAN_UPDATE_FIRMWARE", level > NoLevel);
    m_Settings.SetSetting("ADMIN_PASSWORD_LEVEL", level);

    if (connected && manager->IsIdentifiedModuleType() == miMaybe)
    {
        // A module of another major version: only its firmware may be updated.
        level = NoLevel;
        m_Settings.SetSetting("ADMIN_PASSWORD_LEVEL", level);
        UiLink().SetActionsVisibilities();
    }
    // Offline there is no login to report.
    if (!connected)
        return;

    // Only the two refusal replies, compared as whole strings, set AUTHENTICATION_FAILED; any
    // other reply without a level ends here without an event.
    QString event;
    if (level == SuperAdminLevel)
        event = LangText("ReSuperAdminAllowed");
    else if (level == AdminLevel)
        event = LangText("ReAdminAllowed");
    else if (reply == AdminNotAccepted || reply == AdminNotAnswered)
    {
        // A check the module left unanswered is no refusal, but it gives no rights either.
        event = LangText(reply == AdminNotAccepted ? "ReAdminDenied" : "ReAdminNoAnswer");
        // Over USB the user is at the module; a remote link reports the failed login to the window.
        if (manager->ConnectionMode() != cmUSB)
            m_Settings.SetSetting("AUTHENTICATION_FAILED", true);
    }
    if (event.isEmpty())
        return;
    m_Settings.AddKandrosEvent(event);
    LogLine(ltDebug, PrivilegesSender, event);
}

void TModuleSession::DoBeforeConnect()
{
    // Before a connection the level drops to 0, since no reply is read, and the failure flag from
    // the last login is reset.
    SetAdminPrivileges(true);
    m_Settings.SetSetting("AUTHENTICATION_FAILED", false);
}

// ---------------------------------------------------------------------------------------------
// Editions

void TModuleSession::AddEditionLink(TModuleEditionLink* link)
{
    // Null and duplicate links are ignored, so each link hears of a change only once.
    if (link && !m_EditionLinks.contains(link))
        m_EditionLinks.append(link);
}

void TModuleSession::RemoveEditionLink(TModuleEditionLink* link)
{
    m_EditionLinks.removeAll(link);
}

void TModuleSession::SetProVersion()
{
    LogLine(ltDebug, "SetProVersion (dmMain)", "PRO edition.");
    SetEdition(true);
}

void TModuleSession::SetStandardVersion()
{
    LogLine(ltDebug, "SetStandardVersion (dmMain)", "Base edition.");
    SetEdition(false);
}

// The edition rebuilds the service-event error types, the incoming-call and arm-mode lists, and
// the output-mode captions; the variant, in SetVariant, rebuilds channels, error types and module
// status instead.
void TModuleSession::SetEdition(bool pro)
{
    m_Settings.SetSetting("IS_PRO_VERSION", pro);
    for (TModuleEditionLink* link : m_EditionLinks)
        link->InitServiceEventErrorTypes();
    m_Lists.InitIncomingCallMode();
    m_Lists.InitArmModes();
    InitOutputModeCaptions();
}

void TModuleSession::SetWifiVersion()
{
    LogLine(ltDebug, "SetWifiVersion (dmMain)", "Wi-Fi variant.");
    SetVariant(true);
}

void TModuleSession::SetModemVersion()
{
    LogLine(ltDebug, "SetModemVersion (dmMain)", "Modem variant.");
    SetVariant(false);
}

void TModuleSession::SetVariant(bool wifi)
{
    m_Settings.SetSetting("IS_WIFI_VERSION", wifi);
    for (TModuleEditionLink* link : m_EditionLinks)
    {
        link->InitChannels();
        link->InitServiceEventErrorTypes();
        link->InitModuleStatus2();
    }
    UiLink().SetActionsVisibilities();
}

void TModuleSession::InitOutputModeCaptions()
{
    // Without a connection the module is taken for a 4-input one, as the arm modes are.
    const TConnectionManager* manager = g_ConnectionManager;
    // Example: a connected module reporting 2 inputs gets "OutputMode"; 4 inputs, or no manager,
    // gives "Output2Mode".
    const bool fourInputs = !manager || manager->ConnectedModuleInputs() == 4;
    const QString caption = LangText(fourInputs ? "Output2Mode" : "OutputMode");
    for (TModuleEditionLink* link : m_EditionLinks)
        link->SetOutputModeCaption(caption);
}

// ---------------------------------------------------------------------------------------------
// Module commands

bool TModuleSession::QueueModuleCommand(const QString& sender, const QString& todo, const QString& progressText)
{
    // Commands go as silent write jobs. The log gets the command with its secrets masked, and the
    // return tells whether QueueJob accepted the job.
    TJob job;
    job.JobType = jtWrite;
    job.Todo = todo;
    job.SilentMode = true;
    job.ProgressbarText = progressText;
    LogLine(ltDebug, sender, "TODO: " + TLogMask::MaskSecrets(todo));
    return QueueJob(job, sender);
}

void TModuleSession::RestartModule()
{
    (void)QueueModuleCommand("RestartModule (dmMain)", "IPState:SRTime=86395", LangText("SendRestartRequest"));
}

void TModuleSession::FactoryResestModule()
{
    // The reset flags are set only when the job was queued, so a refused job leaves identification
    // as it was.
    if (!QueueModuleCommand("FactoryResestModule (dmMain)", "REM:FRESET=1", LangText("SendFactoryResetRequest")))
        return;
    // The next identification reinitialises the tables, also for the same module.
    m_Settings.SetSetting("ENABLE_WRITE", false);
    m_Settings.SetSetting("ON_FACTORY_RESET", true);
}

void TModuleSession::SyncTime(const QString& value)
{
    const QString sender = QStringLiteral("SyncTime (dmMain)");
    QString reason;
    // The value is checked before any job exists, so a refused clock value sends nothing at all.
    if (!ModuleCommand::CheckCommandValue(value, ModuleCommand::TValueKind::TableValue, reason))
    {
        // The reason names the character, never the value; the user reads the refusal in their language.
        LogLine(ltError, sender, "The clock value was refused, nothing was sent: " + reason);
        UiLink().ShowError(LangText("SyncTimeValueNotSent"));
        return;
    }
    TJob job;
    job.JobType = jtWrite;
    job.Todo = "DateTime:NowStr=" + value;
    job.SilentMode = true;
    // Without a forced callback a failed write reaches SyncTimeFailed, which tells the user.
    job.CallbackProcedure = [this] { SyncTimeSucces(); };
    job.CallbackProcedureCaseOfFailure = [this] { SyncTimeFailed(); };
    LogLine(ltDebug, sender, "TODO: " + TLogMask::MaskSecrets(job.Todo));
    (void)QueueJob(job, sender);
}

void TModuleSession::SendTestMessage()
{
    (void)QueueModuleCommand("SendTestMessage (dmMain)", "Quarl:TESTR=1");
}

void TModuleSession::StopAlarm()
{
    (void)QueueModuleCommand("StopAlarm (dmMain)", "Quarl:ASTOP=1");
}

void TModuleSession::SetATLog(int modemIndex, bool activation)
{
    // Modem index 1 selects ATLOG and any other index selects ATLOG1; for example, SetATLog(2,
    // true) queues "GSMState:ATLOG1=1".
    const QString item = modemIndex == 1 ? QStringLiteral("GSMState:ATLOG=") : QStringLiteral("GSMState:ATLOG1=");
    (void)QueueModuleCommand("SetATLog (dmMain)", item + (activation ? "1" : "0"));
}

void TModuleSession::FirmwareUpload(const QString& firmware)
{
    TJob job;
    job.JobType = jtFirmwareUpload;
    job.Todo = firmware;
    // With the forced callback, the one callback below handles success and failure alike, so no
    // failure callback is set.
    job.ForcedCallback = true;
    // The job gives an answer only when the module took the whole image.
    auto result = std::make_shared<TJobResult>();
    job.Result = result;
    // The module restarts after an upload, or is left mid-update: the connection ends either way.
    // How the upload ended is noted among the program's events first (the user's own stop is no
    // failure); a module that took the update restarts into it, behind its notice.
    job.CallbackProcedure = [this, result] {
        if (result->Given)
            m_Settings.AddKandrosEvent(LangText("FirmwareUpdateSent"));
        else if (result->Failed)
            m_Settings.AddKandrosEvent(LangText("FirmwareUploadFailed"));
        // The disconnect runs for every outcome, after the event is noted; a stop by the user adds
        // no event.
        UiLink().DisconnectAfterUpload(result->Given);
    };
    job.ProgressbarText = LangText("FirmwareUpload");
    (void)QueueJob(job, "FirmwareUpload (dmMain)");
}

void TModuleSession::VoiceUpload(int voiceIndex, const QString& fileName)
{
    // The index and caption are kept in members for VoiceUploadSucces, so the details of only one
    // voice upload are held at a time.
    m_VoiceIndex = voiceIndex;
    // The caption the upload gives the slot in the module, so that the row matches it.
    m_VoiceFileName = FlashTransfer::VoiceCaption(fileName);
    TJob job;
    job.JobType = jtVoiceUpload;
    job.Todo = fileName;
    job.Filter = QString::number(voiceIndex);
    job.CallbackProcedure = [this] { VoiceUploadSucces(); };
    // An upload that failed, a lost link included (not the user's own stop), is noted among the
    // program's events.
    auto result = std::make_shared<TJobResult>();
    job.Result = result;
    job.CallbackProcedureCaseOfFailure = [this, result] {
        if (result->Failed)
            m_Settings.AddKandrosEvent(LangText("VoiceUploadFailed"));
    };
    job.ProgressbarText = LangText("VoiceUpload");
    (void)QueueJob(job, "VoiceUpload (dmMain)");
}

void TModuleSession::VoiceUploadSucces()
{
    TMemData& table = mdVoiceCaptions;
    if (!table.Active())
        return;
    // The bookmark is taken after any pending edit is posted and is restored after the change, so
    // the position in the caption list survives; an empty table has no position to restore.
    table.CheckBrowseMode();
    TControlsDisabled disabled(table);
    const TBookmark bookmark = table.IsEmpty() ? TBookmark{} : table.GetBookmark();
    if (table.Locate("NAME", QString::number(m_VoiceIndex)))
    {
        table.Edit();
        TMemField& status = table.FieldByName(StatusFieldName);
        // Only an unchanged row becomes modified; a row with another status keeps it, and CAPTION
        // and ST are set in either case.
        if (status.AsInteger() == ssNone)
            status.SetAsInteger(ssModified);
        table.FieldByName("CAPTION").SetAsString(m_VoiceFileName);
        table.FieldByName("ST").SetAsString("1");
        table.Post();
    }
    if (!bookmark.IsNull() && table.BookmarkValid(bookmark))
        (void)table.GotoBookmark(bookmark);
}

void TModuleSession::SyncTimeSucces() {}

void TModuleSession::SyncTimeFailed()
{
    UiLink().ShowInformation(LangText("SyncTimeFailedFailed"));
}
