/*
 * Holds the registry tool's interface settings, read from a common ini file and a local ini file.
 * The constructor sets the work folder to the manager's AppdataPath. Init replaces the defaults
 * only when the common file exists, so a missing common file also leaves the local settings
 * unread.
 */
#include "Common/TSettingsStore.h"

#include "Common/CommonHelpers.h"
#include "Common/TApplicationManager.h"
#include "platform/TIniFile.h"

#include <QFileInfo>

TSettingsStore::TSettingsStore(const QString& commonFileName, const QString& localFileName,
                               const TApplicationManager& applicationManager)
    : m_CommonFileName(commonFileName), m_LocalFileName(localFileName),
      m_WorkDirectory(applicationManager.AppdataPath()), m_ApplicationManager(applicationManager)
{
}

void TSettingsStore::Init()
{
    if (!QFileInfo::exists(m_CommonFileName))
        return;
    const TIniFile common(m_CommonFileName, false);
    m_Language = common.ReadInteger("UI", "Language", DefaultLanguage);
    const TIniFile local(m_LocalFileName, false);
    // A flag is on only for the exact text "1"; "true" or "yes" leave it off.
    m_ExpertMode = local.ReadString("Debug", "Expert.Mode", "0") == "1";
    m_LocalizationMode = local.ReadString("Debug", "Localization.Mode", "0") == "1";
    m_SkinName = local.ReadString("UI", "Skin", DefaultSkinName);
    m_WorkDirectory = local.ReadString("Common", "Work.Directory", m_ApplicationManager.AppdataPath());
}

void TSettingsStore::SetWorkDirectory(const QString& value)
{
    m_WorkDirectory = value;
    // The sender text names this method in any log line that SaveSettingValue writes.
    SaveSettingValue(m_LocalFileName, "Common", "Work.Directory", value, "SaveSettingValue (TSettingsStore)");
}
