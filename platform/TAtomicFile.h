#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// Puts a file in place whole and durably: the bytes go into a temporary file beside the target,
// made with the rights the file is to have (TAccess, private by default), and are synced to disk;
// one rename gives that file the target's name; then the folder is synced, so that after a power
// loss the folder holds either the old file or the new one, never a lost name. Until the rename an
// existing target stays as it was; a failure before it removes the temporary file (as does the
// destructor of an object never committed).
//
// The one writer of the files that replace a user's file: configuration archives, registry exports
// and backups, the registry's working copy and its restore, table, settings and layout files, grid
// exports, pictures, identification files and desktop launchers.
class TAtomicFile
{
public:
    enum class TMode
    {
        Replace,   // an existing target is replaced
        NoReplace, // an existing target is kept and the commit fails with EEXIST
    };

    // The rights the new file is given before it takes the target's name.
    enum class TAccess
    {
        OwnerOnly,    // 0600: files that may hold a user's configuration or secrets
        OwnerProgram, // 0700: a launcher the desktop starts, which may carry a password
        Shared,       // those of the file it replaces; under a new name what the process's file mode
                      // mask leaves of 0666, as for any file the user makes (settings other users
                      // read, exports the user hands on)
    };

    // Every sync of a file or folder goes through the hook, which returns 0 or an errno value;
    // tests watch syncs or make them fail through it. Without a hook, fsync(2).
    using TSyncHook = std::function<int(const QString& path, int descriptor)>;
    static void SetSyncHook(TSyncHook hook);

    // what: how error texts name the file (the file name when empty).
    explicit TAtomicFile(QString fileName, QString what = {}, TAccess access = TAccess::OwnerOnly);
    ~TAtomicFile();
    TAtomicFile(const TAtomicFile&) = delete;
    TAtomicFile& operator=(const TAtomicFile&) = delete;

    // Makes the empty temporary file; Write makes it when it is not there yet.
    [[nodiscard]] bool Create();
    // Writes the bytes into the temporary file and syncs it.
    [[nodiscard]] bool Write(const QByteArray& data);
    // Renames the temporary file onto the target and syncs the folder.
    [[nodiscard]] bool Commit(TMode mode);

    const QString& FileName() const { return m_FileName; }
    const QString& TemporaryName() const { return m_Temporary; }
    // Whether Commit's rename took place (its folder sync may still have failed).
    bool Renamed() const { return m_Renamed; }
    // The errno value of the last failure, 0 when there was none.
    int Error() const { return m_Error; }
    const QString& ErrorText() const { return m_ErrorText; }

    // Write and Commit in one.
    [[nodiscard]] static bool Put(const QString& fileName, const QByteArray& data, TMode mode,
                                  QString* errorText = nullptr, TAccess access = TAccess::OwnerOnly);
    // A file the user names, saved whole in place of what is there (Replace): a link is written
    // through to the file it names, and a folder or a read-only file is not replaced.
    [[nodiscard]] static bool Save(const QString& fileName, const QByteArray& data, TAccess access,
                                   QString* errorText = nullptr);
    // Renames a file and syncs the folder of the new name (and that of the old one when another).
    // renamed tells, also after a failed folder sync, whether the file has its new name.
    [[nodiscard]] static bool Move(const QString& from, const QString& to, TMode mode, QString* errorText = nullptr,
                                   bool* renamed = nullptr);

private:
    bool Fail(int error, const QString& text);
    void CloseDescriptor();

    QString m_FileName;
    QString m_What;
    TAccess m_Access;
    QString m_Temporary;
    int m_Descriptor = -1;
    bool m_Renamed = false;
    int m_Error = 0;
    QString m_ErrorText;
};
