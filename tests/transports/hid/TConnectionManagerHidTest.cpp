/*
 * Drives the connection manager end to end over USB. The manager's factory hands out a HID
 * connector for cmUSB only. The module answers from a command module given a type, a UID and a
 * password digest. The test pumps events until the manager has reconnected and is no longer
 * connecting, then checks identification and privileges. It then disconnects and waits until every
 * device handle on the bus is closed. After the manager is destroyed, it checks the exact order of
 * the requests and that there were no CRC errors or bus violations.
 */
#include "connection/manager/ManagerTestSupport.h"

#include "Common/TBase64Encoder.h"
#include "platform/TLanguageManager.h"
#include "sim/TSimCommandModule.h"
#include "sim/TSimHidBus.h"
#include "sim/TSimHidModule.h"
#include "transports/THIDConnector.h"

#include <gtest/gtest.h>

namespace
{
using std::chrono::milliseconds;

// The whole road through the USB transport: the manager finds the simulated module on the simulated
// HID bus, identifies it, checks the password, sets up the log channels and says goodbye.
TEST(ConnectionManagerHidTest, FindsIdentifiesAndDisconnectsTheModuleOverUsb)
{
    const QString digest = THasherMD5::HashMD5("over usb");
    TSimCommandModule commands;
    commands.SetModuleType("Quarl4_K4_PRO*#2");
    commands.SetUid("00AB12CD34");
    // Only the first password is set, to the digest the manager connects with. The check then
    // yields SUPER_ADMIN_PASSWORD_ACCEPTED.
    commands.SetPasswords(digest, QString());
    std::shared_ptr<TSimHidBus> bus = TSimHidBus::Create();
    TSimHidModule module(bus);
    // The writes the after-connect sequence sends. They are passed to StaticAnswers so the module
    // has an answer for each of them.
    const QStringList writes = {"PROP => SLOG:ENABLED=STATE,DEBUG,MSG,GSMA", "PROP => REM:STATE=1",
                                "PROP => REM:STATE=0", "PROP => SLOG:ENABLED=DEBUG", "PROP => REM:STOP=1"};
    for (const auto& [request, answer] : commands.StaticAnswers(writes))
        module.SetAnswer(request, answer);

    THIDTiming hidTiming;
    hidTiming.readTimeout = milliseconds(10);
    hidTiming.scanInterval = milliseconds(20);
    hidTiming.readErrorSleep = milliseconds(20);
    hidTiming.retrySleep = milliseconds(10);
    TConnectorTiming connectorTiming;
    connectorTiming.inactiveSleep = milliseconds(5);

    TRecordingMainDataModule dmMain;
    {
        TConnectionManager manager(
            [&](TConnectionMode mode) -> std::shared_ptr<TConnector> {
                // Any other mode gets no connector, so only the USB path can connect.
                if (mode != cmUSB)
                    return nullptr;
                return std::make_shared<THIDConnector>(bus, hidTiming, connectorTiming);
            },
            FastManagerTiming(), [] { return 2u; });
        manager.SetMainDataModule(&dmMain);
        manager.Resume();
        manager.Connect(digest, {});
        // The after-connect sequence is over once the manager no longer connects.
        ASSERT_TRUE(PumpUntil([&] { return dmMain.events.contains(LangText("ReConnected")) && !manager.Connecting(); }))
            << dmMain.events.join("\n").toStdString();
        EXPECT_EQ(manager.IsIdentifiedModuleType(), miYes);
        // The type set as "Quarl4_K4_PRO*#2" must be reported as "Quarl4_K4_PRO".
        EXPECT_EQ(manager.ConnectedModuleType(), "Quarl4_K4_PRO");
        EXPECT_EQ(manager.ConnectedModuleInputs(), 4);
        EXPECT_TRUE(dmMain.calls.contains("InitUID:ID:UID=00AB12CD34"));
        EXPECT_TRUE(dmMain.calls.contains("SetAdminPrivileges:SUPER_ADMIN_PASSWORD_ACCEPTED"));

        manager.Disconnect();
        ASSERT_TRUE(PumpUntil([&] { return dmMain.events.contains(LangText("Disconnected")); }));
        // Handles close only after the Disconnected event, so they are waited for separately.
        ASSERT_TRUE(PumpUntil([&] { return bus->LiveHandles() == 0; })) << "the device is closed";
        // Must run while the manager is still alive, before it leaves the scope.
        manager.DoBeforeDestroy();
    }
    // Checked after the manager is destroyed, so no further request can arrive after the check.
    EXPECT_EQ(module.ReceivedRequests(),
              QStringList({"PROP => Version:HW_Description?", "PROP => ID:UID?", "PROP => PERM:AP2=" + digest,
                           "PROP => SLOG:ENABLED=STATE,DEBUG,MSG,GSMA", "PROP => REM:STATE=1", "PROP => REM:STATE=0",
                           "PROP => SLOG:ENABLED=DEBUG", "PROP => REM:STOP=1"}));
    EXPECT_EQ(module.HostCrcErrors(), 0);
    EXPECT_EQ(bus->Violations(), 0);
}
} // namespace
