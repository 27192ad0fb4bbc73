/*
 * Moves the property row to and from the module as stage jobs. ReadModuleProperties suspends the
 * property views and queues a select of the module's "CFG" table. Its success callback,
 * RefreshModuleProperties, parses the reply into mdModuleProperties, sets the remote-access server
 * quietly, posts the row, copies it to the mirror and resumes the views. WriteModuleProperties
 * asks the property table for a command built from the changed parameters and queues it, or
 * refuses the whole write when one value cannot be sent. Each step moves the stage machine's
 * operation status on, and each failure callback resets it.
 */
#include "data/properties/TPropertyExchange.h"

#include "Common/TLogger.h"
#include "connection/TDataSlot.h"
#include "data/TUiLink.h"
#include "data/TdmMainLinks.h"
#include "data/lists/TLookupLists.h"
#include "data/properties/TPropertyRules.h"
#include "data/properties/TPropertyTable.h"
#include "data/settings/TMainSettings.h"
#include "data/stages/TStageMachine.h"
#include "platform/TLanguageManager.h"

namespace
{
// Sender name of every log line written while the read reply is parsed.
const QString PropertiesRefreshSender = QStringLiteral("RefreshModuleProperties (dmMain)");
} // namespace

void TPropertyExchange::RegisterTexts()
{
    // Registers the progress texts of the read and write jobs and the refusal message;
    // WriteModuleProperties replaces that message's %s with the refused parameter's name.
    TLanguageManager::Instance().RegisterConstants({
        {"ReadProperties", "A beállítások olvasása folyamatban van, kérem várjon!"},
        {"WriteProperties", "A beállítások írása folyamatban van, kérem várjon!"},
        {"PropertyValueRefused",
         "A(z) %s beállítás értéke nem küldhető el a modulnak, mert tiltott karaktert (sortörést) tartalmaz. "
         "Semmi sem került elküldésre."},
    });
}

TPropertyExchange::TPropertyExchange(TMainSettings& settings, TPropertyTable& properties, TPropertyRules& rules,
                                     TLookupLists& lists, TStageMachine& stages)
    : m_Settings(settings), m_Properties(properties), m_Rules(rules), m_Lists(lists), m_Stages(stages)
{
}

void TPropertyExchange::ReadModuleProperties()
{
    // Steps the operation status before the job is queued; RefreshModuleProperties steps it again
    // once the reply is in, and a failed read resets it instead.
    m_Stages.StepOperationStatusCallback();
    // The bound pages wait until the whole reply is in the row.
    m_Properties.SuspendViews();
    TJob job;
    job.JobType = jtSelect;
    job.Table = QStringLiteral("CFG");
    job.CallbackProcedure = [this] { RefreshModuleProperties(); };
    job.CallbackProcedureCaseOfFailure = [this] { m_Stages.ResetOperationStatusCallback(); };
    job.ProgressbarText = LangText("ReadProperties");
    m_Stages.QueueStageJob(job, "ReadModuleProperties (dmMain)");
}

