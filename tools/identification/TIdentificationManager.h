#pragma once

#include "Common/TApplicationManager.h"

#include <QString>

namespace Regvane
{
// The tool's application manager: the shared one (version and folders of brand and product) plus
// the installation identification file in CommonDataPath.
class TIdentificationManager : public TApplicationManager
{
public:
    // Throws when the version cannot be read or the shared data folder cannot be created.
    TIdentificationManager(const QString& brand, const QString& product);

    // Empty when the values may name and fill an identification file; otherwise why they may not.
    // The module type is ten upper-case hexadecimal digits, the version digits, letters and dots;
    // no value holds a control character.
    static QString CheckValues(const QString& application, const QString& version, const QString& moduleType);
    // CommonDataPath + "/" + module type + "_" + version + ".kanreg".
    QString IdentificationFileName(const QString& version, const QString& moduleType) const;

    // Writes the three values into the identification file, creating or updating it. Throws on
    // refused values or when the file cannot be written.
    void CreateIdentificationFile(const QString& application, const QString& version, const QString& moduleType);
    // Deletes the identification file when it exists. Throws on refused values or when it cannot
    // be deleted.
    void DeleteIdentificationFile(const QString& application, const QString& version, const QString& moduleType);
};
} // namespace Regvane
