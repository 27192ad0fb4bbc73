// The device-table base: read stage, reply parsing, editing operations.
#include "data/TDeviceTable.h"

#include "data/RowState.h"
#include "data/TTableReply.h"
#include "data/TUiLink.h"
#include "data/TdmMain.h"

#include "Common/TLogMask.h"
#include "Common/TLogger.h"
#include "connection/TDataSlot.h"
#include "platform/TLanguageManager.h"

TDeviceTable::TDeviceTable(TdmMain& main, TMemData& memdata, TBinding binding)
    : m_Main(main), m_Memdata(memdata), m_Binding(std::move(binding))
{
    // The read-failure texts are registered when each table is built, before any read can need
    // them.
    RegisterTexts();
}

void TDeviceTable::RegisterTexts()
{
    TLanguageManager::Instance().RegisterConstants({
        {"TableReadFailure", "A(z) %s tábla olvasása sikertelen: %s"},
        // Why, after TableReadFailure; the error's own words go to the log.
        {"TableReplyFaulty", "a modul válaszában hibás sor van."},
        {"UnexpectedErrorReason", "váratlan hiba történt."},
    });
}

void TDeviceTable::RegisterStages()
{
    // The read stage's lambda captures this, so this object must stay alive as long as the stage
    // can be run.
    m_Main.RegisterTableStage(m_Binding.Table, {[this] { Read(); }, &m_Memdata});
}

void TDeviceTable::Read()
{
    // The counter is raised before the job is queued. Refresh raises it again on success, and the
    // failure callback resets it through the main data module.
    m_Main.StepOperationStatusCallback();
    TJob job;
    job.JobType = jtSelect;
    job.Table = m_Binding.ModuleTable;
    job.ProgressbarText = LangText(m_Binding.ReadProgress);
    job.CallbackProcedure = [this] { Refresh(); };
    job.CallbackProcedureCaseOfFailure = [this] { m_Main.ResetOperationStatusCallback(); };
    job.MaskedColumns = MaskedColumns();
    m_Main.QueueStageJob(job, m_Binding.Sender);
}

void TDeviceTable::Refresh()
{
    // The reply is taken from the slot that is current when the callback runs. With no slot an
    // empty text is parsed, which gives no rows.
    TDataSlot* slot = g_DataSlot.load();
    const QString reply = slot ? slot->ResultText() : QString();
    QString error;
    bool faultyReply = false;
    // Every exception is caught here so that none leaves the job callback. A TBadLine marks a
    // faulty reply; any other exception is an unexpected one.
    try
    {
        RefreshFrom(reply);
        AfterRead();
    }
    catch (const TBadLine& e)
    {
        error = QString::fromUtf8(e.what());
        faultyReply = true;
    }
    catch (const std::exception& e)
    {
        error = QString::fromUtf8(e.what());
    }
    if (error.isEmpty())
    {
        m_Main.StepOperationStatusCallback();
        return;
    }
    LogLine(ltError, m_Binding.Sender, m_Binding.ModuleTable + ": " + error);
    // If the reset itself throws, that error is logged and the read-write status is reset
    // directly, so the message below is still shown.
    try
    {
        m_Main.ResetOperationStatusCallback();
    }
    catch (const std::exception& e)
    {
        LogLine(ltError, m_Binding.Sender, QString::fromUtf8(e.what()));
        m_Main.ResetReadWriteOperationStatus();
    }
    // Example: a bad line in EVSCH under blFail fills TableReadFailure with "EVSCH" and the
    // TableReplyFaulty text.
    UiLink().ShowError(
        FormatText(LangText("TableReadFailure"),
                   {m_Binding.ModuleTable, LangText(faultyReply ? "TableReplyFaulty" : "UnexpectedErrorReason")}));
}

void TDeviceTable::RefreshFrom(const QString& resultText)
{
    // The views stay off until this function returns or throws, and that includes both
    // AfterRefresh calls.
    TViewsOff off(m_Memdata);
    BeforeRefresh();
    const QList<QStringList> lines = TableReply::Rows(resultText);
    // Room for every row at once: the cells are not moved again and again as the table grows.
    if (m_Memdata.Active())
        m_Memdata.ReserveRows(m_Memdata.RecordCount() + static_cast<int>(lines.size()));
    // The field pointers are looked up again for each reply. An empty name keeps a null slot, so
    // the positions stay in line with the values of a line.
    m_LineFields.clear();
    for (const QString& name : m_Binding.Fields)
        m_LineFields.push_back(name.isEmpty() ? nullptr : m_Memdata.FindField(name));
    m_StatusField = m_Memdata.FindField(StatusFieldName);
    const QList<int> masked = MaskedColumns();
    // The lines are made (and masked) for the log only when it takes debug lines.
    const bool logLines = LogsDebug();
    for (qsizetype i = 0; i < lines.size(); ++i)
    {
        const QStringList& values = lines[i];
        if (logLines)
            LogLine(ltDebug, m_Binding.Sender, TLogMask::MaskValues(values, masked).join(QLatin1Char('<')));
        try
        {
            if (values.size() < m_Binding.MinValues)
                throw TBadLine("line " + std::to_string(i + 1) + " has " + std::to_string(values.size()) + " values, " +
                               std::to_string(m_Binding.MinValues) + " expected");
            StoreLine(values);
        }
        catch (const std::exception& e)
        {
            // StoreLine can fail after Append, so the half-filled row is cancelled before the next
            // line is read or before the error leaves.
            if (m_Memdata.Editing())
                m_Memdata.Cancel();
            const QString what = "line " + QString::number(i + 1) + ": " + QString::fromUtf8(e.what());
            // Under blFail the cursor still goes to the first row before the throw; the rows
            // stored before the bad line stay in the table.
            if (m_Binding.BadLines == blFail)
            {
                AfterRefresh();
                throw TBadLine(what.toStdString());
            }
            LogLine(ltWarning, m_Binding.Sender, m_Binding.ModuleTable + ", skipped " + what);
        }
    }
    AfterRefresh();
}

