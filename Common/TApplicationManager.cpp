/*
 * Sets up the program's environment: it parses the version, builds and creates the user and
 * all-users folders, and writes the start banner. It also hands out settings file names derived
 * from the program's file name. CanRunApplication takes the single-instance lock, which the
 * manager then keeps, and checks the required files; on failure it leaves a localized message in
 * m_ErrorMessage. The identification-file functions write and read a small UTF-8 text naming the
 * program, version and device. The device state comes from a probe shared process-wide under a
 * mutex.
 */
#include "Common/TApplicationManager.h"

#include "Common/CommonHelpers.h"
#include "Common/TLogger.h"
#include "platform/Folders.h"
#include "platform/PrivateFile.h"
#include "platform/TAtomicFile.h"
#include "platform/TIniFile.h"
#include "platform/TLanguageManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QNetworkInterface>
#include <QStringConverter>

#include <mutex>
#include <stdexcept>

// Starts null; the settings helpers in CommonHelpers check it before use.
TApplicationManager* g_ApplicationManager = nullptr;

namespace
{
std::mutex g_ProbeMutex;
// Shared by SetConnectedProbe and IdentificationFile; the mutex also covers each call of the
// probe.
std::function<bool()> g_ConnectedProbe;

// These are the English fallbacks used when Messages.bla has no text for the system language.
const char* DefaultMultipleRun = "An instance of the program is already running. You cannot run multiple instances.";
const char* DefaultMissingFiles =
    "Sorry, but the program cannot start due to missing files. Please reinstall the software.";
} // namespace

TApplicationManagerOptions TApplicationManagerOptions::MaintenanceTool(TLogger* startLog)
{
    TApplicationManagerOptions options;
    // Maintenance tools use an unversioned product folder and need no shared lists.
    options.versionedProductFolder = false;
    options.requiredSharedLists.clear();
    options.startLog = startLog;
    return options;
}

TApplicationManager::TApplicationManager(const QString& brand, const QString& product, const QString& versionText,
                                         const TApplicationManagerOptions& options)
    : m_Brand(brand), m_Product(product), m_Full(versionText), m_Options(options)
{
    const QStringList parts = m_Full.split('.');
    bool ok[4] = {false, false, false, false};
    if (parts.size() >= 4)
    {
        m_Major = parts[0].toUInt(&ok[0]);
        m_Feature = parts[1].toInt(&ok[1]);
        m_Fix = parts[2].toInt(&ok[2]);
        m_Build = parts[3].toInt(&ok[3]);
    }
    if (!(ok[0] && ok[1] && ok[2] && ok[3]))
        throw std::invalid_argument("The program version '" + m_Full.toStdString() + "' is not four numbers");

    // With versioned folders and major 2, the product folders end in " v2", so each major version
    // keeps its own settings.
    const QString suffix = m_Options.versionedProductFolder ? " v" + QString::number(m_Major) : QString();
    m_CommonAppdataPath = Folders::CommonDataHome() + "/" + m_Brand + "/" + m_Product + suffix;
    m_AppdataPath = Folders::UserDataHome() + "/" + m_Brand + "/" + m_Product + suffix;
    m_BrandPath = Folders::UserDataHome() + "/" + m_Brand;
    m_UserCommonDataPath = Folders::UserDataHome() + "/" + m_Brand + "/Common";
    m_CommonDataPath = Folders::CommonDataHome() + "/" + m_Brand + "/Common";
    // The all-users folders may belong to the administrator: failing to create them is not an error.
    Folders::EnsureFolder(m_CommonAppdataPath);
    // User folders are created private to the user.
    Folders::EnsurePrivateFolder(m_AppdataPath);
    // The MAC address is read once here and reused by the banner.
    m_MacAddress = ReadMacAddress();
    if (!m_Options.versionedProductFolder)
        Folders::EnsurePrivateFolder(m_BrandPath);
    Folders::EnsurePrivateFolder(m_UserCommonDataPath);
    Folders::EnsureFolder(m_CommonDataPath);
    if (m_Options.startLog)
        WriteStartLines(*m_Options.startLog);
}

void TApplicationManager::WriteStartLines(TLogger& log) const
{
    // The log file is set before the banner, so every line lands in AppdataPath/Logs.
    log.SetLogFile(m_AppdataPath + "/Logs/", ProgramName());
    const QString start = "Start  | ";
    log.LogSimple(start + "Application version: " + m_Full);
    log.LogSimple(start + "Application common: " + m_CommonAppdataPath);
    log.LogSimple(start + "Application local: " + m_AppdataPath);
    log.LogSimple(start + "Data common: " + m_CommonDataPath);
    log.LogSimple(start + "Data local: " + m_UserCommonDataPath);
    log.LogSimple(start + "System MAC address: " + m_MacAddress);
    // A bare prefix line closes the banner.
    log.LogSimple(start);
}

