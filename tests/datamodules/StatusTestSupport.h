#pragma once

// Pieces shared by the status module's tests: the settings row it reads, a main window that counts
// the arm and output caption recomputes, and a table column as texts.

#include "platform/TMemData.h"
#include "support/TRecordingUiLink.h"

#include <QStringList>

namespace StatusSupport
{
class TStatusUiLink : public TRecordingUiLink
{
public:
    void SetArmAndOutputCaptions() override { ++armCaptions; }
    void RedrawIdentifierQrCode() override { ++qrRedraws; }
    int armCaptions = 0;
    int qrRedraws = 0;
};

// The settings row fields the module reads, with a user holding admin level 2.
inline void MakeSettings(TMemData& settings)
{
    settings.AddField("ADMIN_PASSWORD_LEVEL", TFieldType::Integer);
    settings.AddField("DEBUG_RECORDCOUNT_LIMIT", TFieldType::Integer);
    settings.AddField("EVENTS_MAX_COUNT", TFieldType::Integer);
    settings.AddField("EVENTS_FOLLOW", TFieldType::Boolean);
    settings.AddField("IS_WIFI_VERSION", TFieldType::Boolean);
    settings.AddField("POWER_USER", TFieldType::Boolean);
    settings.AddField("PRODUCTION", TFieldType::Boolean);
    settings.AddField("SLOG_CHANNELS", TFieldType::String, 100);
    settings.AddField("READ_WRITE_OPERATION_STATUS", TFieldType::Integer);
    settings.Open();
    settings.Append();
    settings.FieldByName("ADMIN_PASSWORD_LEVEL").SetAsInteger(2);
    settings.FieldByName("DEBUG_RECORDCOUNT_LIMIT").SetAsInteger(500);
    settings.FieldByName("EVENTS_MAX_COUNT").SetAsInteger(1000);
    settings.FieldByName("SLOG_CHANNELS").SetAsString("STATE,DEBUG,MSG,GSMA");
    settings.FieldByName("READ_WRITE_OPERATION_STATUS").SetAsInteger(0);
}

inline QStringList Column(TMemData& table, const QString& field)
{
    QStringList values;
    const int index = table.FieldByName(field).Index();
    for (int row = 0; row < table.RecordCount(); ++row)
        values << table.ViewText(row, index);
    return values;
}

// The display text (or another field) of the status tree row with that key.
inline QString TreeValue(TMemData& tree, const QString& key, const QString& field = "ITEM.VALUE.TEXT")
{
    for (int row = 0; row < tree.RecordCount(); ++row)
        if (tree.ViewText(row, tree.FieldByName("ITEM.KEY").Index()) == key)
            return tree.ViewText(row, tree.FieldByName(field).Index());
    return "<no row>";
}
} // namespace StatusSupport
