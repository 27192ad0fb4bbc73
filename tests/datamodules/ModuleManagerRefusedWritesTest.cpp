// Registry writes that the file itself refuses, as the user is told of them.

#include "datamodules/ModuleManagerTestSupport.h"

#include "data/moduleregistry/TRegistryEditor.h"
#include "support/ProcessState.h"
#include "support/WithoutPermissionOverride.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <csignal>
#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>

#include <sys/resource.h>

using namespace RegistryTest;

namespace
{
QByteArray ReadBytes(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes bytes over the file in place, as another program would, and moves the file's change counter
// on, so a connection that has the file open reads it again.
bool Overwrite(const QString& fileName, const QList<QPair<qint64, QByteArray>>& pieces)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    for (const auto& [offset, bytes] : pieces)
        if (!file.seek(offset) || file.write(bytes) != bytes.size())
            return false;
    QByteArray counter(4, '\0');
    if (!file.seek(24) || file.read(counter.data(), 4) != 4)
        return false;
    counter[3] = static_cast<char>(counter[3] + 1);
    return file.seek(24) && file.write(counter) == 4;
}

// The pages of every index of the MODULE table filled with bytes no index has.
bool DamageModuleIndexes(const QString& fileName)
{
    const int pageSize = Column(fileName, "PRAGMA page_size").value(0).toInt();
    const QStringList pages = Column(fileName, "SELECT rootpage FROM sqlite_master WHERE type = 'index' AND "
                                               "tbl_name = 'MODULE'");
    QList<QPair<qint64, QByteArray>> pieces;
    for (const QString& page : pages)
        pieces.append({qint64(page.toInt() - 1) * pageSize, QByteArray(pageSize, char(0xAB))});
    return pageSize > 0 && !pages.isEmpty() && Overwrite(fileName, pieces);
}

class TRefusedWritesTest : public TModuleManagerTest
{
protected:
    // Deletes the module row; what the user was shown.
    QStringList DeleteShows()
    {
        m_Ui.messages.clear();
        EXPECT_TRUE(Manager().cdsModule.Locate("UID", "M000000001"));
        EXPECT_FALSE(Manager().DeleteModule());
        return m_Ui.messages;
    }
};
} // namespace