void TApplicationManager::LoadDebugSettings(TLogger& log) const
{
    const QString templateName = CommonSettingsFileName(".local");
    const QString userName = UserSettingsFileName(".local");
    // The common ".local" file is a template copied to the user's folder only when the user has
    // none. NoReplace leaves untouched a user file that appeared in the meantime.
    if (!QFileInfo::exists(userName) && QFileInfo::exists(templateName))
    {
        QString error;
        QFile source(templateName);
        if (!source.open(QIODevice::ReadOnly))
            error = source.errorString();
        else
            (void)TAtomicFile::Put(userName, source.readAll(), TAtomicFile::TMode::NoReplace, &error);
        if (!error.isEmpty())
            LogLine(ltError, "LoadDebugSettings", "Cannot copy " + templateName + " to " + userName + ": " + error);
    }
    // The user file is read even when the copy failed.
    log.ReadDebugSettings(userName);
}

QString TApplicationManager::ProgramName()
{
    const QString fileName = Folders::ProgramFileName();
    // completeBaseName drops only the last suffix, so "tool.x.exe" gives "tool.x". A name with
    // nothing before its dot keeps the full file name.
    const QString baseName = QFileInfo(fileName).completeBaseName();
    return baseName.isEmpty() ? fileName : baseName;
}

QString TApplicationManager::CommonSettingsFileName(const QString& extension) const
{
    return m_CommonAppdataPath + "/" + ProgramName() + extension;
}

QString TApplicationManager::UserSettingsFileName(const QString& extension) const
{
    return m_AppdataPath + "/" + ProgramName() + extension;
}

TApplicationManager::~TApplicationManager() = default;

QString TApplicationManager::ReadMacAddress()
{
    const QString address = GetMacAddress();
    if (address == "00:00:00:00:00:00")
        LogLine(ltError, "GetMacAddress (ApplicationManager)", "No network interface with a hardware address");
    return address;
}

int TApplicationManager::SystemLanguageId()
{
    const int id = TLanguageManager::IdOfLanguage(QLocale::system().language());
    // 0 means TLanguageManager knows no id for the language, and 1033 is used instead.
    return id != 0 ? id : 1033;
}

QString TApplicationManager::RequiredFilesReportName() const
{
    // Unlike the settings names, this name uses the full program file name, extension included.
    return m_AppdataPath + "/Logs/" + Folders::ProgramFileName() + "_error.log";
}

bool TApplicationManager::CanRunApplication()
{
    try
    {
        const TIniFile messages(m_CommonDataPath + "/Messages.bla", false);
        const QString key = QString::number(SystemLanguageId());
        // The instance check comes first, so a second instance never writes the missing-files
        // report over the first instance's report.
        if (AnotherInstanceRuns())
        {
            m_ErrorMessage = messages.ReadString("MultipleRun", key, DefaultMultipleRun);
            return false;
        }
        QStringList missing;
        if (!RequiredFilesFound(missing))
        {
            m_ErrorMessage = messages.ReadString("MissingFiles", key, DefaultMissingFiles);
            const QString report = RequiredFilesReportName();
            Folders::EnsurePrivateFolder(QFileInfo(report).absolutePath());
            // The report path is added to the message only when the report was written.
            if (PrivateFile::Write(report, (missing.join("\r\n") + "\r\n").toUtf8()))
                m_ErrorMessage += "\n\n" + report;
            return false;
        }
        return true;
    }
    catch (const std::exception&)
    {
        m_ErrorMessage = DefaultMissingFiles;
        return false;
    }
}

bool TApplicationManager::AnotherInstanceRuns()
{
    // Once this manager holds the lock, later calls report no other instance.
    if (m_InstanceLock)
        return false;
    const QString name = Folders::RuntimeDir() + "/" + Folders::ProgramFileName().toLower() + ".lock";
    auto lock = std::make_unique<QLockFile>(name);
    lock->setStaleLockTime(0); // stale only when its process is gone
    // tryLock(0) does not wait. LockFailedError means another live process holds the lock; any
    // other error is thrown, so startup does not go on without a lock.
    if (!lock->tryLock(0))
    {
        if (lock->error() == QLockFile::LockFailedError)
            return true;
        throw std::runtime_error("The instance lock " + name.toStdString() + " cannot be created");
    }
    // The lock is kept in the manager and released when the manager is destroyed.
    m_InstanceLock = std::move(lock);
    return false;
}

