/*
 * Keeps the module's event table (m_Events): defines its fields, starts following with a jtFollow
 * job whose reply lines become rows, applies the module's add, mod and del notices, and stops
 * following with a silent write. Every row is written by AppendEvent, which maps record pieces to
 * fields by position. RefreshEvents and ReceiveEvents wrap it with controls disabled and put the
 * cursor back on its row unless the oldest row was dropped. FollowEvents disables controls that
 * only ShowEvents or a failed queue re-enables.
 */
#include "data/status/TModuleEventList.h"

#include "Common/TLogger.h"
#include "data/QueueJob.h"
#include "platform/TDBHelper.h"
#include "platform/TLanguageManager.h"

namespace
{
// The 34 state fields in the order their values follow the ten leading pieces of a record: 6 + 10
// + 10 + 4 + 4 = 34.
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
// Ten leading pieces (index, UID, seconds, an unread piece 3, CTAB, NAME, four CID parts) plus the
// 34 state pieces give 44.
constexpr int EventRecordPieces = 44;
} // namespace

TModuleEventList::TModuleEventList(TMemData& events, const TStatusSurroundings& surroundings)
    : m_Events(events), m_Surroundings(surroundings)
{
}

void TModuleEventList::DefineFields()
{
    using T = TFieldType;
    for (const char* name : {"RECORD_INDEX", "UID", "CTAB"})
        m_Events.AddField(name, T::String, 10);
    m_Events.AddField("NAME", T::String, 50);
    for (const char* name : {"CID_USER", "CID_CODE", "CID_PARTITION", "CID_ZONE"})
        m_Events.AddField(name, T::String, 5);
    m_Events.AddField("TIMESTAMP", T::DateTime);
    for (const QString& name : EventStateFields)
        m_Events.AddField(name, T::String, 5);
    m_Events.SetSortFields({{"TIMESTAMP", false}});
    // A new row gets its defaults and the current time; AppendEvent then overwrites TIMESTAMP with
    // the record's time or clears it.
    m_Events.OnNewRecord = [](TMemData& table) {
        TDBHelper::InitFieldsOnNewRecord(table);
        table.FieldByName("TIMESTAMP").SetAsDateTime(QDateTime::currentDateTime());
    };
}

void TModuleEventList::Init()
{
    TControlsDisabled disabled(m_Events);
    // Closing and reopening leaves the table empty.
    m_Events.Close();
    m_Events.Open();
}

QString TModuleEventList::ReplaceEventStatusText(const QString& text)
{
    // Any other text, the empty one included, becomes "?".
    static const QStringList states = {"?", "*", "R", "E", "-", "T", "S", "D"};
    return states.contains(text) ? text : QStringLiteral("?");
}

void TModuleEventList::FollowEvents()
{
    m_Surroundings.SetSetting("EVENTS_FOLLOW", true);
    TJob job;
    job.JobType = jtFollow;
    // The configured channels with ",DBEV" added; StopFollowEvents sends the same list without it.
    job.Todo = "SLOG:ENABLED=" + m_Surroundings.Setting("SLOG_CHANNELS", "STATE,DEBUG,MSG,GSMA").toString() + ",DBEV";
    // m_Count, "10" until SetFollowEventsCount changes it, travels in the job's Filter.
    job.Filter = m_Count;
    job.CallbackProcedure = [this] { RefreshEvents(JobResultText()); };
    job.CallbackProcedureCaseOfFailure = [this] { ShowEvents(); };
    job.ProgressbarText = LangText("InitFollow");
    // The list is emptied so the reply's events fill it afresh.
    m_Events.Close();
    m_Events.Open();
    m_Events.DisableControls(); // ShowEvents ends the read
    // When no slot takes the job neither callback will run, so the controls are re-enabled here.
    if (!QueueJob(job, "FollowEvents (dmMain)"))
        m_Events.EnableControls();
}

void TModuleEventList::ShowEvents()
{
    if (m_Events.ControlsDisabled())
        m_Events.EnableControls();
}

void TModuleEventList::RefreshEvents(const QString& chunk)
{
    TControlsDisabled disabled(m_Events);
    if (!m_Events.Active())
        m_Events.Open();
    m_Events.CheckBrowseMode();
    const TBookmark bookmark = m_Events.IsEmpty() ? TBookmark{} : m_Events.GetBookmark();
    // Each reply line ends in '\r', so the split ends in the text after the last one, which is
    // dropped: "a\rb\r" gives ["a","b",""] and then ["a","b"].
    QStringList lines = chunk.split('\r');
    lines.removeLast();
    bool kept = true;
    for (const QString& line : lines)
        kept = AppendEvent(line) && kept;
    // After a dropped row the bookmark may name the deleted row, so the cursor is left where
    // AppendEvent put it.
    if (kept && !bookmark.IsNull())
        (void)m_Events.GotoBookmark(bookmark);
}

