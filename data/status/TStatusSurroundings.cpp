/*
 * Answers the status code's questions about its surroundings. Link kind and input count come from
 * the injected functions, or from the global connection manager when those are unset; settings are
 * read and written on the settings row.
 */
#include "data/status/TStatusSurroundings.h"

#include "Common/TLogMask.h"
#include "Common/TLogger.h"
#include "connection/TConnectionManager.h"

bool TStatusSurroundings::IsUsb() const
{
    if (m_LinkInfo.ConnectionMode)
        return m_LinkInfo.ConnectionMode() == cmUSB;
    return g_ConnectionManager && g_ConnectionManager->ConnectionMode() == cmUSB;
}

int TStatusSurroundings::Inputs() const
{
    if (m_LinkInfo.ConnectedModuleInputs)
        return m_LinkInfo.ConnectedModuleInputs();
    // With neither a function nor a connection manager, four inputs are assumed.
    return g_ConnectionManager ? g_ConnectionManager->ConnectedModuleInputs() : 4;
}

bool TStatusSurroundings::IsWifi() const
{
    return Setting("IS_WIFI_VERSION", false).toBool();
}

QVariant TStatusSurroundings::Setting(const char* name, const QVariant& fallback) const
{
    const TMemField* field = m_Settings ? m_Settings->FindField(name) : nullptr;
    // A missing field and a null field both give the fallback.
    return field && !field->IsNull() ? field->Value() : fallback;
}

void TStatusSurroundings::SetSetting(const char* name, const QVariant& value) const
{
    TMemField* field = m_Settings ? m_Settings->FindField(name) : nullptr;
    if (!field)
        return;
    if (!m_Settings->Editing())
        m_Settings->Edit();
    field->SetValue(value);
}

void TStatusSurroundings::ModuleLog(const QString& line) const
{
    if (m_ModuleLogger)
        m_ModuleLogger->LogSimple(LogSafe(line));
}

QString TStatusSurroundings::LogSafe(const QString& text)
{
    QString masked = TLogMask::MaskSecrets(text);
    // Backslashes are doubled first, so an escaped break such as \n can't be confused with a
    // backslash followed by n in the original text.
    masked.replace('\\', "\\\\").replace('\r', "\\r").replace('\n', "\\n");
    return masked;
}