bool TApplicationManager::RequiredFilesFound(QStringList& missing) const
{
    const QString localization = Folders::ProgramDir() + "/Localization";
    struct TItem
    {
        QString line;
        std::function<bool()> found;
    };
    // Each item pairs its report line with a check that runs later.
    QList<TItem> items = {
        {"Not found " + localization + "/", [=] { return QFileInfo(localization).isDir(); }},
        {"Not found " + localization + "/*.lng*",
         [=] { return !QDir(localization).entryList({"*.lng*"}, QDir::Files).isEmpty(); }},
    };
    QStringList files;
    for (const QString& list : m_Options.requiredSharedLists)
        files.append(m_CommonDataPath + "/" + list);
    // Both settings files in the program's common folder are also required.
    files << CommonSettingsFileName(".local") << CommonSettingsFileName(".common");
    for (const QString& file : files)
        items.append({"Not found " + file, [=] { return QFileInfo::exists(file); }});
    bool allFound = true;
    for (const TItem& item : items)
    {
        if (allFound && item.found())
            continue;
        allFound = false;
        missing.append(item.line);
    }
    return allFound;
}

void TApplicationManager::SetConnectedProbe(std::function<bool()> probe)
{
    std::lock_guard lock(g_ProbeMutex);
    g_ConnectedProbe = std::move(probe);
}

void TApplicationManager::IdentificationFile(bool isProVersion, bool isWifiVersion, bool isK6Version,
                                             const QString& identifier, const QString& firmwareVersion, QString& name,
                                             QByteArray& data) const
{
    // The multi-argument arg fills %2, %3 and %4 in one pass. For example, major 2, PRO, WIFI and
    // K6 give "Quarl4_2_PRO_WIFI_K6.info".
    name = QString("Quarl4_%1_%2_%3_%4.info")
               .arg(m_Major)
               .arg(isProVersion ? "PRO" : "BASE", isWifiVersion ? "WIFI" : "MODEM", isK6Version ? "K6" : "K4");
    bool connected = false;
    {
        // The probe is called under the mutex, so SetConnectedProbe waits until it returns.
        // Without a probe, the device reads as none.
        std::lock_guard lock(g_ProbeMutex);
        if (g_ConnectedProbe)
            connected = g_ConnectedProbe();
    }
    const QStringList lines = {
        "exe name: " + Folders::ProgramFileName(),
        "exe version: " + m_Full,
        QString("device: ") + (connected ? "connected" : "none"),
        "device id: " + identifier,
        "fw version: " + firmwareVersion,
    };
    // The data is a UTF-8 byte order mark followed by the lines, each ending in CRLF.
    data = "\xEF\xBB\xBF" + (lines.join("\r\n") + "\r\n").toUtf8();
}

bool TApplicationManager::CreateIdentificationFile(bool isProVersion, bool isWifiVersion, bool isK6Version,
                                                   const QString& path, const QString& identifier,
                                                   const QString& firmwareVersion, QString& fileName, QString& error)
{
    QString name;
    QByteArray data;
    IdentificationFile(isProVersion, isWifiVersion, isK6Version, identifier, firmwareVersion, name, data);
    // fileName is set even when saving fails, so the caller can name the file in its error.
    fileName = path + "/" + name;
    return TAtomicFile::Save(fileName, data, TAtomicFile::TAccess::Shared, &error);
}

QString TApplicationManager::GetIdentificationFileCreator(const QString& fileName)
{
    QFile file(fileName);
    // A missing file gives an empty result with nothing logged.
    if (!file.exists())
        return QString();
    try
    {
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(file.errorString().toStdString());
        return IdentificationFileCreator(file.readAll());
    }
    catch (const std::exception& e)
    {
        LogLine(ltError, "GetIdentificationFileCreator", QString::fromUtf8(e.what()));
    }
    return QString();
}

QString TApplicationManager::IdentificationFileCreator(QByteArray data)
{
    QString result;
    // The byte order mark is dropped before decoding, so it cannot end up in the first line.
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(data);
    // Invalid UTF-8 falls back to the local 8-bit encoding.
    if (utf8.hasError())
        text = QString::fromLocal8Bit(data);
    text.replace("\r\n", "\n").replace('\r', '\n');
    for (const QString& line : text.split('\n'))
    {
        // Each line is split at every colon, so only the text up to a second colon is taken, and a
        // later "exe name" line overrides an earlier one. For example, "exe name: quarl.exe" gives
        // "QUARL.EXE".
        const QStringList parts = line.split(':');
        if (parts.size() >= 2 && parts[0] == "exe name")
            result = parts[1].trimmed();
    }
    return result.toUpper();
}