// Why a registry write failed, as the user reads it after "A mentés sikertelen!", for what the file
// really does: another program holds it, it is read-only or its folder write-protected (for the
// super-user too), it is damaged or no registry at all, or the write itself fails. SQLite's own words
// are in the log only; the file is as it was once the cause is gone.
TEST_F(TRefusedWritesTest, EachRefusalTellsWhyInTheUsersLanguage)
{
    Sql(RegistryRows + "INSERT INTO MODULE(UID,NAME,UID_MODULE_TYPE,UID_SERVER,IDENTIFIER,PROTOCOL) VALUES "
                       "('M000000001','First','C65D5A2948','S000000002','0F1AAA',1);");
    const QByteArray pristine = ReadBytes(File());
    const QString folder = QFileInfo(File()).absolutePath();
    const QString failed = "Error: A mentés sikertelen!\n(";
    const QString readOnly = failed + "A modulnyilvántartás fájlja vagy mappája írásvédett.)";
    const QString damaged = failed + "A modulnyilvántartás fájlja sérült.)";
    struct TCase
    {
        const char* name;
        std::function<void()> arrange; // while the registry is connected
        bool reconnect;                // the registry is opened again after arrange
        bool withoutOverride;          // the write runs as an ordinary owner's would
        const char* logged;            // SQLite's words, in the log
        QString shown;
    };
    TLockHolder holder;
    bool held = false;
    // The write that fails: the file-size limit and its signal, put back after the case's write (or
    // when an assertion ends the test early).
    std::optional<TSignalDisposition> noSignal;
    std::optional<TResourceLimit> noFileSize;
    const TCase cases[] = {
        {"held by the other program", [&] { ASSERT_TRUE(held = holder.Hold(File(), "BEGIN IMMEDIATE;")); }, false,
         false, nullptr, "Warning: Adatbázis zárolva."},
        {"read-only file", [&] { ASSERT_TRUE(QFile::setPermissions(File(), QFileDevice::ReadOwner)); }, true, true,
         "attempt to write a readonly database", readOnly},
        {"write-protected folder",
         [&] { ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner)); }, false,
         true, "attempt to write a readonly database", readOnly},
        {"damaged index", [&] { ASSERT_TRUE(DamageModuleIndexes(File())); }, false, false,
         "database disk image is malformed", damaged},
        {"not a registry file",
         [&] {
             ASSERT_TRUE(Overwrite(File(), {{0, QByteArray(100, 'x')}}));
         },
         false, false, "file is not a database", damaged},
        // The process's file-size limit refuses the journal's first byte (its signal ignored).
        {"write that fails",
         [&] {
             noSignal.emplace(SIGXFSZ, SIG_IGN);
             noFileSize.emplace(RLIMIT_FSIZE, 0);
             ASSERT_TRUE(noFileSize->Set());
         },
         false, false, "disk I/O error", failed + "A modulnyilvántartás írása nem sikerült.)"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Log.Clear();
        QStringList shown;
        {
            std::optional<TWithoutPermissionOverride> ordinary;
            if (c.withoutOverride)
                ordinary.emplace();
            ASSERT_NO_FATAL_FAILURE(c.arrange());
            if (c.withoutOverride)
            {
                ASSERT_FALSE(TWithoutPermissionOverride::CanWrite(File()) &&
                             TWithoutPermissionOverride::CanCreateIn(folder))
                    << "the file must refuse writes for this case";
            }
            if (c.reconnect)
            {
                ASSERT_NO_FATAL_FAILURE(Create());
            }
            shown = DeleteShows();
        }
        noFileSize.reset();
        noSignal.reset();
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QFile::setPermissions(File(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        if (std::exchange(held, false))
        {
            ASSERT_TRUE(holder.Release());
        }

        EXPECT_EQ(shown, QStringList{c.shown});
        if (c.logged)
        {
            EXPECT_EQ(m_Log.Count("DeleteModule (dmModuleManager)", c.logged), 1) << m_Log.Text().toStdString();
        }
        if (c.shown != damaged)
        {
            EXPECT_TRUE(ReadBytes(File()) == pristine) << "the refused write changed nothing";
        }
        // The file as it was, opened again.
        QFile restore(File());
        ASSERT_TRUE(restore.open(QIODevice::WriteOnly) && restore.write(pristine) == pristine.size());
        restore.close();
        ASSERT_NO_FATAL_FAILURE(Create());
        EXPECT_EQ(Query("SELECT UID FROM MODULE"), QStringList{"M000000001"}) << "nothing was deleted";
    }
}

// What no file here can be made to do (a full disk, a journal SQLite cannot open), and failures the
// program finds itself, have their reasons too.
TEST(RegistryFailureTexts, FailuresNoFileHereMakesHaveTheirReasons)
{
    TdmModuleManager::RegisterTexts();
    const char* const notWritten = "A modulnyilvántartás írása nem sikerült.";
    const struct
    {
        TRegistryResult result;
        const char* text;
    } cases[] = {
        {TRegistryResult::Failure("database or disk is full", SQLITE_FULL),
         "Nincs elég szabad hely a lemezen a modulnyilvántartás írásához."},
        {TRegistryResult::Failure("unable to open database file", SQLITE_CANTOPEN),
         "A modulnyilvántartás fájlja vagy mappája írásvédett."},
        {TRegistryResult::Failure("the registry is not connected"), notWritten},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.result.Message().toStdString());
        EXPECT_EQ(TRegistryEditor::FailureText(ERegistryError(c.result)), c.text);
    }
    EXPECT_EQ(TRegistryEditor::FailureText(std::runtime_error("settings row locked")), notWritten);
}
