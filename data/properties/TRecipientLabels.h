#pragma once

#include "data/TdmMainRules.h"

#include <QString>

#include <utility>
#include <vector>

class TMainSettings;
class TPropertyTable;

// The recipient columns of the event tables (S, T, E, P in every event table; M and C in the
// followed-event table as well): their labels follow the names, phone numbers and addresses of the
// module's recipients, and a recipient that is removed has its marks cleared in the event tables.
// Clearing does nothing in the init phase, so tables that are being filled keep their marks.
class TRecipientLabels
{
public:
    TRecipientLabels(TMainSettings& settings, TPropertyTable& properties);
    TRecipientLabels(const TRecipientLabels&) = delete;
    TRecipientLabels& operator=(const TRecipientLabels&) = delete;

    // The event tables register for labels (given the current ones at once) and clearing.
    void RegisterRecipientTable(TRecipientColumns* table, TRecipientTableKind kind);
    void UnregisterRecipientTable(TRecipientColumns* table);

    // The labels of recipient n from its name, else its number or address (or the slot's caption).
    void LabelSms(int n);
    void LabelEmail(int n);
    void LabelAppid(int n);
    void LabelChannel(int n);
    void LabelVoiceChannel(int n);
    // The SMS recipients' column labels in the captions now in force.
    void RelabelSmsColumns();

    // Clear recipient n's marks in the event tables (nothing in the init phase).
    void ClearSmsNumber(const QString& index);
    void ClearEmailAddress(const QString& index);
    void ClearPush(const QString& index);
    // Empties push application slot 1-4 (the password stays) and clears its marks.
    void DeleteAppid(int index);

private:
    void SetRecipientLabel(const QString& column, const QString& label, bool followedOnly);
    void ClearRecipientColumn(const QString& column);
    QString PropertyText(const QString& name) const;

    TMainSettings& m_Settings;
    TPropertyTable& m_Properties;
    std::vector<std::pair<TRecipientColumns*, TRecipientTableKind>> m_RecipientTables;
};
