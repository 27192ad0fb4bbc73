// Archive reader: any file either loads or fails with a reason; what loads keeps within the limits,
// has plain names and matches the patterns asked for, and the entry list agrees with the load.
#include "platform/PlatformLog.h"
#include "platform/TZipArchive.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace
{
constexpr qint64 MaxEntry = 256 * 1024;
constexpr qint64 MaxTotal = 512 * 1024;

void DropLine(PlatformLog::Level, const QString&, const QString&) {}

const QString& ArchiveFile()
{
    static QTemporaryDir folder;
    static const QString fileName = folder.path() + "/fuzz.zip";
    return fileName;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PlatformLog::SetSink(&DropLine);
    {
        QFile file(ArchiveFile());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) != static_cast<qint64>(size))
            return 0;
    }
    TZipArchive zip(ArchiveFile(), "FuzzPassword0123ABCD");
    zip.SetLimits(MaxEntry, MaxTotal);
    const QStringList patterns{"*.info", "properties.mds", "*.bin"};
    QList<TZipEntry> entries;
    if (!zip.Load(patterns, entries))
    {
        if (zip.ErrorText().isEmpty() || !entries.isEmpty())
            __builtin_trap();
        return 0;
    }
    const auto asked = [&patterns](const QString& name) {
        return std::any_of(patterns.begin(), patterns.end(),
                           [&name](const QString& pattern) { return TZipArchive::Matches(name, pattern); });
    };
    qint64 total = 0;
    for (const TZipEntry& entry : entries)
    {
        total += entry.Data.size();
        if (entry.Data.size() > MaxEntry || entry.Name.isEmpty() || entry.Name.contains('/') ||
            entry.Name.contains('\\') || entry.Name == ".." || !asked(entry.Name))
            __builtin_trap();
    }
    if (total > MaxTotal)
        __builtin_trap();
    // Every loaded entry is among the listed names.
    QStringList names;
    if (!zip.EntryNames(names))
        __builtin_trap();
    for (const TZipEntry& entry : entries)
        if (!names.contains(entry.Name))
            __builtin_trap();
    return 0;
}
