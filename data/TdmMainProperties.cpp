// The module's properties ("CFG"): the property row, its mirror, the read and the write.
#include "data/ModuleProperties.h"
#include "data/QueueJob.h"
#include "data/TUiLink.h"
#include "data/TdmMain.h"

#include "Common/TLogger.h"
#include "connection/ModuleCommand.h"
#include "connection/TDataSlot.h"
#include "platform/TDBHelper.h"
#include "platform/TLanguageManager.h"

namespace
{
// The sender named by every log line of RefreshModuleProperties: the skipped rows, skipped values
// and failures.
const QString RefreshSender = QStringLiteral("RefreshModuleProperties (dmMain)");

// Sets a flag for the life of the object.
class TFlagScope
{
public:
    // Sets the flag on entry and sets it to false on exit, also when an exception leaves the
    // scope; the earlier value is not restored, so two nested scopes on one flag clear it at the
    // first exit.
    explicit TFlagScope(bool& flag) : m_Flag(flag) { m_Flag = true; }
    ~TFlagScope() { m_Flag = false; }
    // Copying is refused so that only one object clears the flag.
    TFlagScope(const TFlagScope&) = delete;
    TFlagScope& operator=(const TFlagScope&) = delete;

private:
    bool& m_Flag;
};
} // namespace

// Declares the property row's fields, its new-record handler and its rules, then declares the
// mirror's fields; the mirror gets neither handler nor rules here.
void TdmMain::DeclarePropertyTables()
{
    ModuleProperties::DeclareFields(mdModuleProperties);
    mdModuleProperties.OnNewRecord = [this](TMemData& table) { mdModulePropertiesNewRecord(table); };
    AttachPropertyRules();
    ModuleProperties::DeclareMirrorFields(mdModulePropertiesMirror);
}

QString TdmMain::PropertyText(const QString& name) const
{
    // A closed or empty row gives empty text instead of a field read.
    if (!mdModuleProperties.Active() || mdModuleProperties.IsEmpty())
        return QString();
    return mdModuleProperties.FieldByName(name).AsString();
}

// Reopens the property row as one freshly appended record. The inner braces end the init phase and
// re-enable controls before the mirror is rebuilt from that record.
void TdmMain::InitModuleProperties()
{
    {
        TInitPhase phase(*this);
        TControlsDisabled disabled(mdModuleProperties);
        mdModuleProperties.Close();
        mdModuleProperties.Open();
        mdModuleProperties.Append();
    }
    CopyModulePropertiesToMirror();
}

// Rebuilds the mirror as one posted record holding every parameter's current value; when the
// property row is closed or empty, the record is still posted with its fields unset.
// BuildModulePropertiesCommand compares against this record.
void TdmMain::CopyModulePropertiesToMirror()
{
    TControlsDisabled disabled(mdModulePropertiesMirror);
    mdModulePropertiesMirror.Close();
    mdModulePropertiesMirror.Open();
    mdModulePropertiesMirror.Append();
    if (mdModuleProperties.Active() && !mdModuleProperties.IsEmpty())
        for (const QString& name : ModuleProperties::ParameterNames())
            mdModulePropertiesMirror.FieldByName(name).SetValue(mdModuleProperties.FieldByName(name).Value());
    mdModulePropertiesMirror.Post();
}

void TdmMain::ResumeModulePropertiesViews()
{
    // Only a suspension made by ReadModuleProperties is undone, so EnableControls is never called
    // without its matching DisableControls.
    if (!m_PropertiesViewsSuspended)
        return;
    m_PropertiesViewsSuspended = false;
    mdModuleProperties.EnableControls();
}

void TdmMain::ReadModuleProperties()
{
    StepOperationStatusCallback();
    // The bound pages wait until the whole reply is in the row.
    if (!m_PropertiesViewsSuspended)
    {
        // The flag keeps repeated reads from stacking DisableControls calls that
        // ResumeModulePropertiesViews undoes just once.
        mdModuleProperties.DisableControls();
        m_PropertiesViewsSuspended = true;
    }
    TJob job;
    job.JobType = jtSelect;
    job.Table = QStringLiteral("CFG");
    job.CallbackProcedure = [this] { RefreshModuleProperties(); };
    job.CallbackProcedureCaseOfFailure = [this] { ResetOperationStatusCallback(); };
    job.ProgressbarText = LangText("ReadProperties");
    QueueStageJob(job, "ReadModuleProperties (dmMain)");
}

