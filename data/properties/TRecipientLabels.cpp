/*
 * Pushes recipient names from the property row into the column labels of the registered event
 * tables, and clears their marks when a recipient is removed. Each table is held as a raw pointer
 * with its kind: Followed tables also get the M and C labels, and only Events tables are cleared.
 * Labels read the row through TPropertyTable::PropertyText, so a closed row yields empty names.
 */
#include "data/properties/TRecipientLabels.h"

#include "data/properties/PropertyNames.h"
#include "data/properties/TPropertyTable.h"
#include "data/settings/TMainSettings.h"
#include "platform/TLanguageManager.h"

using PropertyNames::Numbered;

TRecipientLabels::TRecipientLabels(TMainSettings& settings, TPropertyTable& properties)
    : m_Settings(settings), m_Properties(properties)
{
}

QString TRecipientLabels::PropertyText(const QString& name) const
{
    return m_Properties.PropertyText(name);
}

void TRecipientLabels::RegisterRecipientTable(TRecipientColumns* table, TRecipientTableKind kind)
{
    if (!table)
        return;
    // Removing the table first makes a second registration replace the earlier entry, so a table
    // is labelled and cleared once, under the kind given last.
    UnregisterRecipientTable(table);
    m_RecipientTables.emplace_back(table, kind);
    const TMemData& properties = m_Properties.mdModuleProperties;
    // With no property row there is nothing to label yet; the table is labelled later by the Label
    // methods.
    if (!properties.Active() || properties.IsEmpty())
        return;
    RelabelSmsColumns();
    // Slots 1-4 for e-mail, push and IP channel, and 1-2 for voice channels; the ten SMS slots
    // come from RelabelSmsColumns.
    for (int n = 1; n <= 4; ++n)
    {
        LabelEmail(n);
        LabelAppid(n);
        LabelChannel(n);
    }
    for (int n = 1; n <= 2; ++n)
        LabelVoiceChannel(n);
}

void TRecipientLabels::UnregisterRecipientTable(TRecipientColumns* table)
{
    std::erase_if(m_RecipientTables, [table](const auto& entry) { return entry.first == table; });
}

void TRecipientLabels::SetRecipientLabel(const QString& column, const QString& label, bool followedOnly)
{
    for (const auto& [table, kind] : m_RecipientTables)
        if (!followedOnly || kind == TRecipientTableKind::Followed)
            table->SetColumnLabel(column, label);
}

void TRecipientLabels::RelabelSmsColumns()
{
    const TMemData& properties = m_Properties.mdModuleProperties;
    if (!properties.Active() || properties.IsEmpty())
        return;
    for (int n = 1; n <= 10; ++n)
        LabelSms(n);
}

void TRecipientLabels::LabelSms(int n)
{
    const QString name = PropertyText(Numbered("SMSC", n, ":CFG.NAME"));
    // Example: SMSC3 with no name and phone number 123 labels S3 as "123 (<CAPTION_SMS>)" and T3
    // with the voice caption, in every registered table.
    const QString label = name.isEmpty() ? PropertyText(Numbered("SMSC", n, ":CFG.PHNR")) : name;
    SetRecipientLabel(Numbered("S", n), label + " (" + m_Settings.Setting("CAPTION_SMS").AsString() + ")", false);
    SetRecipientLabel(Numbered("T", n), label + " (" + m_Settings.Setting("CAPTION_VOICE").AsString() + ")", false);
}

void TRecipientLabels::LabelEmail(int n)
{
    const QString name = PropertyText(Numbered("EMAIL", n, ":CFG.NAME"));
    SetRecipientLabel(Numbered("E", n), name.isEmpty() ? PropertyText(Numbered("EMAIL", n, ":CFG.ADDR")) : name, false);
}

void TRecipientLabels::LabelAppid(int n)
{
    const QString name = PropertyText(Numbered("APPID", n, ":CFG.NAME"));
    SetRecipientLabel(Numbered("P", n), name.isEmpty() ? LangText(Numbered("APPID", n)) : name, false);
}

void TRecipientLabels::LabelChannel(int n)
{
    QString label = PropertyText(Numbered("IPC", n, ":CFG.NAME"));
    // Three fallbacks in turn: the channel's name, then its IP, then the language text for the
    // column M<n>.
    if (label.isEmpty())
        label = PropertyText(Numbered("IPC", n, ":CFG.IP"));
    if (label.isEmpty())
        label = LangText(Numbered("M", n));
    SetRecipientLabel(Numbered("M", n), label, true);
}

void TRecipientLabels::LabelVoiceChannel(int n)
{
    const QString name = PropertyText(Numbered("GSMC", n, ":CFG.NAME"));
    const QString label = name.isEmpty() ? PropertyText(Numbered("GSMC", n, ":CFG.PHNR")) : name;
    SetRecipientLabel(Numbered("C", n), label + " (" + m_Settings.Setting("CAPTION_VOICE").AsString() + ")", true);
}

void TRecipientLabels::ClearRecipientColumn(const QString& column)
{
    for (const auto& [table, kind] : m_RecipientTables)
        if (kind == TRecipientTableKind::Events)
            table->ClearField(column);
}

void TRecipientLabels::ClearSmsNumber(const QString& index)
{
    if (m_Settings.InitPhase())
        return;
    // An SMS recipient has two columns, one for SMS and one for voice, so both are cleared.
    ClearRecipientColumn("S" + index);
    ClearRecipientColumn("T" + index);
}

void TRecipientLabels::ClearEmailAddress(const QString& index)
{
    if (!m_Settings.InitPhase())
        ClearRecipientColumn("E" + index);
}

void TRecipientLabels::ClearPush(const QString& index)
{
    if (!m_Settings.InitPhase())
        ClearRecipientColumn("P" + index);
}

void TRecipientLabels::DeleteAppid(int index)
{
    if (index < 1 || index > 4)
        return;
    TMemData& properties = m_Properties.mdModuleProperties;
    // The row is put into edit if it is not already, and it is not posted here.
    if (!properties.Editing())
        properties.Edit();
    for (const char* key : {":CFG.HWNAME", ":CFG.APPID", ":CFG.NAME"})
        properties.FieldByName(Numbered("APPID", index, key)).Clear();
    // The marks are cleared after the fields are, through ClearPush, which also skips the init
    // phase.
    ClearPush(QString::number(index));
}
