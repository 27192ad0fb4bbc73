#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace LookupGen
{
// A file the generator writes, by its path under the repository folder.
struct TGeneratedFile
{
    QString path;
    QByteArray data;
};

inline constexpr const char* CidListPath = "resources/Common/CidCodeNames.bla";
inline constexpr const char* TimeZoneListPath = "resources/Common/TimeZoneInformations.bla";
inline constexpr const char* TextsSourcePath = "data/LookupListTexts.cpp";
inline constexpr const char* EnglishLanguagePath = "resources/Localization/English.lng";

// Builds the two lists in the table's binary form, the source file that registers their constants'
// built-in texts, and the English language file (the given one with its block of lookup-list texts
// replaced). The same input gives the same bytes on every run.
[[nodiscard]] bool GenerateLookupLists(const QByteArray& englishLanguageFile, std::vector<TGeneratedFile>* files,
                                       QString* errorText);
} // namespace LookupGen
