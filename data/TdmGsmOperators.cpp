// The mobile network operators a modem module sees, its scan and the list read.
#include "data/TdmGsmOperators.h"

#include "data/QueueJob.h"
#include "data/TdmMain.h"

#include "Common/TLogger.h"
#include "connection/TDataSlot.h"
#include "platform/TDBHelper.h"
#include "platform/TLanguageManager.h"

TdmGsmOperators* dmGsmOperators = nullptr;

namespace
{
const QString InitSender = QStringLiteral("InitGsmOperators (dmMain)");
const QString ReadSender = QStringLiteral("ReadGsmOperators (dmMain)");
const QString ConfiguredOperator = QStringLiteral("MDM1:CFG.OPS");
} // namespace

// Registers the progress text shown while the list is read, with its built-in text.
void TdmGsmOperators::RegisterTexts()
{
    TLanguageManager::Instance().RegisterConstants({
        {"ReadGsmOperators", "A GSM operátorok olvasása folyamatban van, kérem várjon!"},
    });
}

// Fields are declared before Init because Init appends rows. The stage registration gives a read
// action and no write action.
TdmGsmOperators::TdmGsmOperators(TdmMain& main) : TdmBase("dmGsmOperators"), m_Main(main)
{
    RegisterTexts();
    DeclareTable();
    Init();
    main.RegisterTableStage(TConfigTable::GsmOperators, {[this] { ReadGsmOperators(); }, nullptr});
    main.AddDeviceTableModule(this);
}

TdmGsmOperators::~TdmGsmOperators()
{
    // Undoes both registrations; an empty stage unregisters the read action.
    m_Main.RemoveDeviceTableModule(this);
    m_Main.RegisterTableStage(TConfigTable::GsmOperators, {});
}

void TdmGsmOperators::DeclareTable()
{
    mdGsmOperators.AddField("ID", TFieldType::String, 50);
    mdGsmOperators.AddField("CAPTION", TFieldType::String, 50);
    mdGsmOperators.AddField("GPRS", TFieldType::Boolean);
    mdGsmOperators.AddField("3G", TFieldType::Boolean);
    mdGsmOperators.AddField("LTE", TFieldType::Boolean);
    // Each new row first gets the helper's defaults; AppendRow then overwrites every field.
    mdGsmOperators.OnNewRecord = [](TMemData& table) { TDBHelper::InitFieldsOnNewRecord(table); };
}

void TdmGsmOperators::Init()
{
    InitGsmOperators(QString());
}

void TdmGsmOperators::Localize()
{
    TMemData& t = mdGsmOperators;
    if (!t.Active())
        return;
    // Only the first row, when its ID is empty, is renamed. This depends on InitGsmOperators
    // always appending the automatic row first; other captions are operator codes and stay as they
    // are.
    TControlsDisabled off(t);
    t.CheckBrowseMode();
    t.First();
    if (!t.Eof() && t.FieldByName("ID").AsString().isEmpty())
    {
        t.Edit();
        t.FieldByName("CAPTION").SetAsString(LangText("Automatic"));
        t.Post();
    }
    t.First();
}

void TdmGsmOperators::AppendRow(const QString& id, const QString& caption, int bits)
{
    TMemData& t = mdGsmOperators;
    t.Append();
    t.FieldByName("ID").SetAsString(id);
    t.FieldByName("CAPTION").SetAsString(caption);
    // Bits 5 sets GPRS and LTE and leaves 3G false.
    t.FieldByName("GPRS").SetAsBoolean(bits & 1);
    t.FieldByName("3G").SetAsBoolean(bits & 2);
    t.FieldByName("LTE").SetAsBoolean(bits & 4);
    t.Post();
}

