/*
 * Checks that a connector config holds one record of any type and returns it only when asked for
 * that exact type. Two records with identical fields still stay apart, and a copy keeps its own
 * record after the original is reassigned.
 */
#include "connection/Types.h"

#include <gtest/gtest.h>

namespace
{
struct TFirstConfig
{
    QString ServerAddress;
};

struct TSecondConfig
{
    QString ServerAddress;
};

TEST(TConnectorConfigTest, GivesItsRecordOnlyAsTheTypeItWasMadeOf)
{
    const TConnectorConfig none;
    EXPECT_TRUE(none.IsEmpty());
    EXPECT_EQ(none.Get<TFirstConfig>(), nullptr);

    TConnectorConfig config = TFirstConfig{"relay.example"};
    const TConnectorConfig copy = config;
    config = TSecondConfig{"other"};
    ASSERT_NE(copy.Get<TFirstConfig>(), nullptr);
    EXPECT_EQ(copy.Get<TFirstConfig>()->ServerAddress, "relay.example");
    EXPECT_EQ(copy.Get<TSecondConfig>(), nullptr) << "a record of the same shape is another transport's";
    ASSERT_NE(config.Get<TSecondConfig>(), nullptr);
    EXPECT_EQ(config.Get<TFirstConfig>(), nullptr);
}
} // namespace
