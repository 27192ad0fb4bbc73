#pragma once

#include <QString>

class TApplicationManager;

// The registry tool's interface settings: the language from the all-users ".common" file, the debug
// and interface choices and the work folder of the file dialogs from the user's ".local" file. Only
// the work folder is written back, and only into a ".local" file that exists.
class TSettingsStore
{
public:
    static constexpr int DefaultLanguage = 1038;
    static constexpr const char* DefaultSkinName = "DevExpressStyle";

    // The work folder defaults to the manager's AppdataPath.
    TSettingsStore(const QString& commonFileName, const QString& localFileName,
                   const TApplicationManager& applicationManager);

    // Reads every setting when the common file exists; otherwise the defaults stay.
    void Init();

    int Language() const { return m_Language; }
    bool ExpertMode() const { return m_ExpertMode; }
    bool LocalizationMode() const { return m_LocalizationMode; }
    // Kept as read; the windows have one look.
    const QString& SkinName() const { return m_SkinName; }
    const QString& WorkDirectory() const { return m_WorkDirectory; }
    // Uses the folder from now on and saves it in the ".local" file when that exists. A folder whose
    // name holds a line break would break the file: it is used but not saved, and logged.
    void SetWorkDirectory(const QString& value);

private:
    QString m_CommonFileName;
    QString m_LocalFileName;
    int m_Language = DefaultLanguage;
    bool m_ExpertMode = false;
    bool m_LocalizationMode = false;
    QString m_SkinName = DefaultSkinName;
    QString m_WorkDirectory;
    const TApplicationManager& m_ApplicationManager;
};