bool TModuleEventList::AppendEvent(const QString& record)
{
    // "<7><U1>" becomes "7>U1>" and then ["7","U1",""].
    const QStringList pieces = QString(record).remove('<').split('>');
    m_Events.CheckBrowseMode();
    // An event the list holds already (its add notice came in before the read of the latest
    // events) keeps its one row and takes the values read.
    const bool known = pieces.size() >= EventRecordPieces && !pieces[1].isEmpty() && m_Events.Locate("UID", pieces[1]);
    if (known)
        m_Events.Edit();
    else
        m_Events.Append();
    try
    {
        // Thrown after Append or Edit so the catch cancels that row; a short record is logged and
        // counts as kept (true).
        if (pieces.size() < EventRecordPieces)
            throw std::runtime_error("An event record of " + std::to_string(pieces.size()) + " pieces");
        m_Events.FieldByName("RECORD_INDEX").SetAsString(pieces[0]);
        m_Events.FieldByName("UID").SetAsString(pieces[1]);
        bool number = false;
        // Piece 2 is seconds since the epoch in UTC, shown in local time; a non-number clears the
        // field.
        const qint64 seconds = pieces[2].toLongLong(&number);
        if (number)
            m_Events.FieldByName("TIMESTAMP")
                .SetAsDateTime(QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toLocalTime());
        else
            m_Events.FieldByName("TIMESTAMP").Clear();
        m_Events.FieldByName("CTAB").SetAsString(pieces[4]);
        m_Events.FieldByName("NAME").SetAsString(pieces[5]);
        m_Events.FieldByName("CID_USER").SetAsString(pieces[6]);
        m_Events.FieldByName("CID_CODE").SetAsString(pieces[7]);
        m_Events.FieldByName("CID_PARTITION").SetAsString(pieces[8]);
        m_Events.FieldByName("CID_ZONE").SetAsString(pieces[9]);
        for (int i = 0; i < EventStateFields.size(); ++i)
            m_Events.FieldByName(EventStateFields[i]).SetAsString(ReplaceEventStatusText(pieces[10 + i]));
        m_Events.Post();
    }
    catch (const std::exception& e)
    {
        m_Events.Cancel();
        LogLine(ltWarning, "AppendEvent (dmMain)", QString::fromUtf8(e.what()));
        return true;
    }
    // Only a new row can push the count over EVENTS_MAX_COUNT (default 1000); the first row is
    // deleted and the cursor moves to the last.
    if (!known && m_Events.RecordCount() > m_Surroundings.Setting("EVENTS_MAX_COUNT", 1000).toInt())
    {
        m_Events.First();
        m_Events.Delete();
        m_Events.Last();
        return false;
    }
    return true;
}

void TModuleEventList::ReceiveEvents(const QString& tag, const QString& information)
{
    const QString sender = QStringLiteral("ReceiveEvents (dmMain)");
    m_Surroundings.ModuleLog(tag + ": " + information);
    TControlsDisabled disabled(m_Events);
    if (!m_Events.Active())
        m_Events.Open();
    m_Events.CheckBrowseMode();
    const TBookmark bookmark = m_Events.IsEmpty() ? TBookmark{} : m_Events.GetBookmark();
    // "$$" collapses to "$" before the split, so "N$mod$U1$:<M1>:=R" gives
    // ["N","mod","U1",":<M1>:=R"].
    const QStringList pieces = QString(information).replace("$$", "$").split('$');
    // With fewer than three pieces nothing changes and the cursor stays where CheckBrowseMode left
    // it.
    if (pieces.size() <= 2)
        return;
    const QString operation = pieces[1];
    const QString uid = pieces[2];
    const QString data = pieces.size() > 3 ? pieces[3] : QString();
    bool kept = true;
    if (operation == "mod")
    {
        if (pieces.size() > 3 && m_Events.Locate("UID", uid))
        {
            // ":<M1>:=R" loses ":<" and ">:" to give "M1=R", then ["M1","R"]; exactly one '=' and
            // a field the table has are needed.
            const QStringList change = QString(data).remove(":<").remove(">:").split('=');
            TMemField* field = change.size() == 2 ? m_Events.FindField(change[0]) : nullptr;
            if (!field)
            {
                LogLine(ltWarning, sender,
                        "A change notice the event list cannot take: " + TStatusSurroundings::LogSafe(information));
            }
            else
            {
                m_Events.Edit();
                try
                {
                    // State fields pass through ReplaceEventStatusText; the other fields take the
                    // value as sent.
                    field->SetAsString(EventStateFields.contains(field->FieldName()) ? ReplaceEventStatusText(change[1])
                                                                                     : change[1]);
                    m_Events.Post();
                }
                catch (const std::exception& e)
                {
                    m_Events.Cancel();
                    LogLine(ltWarning, sender,
                            QString::fromUtf8(e.what()) + ": " + TStatusSurroundings::LogSafe(information));
                }
            }
        }
    }
    else if (operation == "del")
    {
        if (m_Events.Locate("UID", uid))
            m_Events.Delete();
    }
    else if (operation == "add")
    {
        // The record's own UID is the first item of its data; the notice's second piece is the
        // module's record index.
        const QString record = "<" + uid + ">" + data;
        const QString recordUid = QString(data).remove('<').split('>').value(0);
        // An add for a UID the list already holds changes nothing.
        if (!m_Events.Locate("UID", recordUid))
            kept = AppendEvent(record);
    }
    // BookmarkValid guards against the bookmarked row having been deleted by a del notice.
    if (kept && m_Events.BookmarkValid(bookmark))
        (void)m_Events.GotoBookmark(bookmark);
}

void TModuleEventList::StopFollowEvents()
{
    m_Surroundings.SetSetting("EVENTS_FOLLOW", false);
    TJob job;
    job.JobType = jtWrite;
    job.Todo = "SLOG:ENABLED=" + m_Surroundings.Setting("SLOG_CHANNELS", "STATE,DEBUG,MSG,GSMA").toString();
    // Silent and without callbacks: the result of the stop is not followed up.
    job.SilentMode = true;
    job.ProgressbarText = LangText("StopFollow");
    (void)QueueJob(job, "StopFollowEvents (dmMain)");
}