void TPropertyExchange::RefreshModuleProperties()
{
    // The reply comes from the shared data slot; without a slot the reply is empty.
    TDataSlot* slot = g_DataSlot.load();
    QString reply = slot ? slot->ResultText() : QString();
    // After '>' is removed each row ends with CR, e.g. "#3<GSM:CONF<{SLM^5~OCL^0}" gives the group
    // "GSM:CONF" and the values GSM:CONF.SLM = "5" and GSM:CONF.OCL = "0".
    reply.remove(QLatin1Char('>'));
    QStringList rows = reply.split(QLatin1Char('\r'));
    rows.removeLast(); // what follows the last CR is not a row

    TMemData& properties = m_Properties.mdModuleProperties;
    int skipped = 0;
    try
    {
        // Opens the row for editing unless it already is, so all values go into one edit that the
        // single Post below ends.
        if (!properties.Editing())
            properties.Edit();
        for (const QString& row : rows)
        {
            // One leading character, the module's row index, the group, "{" items "}".
            const QStringList parts = row.mid(1).split(QLatin1Char('<'));
            // A row with fewer than three parts has no group or no item list; it is counted and
            // reported in one line after the loop.
            if (parts.size() < 3)
            {
                ++skipped;
                continue;
            }
            const QString& group = parts[1];
            // Drops the braces, i.e. the first and the last character of the third part.
            const QString items = parts[2].mid(1, parts[2].size() - 2);
            for (const QString& item : items.split(QLatin1Char('~')))
            {
                const qsizetype caret = item.indexOf(QLatin1Char('^'));
                // Items without '^', and names the row has no field for, are skipped without a log
                // line.
                if (caret < 0)
                    continue;
                const QString name = group + "." + item.left(caret);
                TMemField* field = properties.FindField(name);
                if (!field)
                    continue;
                const QString value = item.mid(caret + 1);
                try
                {
                    // An empty value clears an Integer or DateTime field instead of being
                    // converted; fields of other types take the empty text.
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
                    LogLine(ltWarning, PropertiesRefreshSender,
                            "Value of " + name + " skipped: " + QString::fromUtf8(e.what()));
                }
            }
        }
        {
            // The server-identifier rule must not take the address and port from the registry:
            // they are the module's own.
            const QString address = properties.FieldByName("REM:IPR1.IP").AsString();
            const QString port = properties.FieldByName("REM:IPR1.PORT").AsString();
            QString server;
            if (!address.isEmpty() && !port.isEmpty() && m_RegistryLink)
                server = m_RegistryLink->GetCloudUID(address, port);
            // Sets the shown server under the guard that keeps OnServerChange from rewriting the
            // address and port just read; without a link, address or port the shown server is
            // emptied.
            m_Rules.ShowServerQuietly(server);
        }
        // All values are committed together; an exception anywhere above is logged and skips this
        // post.
        properties.Post();
    }
    catch (const std::exception& e)
    {
        LogLine(ltError, PropertiesRefreshSender, QString::fromUtf8(e.what()));
    }
    if (skipped > 0)
        LogLine(ltWarning, PropertiesRefreshSender,
                QString::number(skipped) + " reply rows without a group and values were skipped.");

    // The steps below run whether parsing threw or not, so writing is enabled, the status moves on
    // and the views are resumed in every case.
    m_Settings.SetSetting("ENABLE_WRITE", true);
    m_Stages.StepOperationStatusCallback();
    m_Lists.InitRemoteConnectionServers();
    // The mirror becomes the baseline that WriteModuleProperties compares the row against to find
    // changed parameters.
    m_Properties.CopyModulePropertiesToMirror();
    UiLink().SetCustomProperties();
    m_Properties.ResumeViews();
}

void TPropertyExchange::WriteModuleProperties()
{
    const QString sender = QStringLiteral("WriteModuleProperties (dmMain)");
    m_Stages.StepOperationStatusCallback();
    QString todo;
    QString refused;
    QString reason;
    // On refusal the table names the parameter in refused and the cause in reason; the status is
    // then reset and no job is queued.
    if (!m_Properties.BuildModulePropertiesCommand(todo, refused, reason))
    {
        LogLine(ltError, sender, "The value of " + refused + " was refused, nothing was sent: " + reason);
        // The stage fails; the tables keep the user's edits so the value can be corrected.
        m_Stages.ResetReadWriteOperationStatus();
        UiLink().ShowError(LangText("PropertyValueRefused").replace(QLatin1String("%s"), refused));
        return;
    }
    TJob job;
    job.JobType = jtWrite;
    job.Todo = todo;
    // Success marks the write stage done; failure resets the status in the same way as a failed
    // read.
    job.CallbackProcedure = [this] { m_Stages.SuccessWriteOperationStatusCallback(); };
    job.CallbackProcedureCaseOfFailure = [this] { m_Stages.ResetOperationStatusCallback(); };
    job.ProgressbarText = LangText("WriteProperties");
    m_Stages.QueueStageJob(job, sender);
}