void TdmGsmOperators::InitGsmOperators(const QString& text)
{
    TMemData& t = mdGsmOperators;
    TControlsDisabled off(t);
    t.Close();
    t.Open();
    AppendRow(QString(), LangText("Automatic"), 0);
    // SkipEmptyParts ignores ";;" and a trailing ';'. "21601,7" gives ID and CAPTION "21601" with
    // all three technologies; a bare "21601" makes value(1) empty, toInt fails, and the parse ends
    // there.
    for (const QString& entry : text.split(QLatin1Char(';'), Qt::SkipEmptyParts))
    {
        const QStringList parts = entry.split(QLatin1Char(','));
        bool ok = false;
        const int bits = parts.value(1).trimmed().toInt(&ok);
        if (parts.size() < 2 || !ok)
        {
            LogLine(ltError, InitSender,
                    "Operator entry \"" + entry + "\" has no bit number; the list ends before it.");
            break;
        }
        AppendRow(parts[0], parts[0], bits);
    }
    // The configured operator stays selectable, once, whether the module reported it or not.
    const TMemData& mirror = m_Main.mdModulePropertiesMirror;
    // The configured operator is read only from an active, non-empty mirror that has the property;
    // otherwise configured stays empty and nothing is added.
    const TMemField* field = mirror.Active() && !mirror.IsEmpty() ? mirror.FindField(ConfiguredOperator) : nullptr;
    const QString configured = field ? field->AsString() : QString();
    // Locate moves the cursor, so First below puts the automatic row back as current.
    if (!configured.isEmpty() && !t.Locate("ID", configured))
        AppendRow(configured, configured, 0);
    t.First();
}

void TdmGsmOperators::ScanGsmOperators()
{
    // Steps the operation status before queuing, whether or not the queue takes the job.
    m_Main.StepOperationStatusCallback();
    TJob job;
    job.JobType = jtWrite;
    job.Todo = QStringLiteral("MDM1:CFG.OPSE=1");
    job.SilentMode = true;
    if (!QueueJob(job, QStringLiteral("ScanGsmOperators (dmMain)")))
        return;
    // The search flags are set only once the scan job is queued.
    m_Main.SetSetting("ON_GSM_OP_SEARCH", true);
    m_Main.SetSetting("ON_GSM_OP_SEARCH_READY", false);
}

void TdmGsmOperators::ReadGsmOperators()
{
    LogLine(ltDebug, ReadSender, "Get..");
    // The stage flag is captured by the callback, so the status is stepped on completion only for
    // a read started as a stage.
    const bool stage = m_Main.Setting("READ_WRITE_OPERATION_TYPE").AsInteger() == 0 &&
                       m_Main.Setting("READ_WRITE_OPERATION_STATUS").AsInteger() > 0;
    TJob job;
    job.JobType = jtGetStatus;
    job.Todo = QStringLiteral("GSMState:OPL?");
    job.ForcedCallback = true;
    job.ProgressbarText = LangText("ReadGsmOperators");
    job.CallbackProcedure = [this, stage] { ReadGsmOperatorsSuccess(stage); };
    if (stage)
    {
        m_Main.StepOperationStatusCallback();
        m_Main.QueueStageJob(job, ReadSender);
        return;
    }
    // Outside a stage there is no queue: with no data slot, or a slot that refuses the job, the
    // read is logged and dropped.
    TDataSlot* slot = g_DataSlot.load();
    if (!slot || !slot->CreateJob(job))
        LogLine(ltDebug, ReadSender, "The data slot has a job; the operator list is not read now.");
}

void TdmGsmOperators::ReadGsmOperatorsSuccess(bool stage)
{
    TDataSlot* slot = g_DataSlot.load();
    const QString reply = slot ? slot->ResultText() : QString();
    // "GSMState:OPL=21601,7;21630,1" yields "21601,7;21630,1". A reply without '=' rebuilds the
    // list from the empty text, leaving the automatic row and the configured operator.
    const qsizetype at = reply.indexOf(QLatin1Char('='));
    InitGsmOperators(at < 0 ? QString() : reply.mid(at + 1).trimmed());
    if (stage)
        m_Main.StepOperationStatusCallback();
}
