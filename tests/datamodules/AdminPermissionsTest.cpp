// The admin permission rows and their flags: ticking and clearing on new and read rows, what a read
// sets, each identifier with its own list, and bad reply lines.

#include "data/TTableWriter.h"
#include "data/TdmAdminPermissions.h"
#include "data/TdmMain.h"

#include "support/TLogCapture.h"
#include "support/TableReplyText.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
struct TPermissions
{
    TPermissions()
    {
        dm = std::make_unique<TdmMain>();
        dm->DoAfterCreated();
        permissions = std::make_unique<TdmAdminPermissions>(*dm);
    }
    ~TPermissions() { permissions.reset(); }

    TMemData& Rows() { return permissions->mdAdminPermissions; }
    TMemField& Flag(const QString& name) { return permissions->mdAdminPermissionsInterface.FieldByName(name); }
    // Every row as "UID:STATUS".
    QStringList States()
    {
        QStringList rows;
        for (Rows().First(); !Rows().Eof(); Rows().Next())
            rows << Rows().FieldByName("UID").AsString() + ":" + Rows().FieldByName("STATUS").AsString();
        return rows;
    }
    // The flags that are set.
    QStringList Flags()
    {
        QStringList set;
        for (const auto& permission : TdmAdminPermissions::Permissions)
            if (Flag(permission.Flag).AsBoolean())
                set << permission.Flag;
        return set;
    }

    std::unique_ptr<TdmMain> dm;
    std::unique_ptr<TdmAdminPermissions> permissions;
};
} // namespace

TEST(AdminPermissionsTest, TickAndClearOnANewRow)
{
    TPermissions p;
    EXPECT_TRUE(p.Flags().isEmpty());
    p.Flag("SID").SetAsBoolean(true);
    EXPECT_EQ(p.States(), QStringList{"f47c769c:1"});
    // Cleared before any write: the row goes, nothing is sent.
    p.Flag("SID").SetAsBoolean(false);
    EXPECT_TRUE(p.States().isEmpty());
    const TTableChanges changes = TableWriter::Build(p.Rows(), "UID", wmAll, false);
    EXPECT_TRUE(changes.Lines.isEmpty());
}

TEST(AdminPermissionsTest, ReadSetsExactlyItsFlagsAndClearingMarksTheRow)
{
    TPermissions p;
    p.permissions->RefreshFrom(TableReplyText(
        {"<0><7f816ba0><,IPC:CFG.SIAID,>", "<1><144cad34><,IPC1:CFG,IPC2:CFG,>", "<2><00000000><,X:Y,>"}));
    EXPECT_EQ(p.Flags(), (QStringList{"SIAID", "IPC"}));
    EXPECT_EQ(p.States(), (QStringList{"7f816ba0:0", "144cad34:0", "00000000:0"}));
    EXPECT_FALSE(p.Rows().ControlsDisabled());

    p.Flag("IPC").SetAsBoolean(false);
    EXPECT_EQ(p.States(), (QStringList{"7f816ba0:0", "144cad34:3", "00000000:0"}));
    EXPECT_EQ(TableWriter::Build(p.Rows(), "UID", wmAll, false).Lines,
              QStringList{"DEL" + QString(QChar(3)) + "<uid=144cad34>"});
    // Ticked again before the write: the module's row stays as it is, no second row.
    p.Flag("IPC").SetAsBoolean(true);
    EXPECT_EQ(p.States(), (QStringList{"7f816ba0:0", "144cad34:0", "00000000:0"}));
    EXPECT_TRUE(TableWriter::Build(p.Rows(), "UID", wmAll, false).Lines.isEmpty());
}

// Each flag adds its own identifier with that identifier's list; the two SIM flags included.
TEST(AdminPermissionsTest, EachFlagAddsItsIdentifierWithItsOwnList)
{
    struct TCase
    {
        const char* flag;
        const char* line;
    };
    const TCase cases[] = {
        {"PIN1", "<uid=b1b8a87e><list=,GPRS:APN1.PIN,>"},
        {"APN1", "<uid=8824bdbb><list=,GPRS:APN1.APN,GPRS:APN1.UN,GPRS:APN1.PW,>"},
        {"ICCL", "<uid=e3c46262><list=,GPRS:APN1.ICCL,>"},
        {"UC", "<uid=ce18e4a4><list=,IPC:CFG.UC,>"},
        {"SIAID", "<uid=7f816ba0><list=,IPC:CFG.SIAID,>"},
        {"SID", "<uid=f47c769c><list=,IPC:CFG.SID,>"},
        {"DID", "<uid=7e41cca9><list=,IPC:CFG.DID,>"},
        {"IPC", "<uid=144cad34><list=,IPC1:CFG,IPC2:CFG,IPC3:CFG,IPC4:CFG,>"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.flag);
        TPermissions p;
        p.Flag(c.flag).SetAsBoolean(true);
        EXPECT_EQ(TableWriter::Build(p.Rows(), "UID", wmAll, false).Lines,
                  QStringList{"ADD" + QString(QChar(3)) + c.line});
        EXPECT_EQ(p.Flags(), QStringList{c.flag});
    }
    // A read row of the SIM PIN sets the SIM PIN flag, the APN row the APN flag.
    TPermissions p;
    p.permissions->RefreshFrom(TableReplyText({"<0><b1b8a87e><,GPRS:APN1.PIN,>"}));
    EXPECT_EQ(p.Flags(), QStringList{"PIN1"});
    p.permissions->Init();
    p.permissions->RefreshFrom(TableReplyText({"<0><8824bdbb><,GPRS:APN1.APN,GPRS:APN1.UN,GPRS:APN1.PW,>"}));
    EXPECT_EQ(p.Flags(), QStringList{"APN1"});
}

TEST(AdminPermissionsTest, AShortLineFailsTheReadAndInitEmptiesBoth)
{
    TLogCapture log;
    TPermissions p;
    EXPECT_THROW(p.permissions->RefreshFrom(TableReplyText({"<0><7f816ba0><,IPC:CFG.SIAID,>", "<1><144cad34>"})),
                 TDeviceTable::TBadLine);
    EXPECT_EQ(p.States(), QStringList{"7f816ba0:0"});
    EXPECT_FALSE(p.Rows().ControlsDisabled());
    p.permissions->Init();
    EXPECT_TRUE(p.States().isEmpty());
    EXPECT_TRUE(p.Flags().isEmpty());
    EXPECT_TRUE(p.permissions->mdAdminPermissionsInterface.Editing());
}
