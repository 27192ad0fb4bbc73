#include "registrydb/RegistryTestSupport.h"
#include "registrydb/TRegistryDatabase.h"
#include "registrydb/YuxIdentifier.h"
#include "support/QtPrinters.h"
#include "support/TLogCapture.h"

#include <gtest/gtest.h>

using namespace RegistryTest;

namespace
{
const char* RulesName(TRegistryRules rules)
{
    return rules == TRegistryRules::MainProgram ? "main program" : "maintenance tool";
}

// One module held twice on the YUX server without a password: bare (an older program's form) and
// with the group code 000 (added again by an import that did not find the bare row).
const QByteArray BothForms = "INSERT INTO MODULE(UID, NAME, UID_MODULE_TYPE, UID_SERVER, IDENTIFIER) VALUES "
                             "('M000000020', 'bare', 'C65D5A2948', 'A000000002', '555'),"
                             "('M000000021', 'with code', 'C65D5A2948', 'A000000002', '000555');";

class TRegistryYuxForm : public TRegistryFileTest
{
};
} // namespace

// A module the file holds in both forms is not turned into two equal rows: the bare row keeps its
// identifier, the log names both rows so the user can remove one, and every lookup finds the row
// with the group code. The other bare rows get their codes; a second connect changes nothing.
TEST_F(TRegistryYuxForm, ModuleHeldInBothFormsIsLeftAsItIs)
{
    for (TRegistryRules rules : {TRegistryRules::MainProgram, TRegistryRules::MaintenanceTool})
    {
        SCOPED_TRACE(RulesName(rules));
        QFile::remove(File());
        ASSERT_TRUE(MakeFile(File(), {"servers-and-modules.sql"}));
        ASSERT_TRUE(Sqlite(File(), BothForms).Ok());
        TLogCapture log;
        TRegistryDatabase registry(File());
        ASSERT_TRUE(registry.Connect(rules)) << registry.ErrorMessage().toStdString();

        EXPECT_EQ(Column(File(), "SELECT UID || '=' || IDENTIFIER FROM MODULE WHERE UID_SERVER = 'A000000002' "
                                 "ORDER BY UID"),
                  (QStringList{"M000000003=000777", "M000000020=555", "M000000021=000555"}));
        const QString text = log.Text();
        EXPECT_TRUE(text.contains("Module M000000020 of server A000000002 keeps its identifier 555: module "
                                  "M000000021 holds it with the group code already"))
            << text.toStdString();

        for (const char* identifier : {"555", "000555"})
        {
            QString uid;
            ASSERT_TRUE(registry.FindModuleUID("A000000002", identifier, {}, uid));
            EXPECT_EQ(uid, "M000000021") << identifier;
        }

        registry.Disconnect();
        const QByteArray upgraded = Dump(File());
        ASSERT_TRUE(registry.Connect(rules));
        registry.Disconnect();
        EXPECT_EQ(Dump(File()), upgraded) << "a second connect changed the file";
    }
}

// A lookup by identifier finds the module in either form on a YUX relay server, and only in the form
// given elsewhere; the module type limits it when given.
TEST_F(TRegistryYuxForm, LookupFindsEitherFormOnlyOnYuxRelayServers)
{
    ASSERT_TRUE(MakeFile(File(), {"servers-and-modules.sql"}));
    TRegistryDatabase registry(File());
    ASSERT_TRUE(registry.Connect(TRegistryRules::MainProgram));
    // Rows made after the connect, as another program may leave them: bare on the YUX server with
    // code 05A, and a 3-character identifier on the VORNMon relay.
    ASSERT_TRUE(Sqlite(File(), "INSERT INTO MODULE(UID, NAME, UID_MODULE_TYPE, UID_SERVER, IDENTIFIER) VALUES "
                               "('M000000030', 'late bare', '6F926A3132', 'A000000001', '654');")
                    .Ok());
    struct TCase
    {
        const char* server;
        const char* identifier;
        const char* moduleType;
        const char* uid; // "" when none
    };
    const TCase cases[] = {
        {"A000000001", "05A123", "", "M000000001"},
        {"A000000001", "123", "", "M000000001"},
        {"A000000001", "000123", "", ""}, // another group code is another module
        {"A000000001", "05A654", "", "M000000030"},
        {"A000000001", "654", "", "M000000030"},
        {"A000000001", "05A654", "C65D5A2948", ""},
        {"A000000001", "05A654", "6F926A3132", "M000000030"},
        {"A000000002", "777", "", "M000000003"},
        {"A000000002", "000777", "", "M000000003"},
        {"A000000003", "888", "", "M000000005"}, // VORNMon relay: no group code
        {"A000000003", "000888", "", ""},
        {"A000000004", "999", "", "M000000006"}, // no group code from the password
        {"A000000006", "192.168.1.10", "", "M000000008"},
        {"A000000002", "", "", ""},
        {"A000000009", "777", "", ""},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.server) + " " + c.identifier + " " + c.moduleType);
        QString uid = "stale";
        ASSERT_TRUE(registry.FindModuleUID(c.server, c.identifier, c.moduleType, uid));
        EXPECT_EQ(uid, c.uid);
    }
}

// The one rule of the identifier forms: which servers have a group code, the form stored, the forms
// a lookup accepts.
TEST(YuxIdentifierForms, StoredFormAndLookupForms)
{
    using YuxIdentifier::ServerGroupCode;
    EXPECT_EQ(ServerGroupCode(Registry::ServerTypeVornmon, 1, "AB-12"), QString("05A"));
    EXPECT_EQ(ServerGroupCode(Registry::ServerTypeVornmon, qint64(1), ""), QString("000"));
    EXPECT_EQ(ServerGroupCode(Registry::ServerTypeVornmon, 0, "AB-12"), std::nullopt);
    EXPECT_EQ(ServerGroupCode(Registry::ServerTypeVornmon, QVariant(), "AB-12"), std::nullopt);
    EXPECT_EQ(ServerGroupCode(Registry::ServerTypeVornmon, "yux-2", "AB-12"), std::nullopt);
    EXPECT_EQ(ServerGroupCode(Registry::ServerTypeQorNext, 1, "AB-12"), std::nullopt);
    EXPECT_EQ(ServerGroupCode(Registry::ServerTypeVornmon, 1, "1Z-broken"), std::nullopt);

    struct TCase
    {
        const char* identifier;
        std::optional<QString> code;
        const char* stored;
        QStringList forms;
    };
    const TCase cases[] = {
        {"777", "000", "000777", {"000777", "777"}}, {"000777", "000", "000777", {"000777", "777"}},
        {"05A777", "000", "05A777", {"05A777"}},     {"777", std::nullopt, "777", {"777"}},
        {"0007", "000", "0007", {"0007"}},           {"", "000", "", {}},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.identifier);
        EXPECT_EQ(YuxIdentifier::StoredForm(c.identifier, c.code), c.stored);
        EXPECT_EQ(YuxIdentifier::Forms(c.identifier, c.code), c.forms);
    }
}
