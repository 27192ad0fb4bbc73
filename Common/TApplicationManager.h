#pragma once

#include "Common/LogTypes.h"
#include "Common/ProgramVersion.h"

#include <QLockFile>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TLogger;

// Where one program's application manager differs from the main program's.
struct TApplicationManagerOptions
{
    // The product folders end in " v" + the major version.
    bool versionedProductFolder = true;
    // Shared lists in CommonDataPath that the required-files check looks for, after the language files.
    QStringList requiredSharedLists{"TimeZoneInformations.bla", "CidCodeNames.bla"};
    // A log that the manager takes over when it is made: pointed at AppdataPath/Logs with the program
    // name as its prefix, then given the start lines (version, folders, MAC address).
    TLogger* startLog = nullptr;

    // The registry maintenance tool: folders without the version suffix, no shared lists required.
    static TApplicationManagerOptions MaintenanceTool(TLogger* startLog);
};

// The program's identity (brand, product, version), its data folders, the PC's MAC address, and the
// start checks.
class TApplicationManager
{
public:
    // versionText: the four-number version of the program ("2.1.0.153").
    TApplicationManager(const QString& brand, const QString& product, const QString& versionText = ProgramVersionText(),
                        const TApplicationManagerOptions& options = {});
    ~TApplicationManager();

    unsigned Major() const { return m_Major; }
    int Feature() const { return m_Feature; }
    int Fix() const { return m_Fix; }
    int Build() const { return m_Build; }
    const QString& Full() const { return m_Full; }
    const QString& Brand() const { return m_Brand; }
    const QString& Product() const { return m_Product; }
    const QString& CommonAppdataPath() const { return m_CommonAppdataPath; }
    const QString& AppdataPath() const { return m_AppdataPath; }
    const QString& UserCommonDataPath() const { return m_UserCommonDataPath; }
    const QString& CommonDataPath() const { return m_CommonDataPath; }
    // The brand's folder in the user's data (created only for the maintenance tool, which scans it).
    const QString& BrandPath() const { return m_BrandPath; }
    // The program's settings files: CommonAppdataPath or AppdataPath + "/" + program name + extension
    // (".common", ".local").
    QString CommonSettingsFileName(const QString& extension) const;
    QString UserSettingsFileName(const QString& extension) const;
    // The program's file name without its extension.
    static QString ProgramName();
    const QString& MacAddress() const { return m_MacAddress; }
    // What the banner of the program's logs names: the version, the two application folders and the
    // MAC address (given to a log at its set-up, TLoggerOptions::program).
    TLogProgram LogProgram() const { return {m_Full, m_CommonAppdataPath, m_AppdataPath, m_MacAddress}; }
    const QString& ErrorMessage() const { return m_ErrorMessage; }

    // The user's ".local" file: copied from the all-users template (readable by the owner only) when
    // it is missing, then its debug settings are read into log. Without either file nothing changes.
    void LoadDebugSettings(TLogger& log) const;

    // Single instance per user and required files; false with ErrorMessage set when the program
    // must not run. The instance lock is held until the manager is freed.
    bool CanRunApplication();
    // Where the list of missing files of a failed check was written.
    QString RequiredFilesReportName() const;

    // Writes the identification file into path; false with the reason in error when it cannot be
    // written. fileName receives its name.
    [[nodiscard]] bool CreateIdentificationFile(bool isProVersion, bool isWifiVersion, bool isK6Version,
                                                const QString& path, const QString& identifier,
                                                const QString& firmwareVersion, QString& fileName, QString& error);
    static QString GetIdentificationFileCreator(const QString& fileName);
    // The identification file in memory, as CreateIdentificationFile writes it: its name and bytes.
    void IdentificationFile(bool isProVersion, bool isWifiVersion, bool isK6Version, const QString& identifier,
                            const QString& firmwareVersion, QString& name, QByteArray& data) const;
    // The creator an identification file's bytes record (the upper-cased program file name); empty
    // when none is recorded.
    static QString IdentificationFileCreator(QByteArray data);

    // Answers "is a module connected" for the identification file; set by the connection layer.
    static void SetConnectedProbe(std::function<bool()> probe);

    // The Windows language identifier of the system's language (1033 English, 1038 Hungarian...).
    static int SystemLanguageId();

private:
    bool AnotherInstanceRuns();
    bool RequiredFilesFound(QStringList& missing) const;
    static QString ReadMacAddress();
    void WriteStartLines(TLogger& log) const;

    QString m_Brand;
    QString m_Product;
    unsigned m_Major = 0;
    int m_Feature = 0;
    int m_Fix = 0;
    int m_Build = 0;
    QString m_Full;
    QString m_CommonAppdataPath;
    QString m_AppdataPath;
    QString m_UserCommonDataPath;
    QString m_CommonDataPath;
    QString m_BrandPath;
    QString m_MacAddress;
    QString m_ErrorMessage;
    std::unique_ptr<QLockFile> m_InstanceLock;
    TApplicationManagerOptions m_Options;
};

extern TApplicationManager* g_ApplicationManager;
