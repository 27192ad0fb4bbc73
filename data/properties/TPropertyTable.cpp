/*
 * Holds the property row and its mirror and turns their difference into a write command.
 * InitModuleProperties reopens the row in the init phase and then copies it to the mirror.
 * BuildModulePropertiesCommand compares each parameter with that mirror, so the mirror must be
 * refreshed after each read or write for the next write to send only the changes. SuspendViews and
 * ResumeViews are balanced by a flag, so repeated calls do not stack.
 */
#include "data/properties/TPropertyTable.h"

#include "connection/ModuleCommand.h"
#include "data/ModuleProperties.h"
#include "data/settings/TMainSettings.h"
#include "platform/TDBHelper.h"

#include <QStringList>

TPropertyTable::TPropertyTable(TMainSettings& settings) : m_Settings(settings)
{
    ModuleProperties::DeclareFields(mdModuleProperties);
    ModuleProperties::DeclareMirrorFields(mdModulePropertiesMirror);
}

QString TPropertyTable::PropertyText(const QString& name) const
{
    if (!mdModuleProperties.Active() || mdModuleProperties.IsEmpty())
        return QString();
    return mdModuleProperties.FieldByName(name).AsString();
}

void TPropertyTable::InitModuleProperties()
{
    {
        // Both guards end with this block, so the new-row defaults run in the init phase and the
        // bound views stay quiet until the row exists; the mirror copy then sees the filled row.
        TMainSettings::TInitPhase phase(m_Settings);
        TControlsDisabled disabled(mdModuleProperties);
        mdModuleProperties.Close();
        mdModuleProperties.Open();
        mdModuleProperties.Append();
    }
    CopyModulePropertiesToMirror();
}

void TPropertyTable::CopyModulePropertiesToMirror()
{
    TControlsDisabled disabled(mdModulePropertiesMirror);
    mdModulePropertiesMirror.Close();
    mdModulePropertiesMirror.Open();
    mdModulePropertiesMirror.Append();
    // Even with the property row closed or empty the mirror still gets one appended and posted
    // row; only the copying of values is skipped.
    if (mdModuleProperties.Active() && !mdModuleProperties.IsEmpty())
        for (const QString& name : ModuleProperties::ParameterNames())
            mdModulePropertiesMirror.FieldByName(name).SetValue(mdModuleProperties.FieldByName(name).Value());
    mdModulePropertiesMirror.Post();
}

void TPropertyTable::SuspendViews()
{
    // Without the flag, repeated suspends would stack DisableControls calls, and a single
    // ResumeViews would then leave the views disabled.
    if (m_ViewsSuspended)
        return;
    mdModuleProperties.DisableControls();
    m_ViewsSuspended = true;
}

void TPropertyTable::ResumeViews()
{
    if (!m_ViewsSuspended)
        return;
    m_ViewsSuspended = false;
    mdModuleProperties.EnableControls();
}

bool TPropertyTable::BuildModulePropertiesCommand(QString& todo, QString& refusedField, QString& reason)
{
    const bool everything = m_Settings.Setting("IMPORT").AsBoolean();
    const bool hasMirror = mdModulePropertiesMirror.Active() && !mdModulePropertiesMirror.IsEmpty();
    QStringList lines;
    for (const QString& name : ModuleProperties::ParameterNames())
    {
        const TMemField& field = mdModuleProperties.FieldByName(name);
        // Example: mirror A=1, B=3 and row A=1, B=2 give the single line "B=2"; with IMPORT set,
        // or with no mirror row, both lines are sent.
        if (!everything && hasMirror)
            if (const TMemField* last = mdModulePropertiesMirror.FindField(name);
                last && last->Value() == field.Value())
                continue;
        const QString value = field.AsString();
        // A line break would turn the rest of the value into a command of its own.
        if (!ModuleCommand::CheckCommandValue(value, ModuleCommand::TValueKind::Text, reason))
        {
            refusedField = name;
            todo.clear();
            return false;
        }
        lines.append(name + "=" + value);
    }
    todo = lines.join(QLatin1Char('\r'));
    return true;
}

void TPropertyTable::SetModuleIdentifier(const QString& tid)
{
    if (tid.isEmpty() || !mdModuleProperties.Active() || mdModuleProperties.IsEmpty() ||
        tid == PropertyText("DEV:UCFG.MAC"))
        return;
    if (!mdModuleProperties.Editing())
        mdModuleProperties.Edit();
    mdModuleProperties.FieldByName("DEV:UCFG.MAC").SetAsString(tid);
}
