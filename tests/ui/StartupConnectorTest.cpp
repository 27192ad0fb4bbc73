/*
 * Checks the connection-mode factory: each of the five modes must yield a non-null connector of
 * the expected transport class, and cmNone must yield null.
 */
#include "transports/THIDConnector.h"
#include "transports/TTCPConnector.h"
#include "transports/TUDPConnector.h"
#include "transports/TVORNMonConnector.h"
#include "transports/TYuxConnector.h"
#include "ui/frame/Startup.h"

#include <gtest/gtest.h>

// Each of the five connection modes gets its own transport; no mode gets none.
TEST(StartupConnectorFactory, EveryModeHasItsTransport)
{
    const auto is = [](TConnectionMode mode, auto* typed) {
        const std::shared_ptr<TConnector> connector = CreateConnector(mode);
        // The typed null pointer only carries a type; decltype makes it the target of the
        // dynamic_cast, so one lambda checks every transport class.
        return connector && dynamic_cast<decltype(typed)>(connector.get()) != nullptr;
    };
    EXPECT_TRUE(is(cmUSB, static_cast<THIDConnector*>(nullptr)));
    EXPECT_TRUE(is(cmUDP, static_cast<TUDPConnector*>(nullptr)));
    EXPECT_TRUE(is(cmYUX, static_cast<TYuxConnector*>(nullptr)));
    EXPECT_TRUE(is(cmVORNMon, static_cast<TVORNMonConnector*>(nullptr)));
    EXPECT_TRUE(is(cmVornApi, static_cast<TTCPConnector*>(nullptr)));
    EXPECT_EQ(CreateConnector(cmNone), nullptr);
}
