/*
 * Gates installer values, then writes or removes one INI-style identification file per module type
 * and version under CommonDataPath. The constructor throws on the first of its four folders that
 * is not a directory. Both file methods rerun CheckValues and throw std::invalid_argument on a
 * refusal, so skipping the check cannot reach the disk. Neither checked value can hold a slash, so
 * the derived file name always stays directly in CommonDataPath.
 */
#include "TIdentificationManager.h"

#include "platform/TIniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <stdexcept>

namespace
{
const char* const Section = "KANDROS";

bool HasControl(const QString& text)
{
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control)
            return true;
    return false;
}
} // namespace

namespace Regvane
{
TIdentificationManager::TIdentificationManager(const QString& brand, const QString& product)
    : TApplicationManager(brand, product)
{
    for (const QString& folder : {CommonAppdataPath(), AppdataPath(), UserCommonDataPath(), CommonDataPath()})
        if (!QFileInfo(folder).isDir())
            throw std::runtime_error("The folder " + folder.toStdString() + " cannot be created");
}

QString TIdentificationManager::CheckValues(const QString& application, const QString& version,
                                            const QString& moduleType)
{
    static const QRegularExpression moduleTypeRule("\\A[0-9A-F]{10}\\z");
    static const QRegularExpression versionRule("\\A[0-9A-Za-z.]+\\z");
    // Rules run in this order and the first failure names the reason. An empty application passes
    // here.
    if (HasControl(application))
        return "Application must not hold line breaks or other control characters";
    // Anchored at both ends, so 00A1B2C3D4 passes, while lower-case letters, nine digits or a
    // trailing newline fail.
    if (!moduleTypeRule.match(moduleType).hasMatch())
        return "ModuleType must be 10 upper-case hexadecimal digits";
    if (!versionRule.match(version).hasMatch())
        return "Version must be digits, letters and dots";
    return {};
}

QString TIdentificationManager::IdentificationFileName(const QString& version, const QString& moduleType) const
{
    // For module type 00A1B2C3D4 and version 2.1 this gives 00A1B2C3D4_2.1.kanreg.
    return CommonDataPath() + "/" + moduleType + "_" + version + ".kanreg";
}

void TIdentificationManager::CreateIdentificationFile(const QString& application, const QString& version,
                                                      const QString& moduleType)
{
    const QString refused = CheckValues(application, version, moduleType);
    if (!refused.isEmpty())
        throw std::invalid_argument(refused.toStdString());
    const QString fileName = IdentificationFileName(version, moduleType);
    TIniFile ini(fileName, false);
    // An existing file that failed to load stops the write, so an unreadable file is left as it is
    // rather than rewritten.
    if (QFileInfo::exists(fileName) && !ini.Loaded())
        throw std::runtime_error("Cannot read " + fileName.toStdString());
    // Evaluation stops at the first failing call, and UpdateFile runs only after all three keys
    // are set.
    if (!ini.WriteString(Section, "Application", application) || !ini.WriteString(Section, "Version", version) ||
        !ini.WriteString(Section, "ModulType", moduleType) || !ini.UpdateFile())
        throw std::runtime_error(ini.ErrorText().toStdString());
}

void TIdentificationManager::DeleteIdentificationFile(const QString& application, const QString& version,
                                                      const QString& moduleType)
{
    const QString refused = CheckValues(application, version, moduleType);
    if (!refused.isEmpty())
        throw std::invalid_argument(refused.toStdString());
    const QString fileName = IdentificationFileName(version, moduleType);
    const QFileInfo info(fileName);
    // A missing file counts as done. A dangling symbolic link, which exists() reports as absent,
    // is still removed.
    if (!info.exists() && !info.isSymLink())
        return;
    QFile file(fileName);
    if (!file.remove())
        throw std::runtime_error("Cannot delete " + fileName.toStdString() + ": " + file.errorString().toStdString());
}
} // namespace Regvane
