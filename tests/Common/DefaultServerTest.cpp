#include "Common/DefaultServer.h"

#include "platform/TIniFile.h"
#include "support/QtPrinters.h"
#include "support/TempFolders.h"

#include <gtest/gtest.h>

// The default server's address comes from [Connection] DefaultServerAddress when it is a host name
// or an IP address; anything else is refused with its key named, and the address in force stays.
TEST(DefaultServerTest, AddressSettingIsTakenOnlyInItsForm)
{
    struct TCase
    {
        const char* value;
        bool accepted;
    };
    const TCase cases[] = {
        {"relay.site.example", true},
        {"10.20.30.40", true},
        {"fe80::1", true},
        {"r", true},
        {"", true}, // no setting: the built-in address stays
        {"relay site", false},
        {"relay.example;rm", false},
        {"-relay.example", false},
        {"relay.example.", false},
        {"ő.example", false},
        {"a234567890123456789012345678901234567890123456789012345678901", false}, // 61 characters
    };
    TTempFolders folders;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.value);
        DefaultServer::RestoreDefault();
        const QString fileName = folders.Root() + "/Quarl4Kandros.common";
        ASSERT_TRUE(WriteTextFile(fileName, QByteArray("[Connection]\nDefaultServerAddress=") + c.value + "\n"));
        QString error;
        EXPECT_EQ(DefaultServer::LoadFrom(TIniFile(fileName, false), error), c.accepted);
        const QString expected = c.accepted && *c.value ? QString::fromUtf8(c.value) : DefaultServer::BuiltInAddress;
        EXPECT_EQ(DefaultServer::Address(), expected);
        EXPECT_EQ(error.contains("DefaultServerAddress"), !c.accepted);
    }
    DefaultServer::RestoreDefault();
    EXPECT_EQ(DefaultServer::Port, 2020);
}