void TDeviceTable::BeforeRefresh()
{
    if (!m_Memdata.Active())
        m_Memdata.Open();
    m_Memdata.CheckBrowseMode();
}

void TDeviceTable::StoreLine(const QStringList& values)
{
    m_Memdata.Append();
    // Values past the binding's fields are ignored, and fields past the line's last value keep the
    // new row's defaults.
    for (qsizetype n = 0; n < values.size() && n < m_Binding.Fields.size(); ++n)
        if (TMemField* field = LineField(n))
            SetPiece(*field, values[n]);
    if (m_StatusField)
        m_StatusField->SetAsInteger(ssNone);
    m_Memdata.Post();
}

TMemField* TDeviceTable::LineField(qsizetype n) const
{
    // QStringList::value gives an empty string for an index past the list, so such an n also gives
    // nullptr.
    const QString& name = m_Binding.Fields.value(n);
    if (name.isEmpty())
        return nullptr;
    TMemField* field = static_cast<size_t>(n) < m_LineFields.size() ? m_LineFields[static_cast<size_t>(n)] : nullptr;
    // Before the first reply the cache is empty, so this path looks the field up by name on every
    // call.
    return field ? field : &m_Memdata.FieldByName(name);
}

void TDeviceTable::AfterRefresh()
{
    if (m_Memdata.Active())
        m_Memdata.First();
}

void TDeviceTable::SetPiece(TMemField& field, const QString& piece)
{
    field.SetValue(PieceValue(field, piece));
}

QVariant TDeviceTable::PieceValue(const TMemField& field, const QString& piece)
{
    // Example: " 42 " is trimmed and stored as 42, while "x" throws "<field> is not a number".
    // Fields of any other type take the piece as it is, untrimmed.
    if (field.DataType() == TFieldType::Integer)
    {
        bool ok = false;
        const int value = piece.trimmed().toInt(&ok);
        if (!ok)
            throw TBadLine(field.FieldName().toStdString() + " is not a number");
        return value;
    }
    return piece;
}

// ---------------------------------------------------------------------------------------------
// Editing

void TDeviceTable::Append(const QString& nameField)
{
    // A pending edit is posted before the names are gathered, so the snapshot includes it.
    m_Memdata.CheckBrowseMode();
    if (!nameField.isEmpty())
        m_Main.Names().Init(m_Memdata, nameField);
    m_Memdata.Append();
}

bool TDeviceTable::Modify(const QString& nameField)
{
    // An inactive or empty table has no current row to edit, so nothing is changed.
    if (!m_Memdata.Active() || m_Memdata.IsEmpty())
        return false;
    m_Memdata.CheckBrowseMode();
    if (!nameField.isEmpty())
        m_Main.Names().Init(m_Memdata, nameField);
    m_Memdata.Edit();
    return true;
}

void TDeviceTable::Post(TRecordStatus status)
{
    RowState::PostRow(m_Memdata, status);
}

void TDeviceTable::Cancel()
{
    if (m_Memdata.Editing())
        m_Memdata.Cancel();
}

void TDeviceTable::Delete()
{
    RowState::DeleteRow(m_Memdata);
}

QList<int> TDeviceTable::MaskedColumns() const
{
    QList<int> columns;
    // Masked fields that are not in Fields are passed over. The positions count from the first
    // value after the module's row index.
    for (const QString& field : m_Binding.MaskedFields)
        if (const qsizetype at = m_Binding.Fields.indexOf(field); at >= 0)
            columns.append(static_cast<int>(at));
    return columns;
}

QString TDeviceTable::Property(const QString& name) const
{
    TMemData& properties = m_Main.mdModuleProperties;
    // Only the current row of the property table is read; a missing field gives an empty string,
    // not an error.
    if (!properties.Active() || properties.IsEmpty())
        return QString();
    const TMemField* field = properties.FindField(name);
    return field ? field->AsString() : QString();
}