// Parses the CFG reply into the property row, then rebuilds the mirror and resumes the views.
// Example: the reply "X0<G<{A^1~B^}" + CR splits into one row; its parts are "0", "G" and
// "{A^1~B^}", so G.A is set to "1" and G.B to empty text, or to null when G.B is an integer or
// date-time field.
void TdmMain::RefreshModuleProperties()
{
    TDataSlot* slot = g_DataSlot.load();
    // Without a data slot the reply is empty: splitting gives one empty entry, removeLast leaves
    // no rows, and only the steps after the parse run.
    QString reply = slot ? slot->ResultText() : QString();
    reply.remove(QLatin1Char('>'));
    QStringList rows = reply.split(QLatin1Char('\r'));
    rows.removeLast(); // what follows the last CR is not a row

    int skipped = 0;
    try
    {
        // A single Post at the end commits all the values from the reply at once.
        if (!mdModuleProperties.Editing())
            mdModuleProperties.Edit();
        for (const QString& row : rows)
        {
            // One leading character, the module's row index, the group, "{" items "}".
            const QStringList parts = row.mid(1).split(QLatin1Char('<'));
            // Rows without both a group and an item block are counted here and reported in one
            // warning after the loop.
            if (parts.size() < 3)
            {
                ++skipped;
                continue;
            }
            const QString& group = parts[1];
            // Drops the first and last characters, the braces, without checking them.
            const QString items = parts[2].mid(1, parts[2].size() - 2);
            for (const QString& item : items.split(QLatin1Char('~')))
            {
                const qsizetype caret = item.indexOf(QLatin1Char('^'));
                // Items without a caret and names the row has no field for are skipped without a
                // log line.
                if (caret < 0)
                    continue;
                const QString name = group + "." + item.left(caret);
                TMemField* field = mdModuleProperties.FindField(name);
                if (!field)
                    continue;
                const QString value = item.mid(caret + 1);
                // A failing value is skipped alone; the rest of the reply is still read.
                try
                {
                    const bool nullable =
                        field->DataType() == TFieldType::Integer || field->DataType() == TFieldType::DateTime;
                    if (nullable && value.isEmpty())
                        field->Clear();
                    else
                        field->SetAsString(value);
                }
                catch (const std::exception& e)
                {
                    // The value itself may be a secret: only the parameter is named.
                    LogLine(ltWarning, RefreshSender, "Value of " + name + " skipped: " + QString::fromUtf8(e.what()));
                }
            }
        }
        {
            // The server-identifier rule must not run while its field is filled from the reply.
            TFlagScope guard(m_OnDataChange);
            // The display field receives the registry server for the address and port just read.
            // It stays empty when either value is empty or there is no registry link.
            const QString address = mdModuleProperties.FieldByName("REM:IPR1.IP").AsString();
            const QString port = mdModuleProperties.FieldByName("REM:IPR1.PORT").AsString();
            QString server;
            if (!address.isEmpty() && !port.isEmpty() && m_RegistryLink)
                server = m_RegistryLink->GetCloudUID(address, port);
            mdModuleProperties.FieldByName("REM:IPR1.IP.DISPLAY").SetAsString(server);
        }
        mdModuleProperties.Post();
    }
    catch (const std::exception& e)
    {
        // Any failure in the parse or the post is logged, and the steps below still run, so
        // writing is enabled and the views are resumed.
        LogLine(ltError, RefreshSender, QString::fromUtf8(e.what()));
    }
    if (skipped > 0)
        LogLine(ltWarning, RefreshSender,
                QString::number(skipped) + " reply rows without a group and values were skipped.");

    SetSetting("ENABLE_WRITE", true);
    StepOperationStatusCallback();
    InitRemoteConnectionServers();
    // The mirror is taken after the post, so the next write sends only the values changed from
    // here on.
    CopyModulePropertiesToMirror();
    UiLink().SetCustomProperties();
    ResumeModulePropertiesViews();
}

bool TdmMain::BuildModulePropertiesCommand(QString& todo, QString& refusedField, QString& reason)
{
    const bool everything = Setting("IMPORT").AsBoolean();
    const bool hasMirror = mdModulePropertiesMirror.Active() && !mdModulePropertiesMirror.IsEmpty();
    QStringList lines;
    for (const QString& name : ModuleProperties::ParameterNames())
    {
        const TMemField& field = mdModuleProperties.FieldByName(name);
        // A parameter missing from the mirror counts as changed.
        if (!everything && hasMirror)
            if (const TMemField* last = mdModulePropertiesMirror.FindField(name);
                last && last->Value() == field.Value())
                continue;
        const QString value = field.AsString();
        // A line break would turn the rest of the value into a command of its own.
        if (!ModuleCommand::CheckCommandValue(value, ModuleCommand::TValueKind::Text, reason))
        {
            refusedField = name;
            // The first refused value ends the build; no partial command is returned.
            todo.clear();
            return false;
        }
        lines.append(name + "=" + value);
    }
    todo = lines.join(QLatin1Char('\r'));
    return true;
}

void TdmMain::WriteModuleProperties()
{
    const QString sender = QStringLiteral("WriteModuleProperties (dmMain)");
    StepOperationStatusCallback();
    QString todo;
    QString refused;
    QString reason;
    // A refused value queues no job at all.
    if (!BuildModulePropertiesCommand(todo, refused, reason))
    {
        LogLine(ltError, sender, "The value of " + refused + " was refused, nothing was sent: " + reason);
        // The stage fails; the tables keep the user's edits so the value can be corrected.
        ResetReadWriteOperationStatus();
        UiLink().ShowError(LangText("PropertyValueRefused").replace(QLatin1String("%s"), refused));
        return;
    }
    TJob job;
    job.JobType = jtWrite;
    job.Todo = todo;
    job.CallbackProcedure = [this] { SuccessWriteOperationStatusCallback(); };
    job.CallbackProcedureCaseOfFailure = [this] { ResetOperationStatusCallback(); };
    job.ProgressbarText = LangText("WriteProperties");
    QueueStageJob(job, sender);
}
