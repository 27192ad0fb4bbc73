#pragma once

// The simulated module behind a data slot, reached in process or over the simulated USB HID link:
// the fixture of the end-to-end stage tests.

#include "datamodules/StagesTestSupport.h"

#include "data/TdmInputs.h"
#include "data/TdmShemas.h"

#include "sim/SimWait.h"
#include "sim/TSimHidBus.h"
#include "sim/TSimHidModule.h"
#include "sim/TSimInProcessConnector.h"
#include "sim/TSimWholeModule.h"
#include "transports/THIDConnector.h"

#include <functional>

namespace StagesTest
{
enum class TLink
{
    InProcess,
    Hid
};

inline std::string LinkName(const testing::TestParamInfo<TLink>& info)
{
    return info.param == TLink::InProcess ? "InProcess" : "Hid";
}

// The image a golden file holds, in the dump's form.
inline QString Golden(const QString& name)
{
    TSimConfigModule golden;
    QString error;
    EXPECT_TRUE(golden.Load(ImageFile(name), &error)) << error.toStdString();
    return golden.Dump();
}

class StagesLinkTest : public testing::TestWithParam<TLink>
{
protected:
    // Loads the image and starts the data slot on the link of the test's parameter.
    void StartLink(const QString& image)
    {
        QString error;
        ASSERT_TRUE(whole.Load(ImageFile(image), &error)) << error.toStdString();
        std::shared_ptr<TConnector> connector;
        if (GetParam() == TLink::InProcess)
        {
            auto inProcess = std::make_shared<TSimInProcessConnector>(commands);
            commands->SetHandler([this](const QString& request, int) -> std::optional<TSimCommandModule::TReply> {
                const QByteArray bytes = whole.Handle(request);
                if (bytes.isEmpty())
                    return TSimCommandModule::TReply{};
                return TSimCommandModule::TReply{bytes};
            });
            inProcess->Open({});
            connector = inProcess;
            pushInformation = [inProcess](const QString& item) { inProcess->PushInformation(item); };
        }
        else
        {
            hidModule = std::make_unique<TSimHidModule>(bus);
            hidModule->SetRequestHandler(whole.Handler());
            THIDTiming hidTiming;
            hidTiming.readTimeout = milliseconds(20);
            hidTiming.scanInterval = milliseconds(100);
            hidTiming.readErrorSleep = milliseconds(50);
            hidTiming.retrySleep = milliseconds(5);
            TConnectorTiming connectorTiming;
            connectorTiming.inactiveSleep = milliseconds(5);
            connectorTiming.stopWait = milliseconds(2000);
            auto hid = std::make_shared<THIDConnector>(bus, hidTiming, connectorTiming);
            hid->Open({});
            ASSERT_TRUE(SimWait::Until([&] { return hid->IsConnected(); }));
            connector = hid;
            pushInformation = [module = hidModule.get()](const QString& item) { module->PushInformation(item); };
        }
        link = connector;
        fixture.timing = FastDataSlotTiming();
        ASSERT_NO_FATAL_FAILURE(fixture.Start(connector));
    }

    void StopLink()
    {
        whole.GsmOperators().SetInformationSink({});
        fixture.Stop();
        pushInformation = nullptr;
        link.reset();
        hidModule.reset();
    }

    TSimConfigModule& Image() { return whole.Config(); }

    TLogCapture log; // first: outlives every thread that logs
    TRecordingUiLink ui;
    TSimWholeModule whole;
    std::shared_ptr<TSimCommandModule> commands = std::make_shared<TSimCommandModule>();
    std::shared_ptr<TSimHidBus> bus = TSimHidBus::Create();
    std::unique_ptr<TSimHidModule> hidModule;
    TSlotFixture fixture;
    std::shared_ptr<TConnector> link;                    // the data slot's connector
    std::function<void(const QString&)> pushInformation; // an item the module sends on channel 10
};

// The main data module of a known module with the schemes and inputs modules, without a data slot;
// settings runs before the modules are made.
struct TDeviceTableModules
{
    explicit TDeviceTableModules(const std::function<void(TdmMain&)>& settings = {})
    {
        dm = std::make_unique<TdmMain>();
        dm->DoAfterCreated();
        dm->SetSetting("UID_NEW", "0123456789"); // a known module: no default scheme
        if (settings)
            settings(*dm);
        shemas = std::make_unique<TdmShemas>(*dm);
        inputs = std::make_unique<TdmInputs>(*dm);
    }
    ~TDeviceTableModules()
    {
        inputs.reset();
        shemas.reset();
    }
    TDeviceTableModules(const TDeviceTableModules&) = delete;
    TDeviceTableModules& operator=(const TDeviceTableModules&) = delete;

    std::unique_ptr<TdmMain> dm;
    std::unique_ptr<TdmShemas> shemas;
    std::unique_ptr<TdmInputs> inputs;
};

// The link to an image and a main data module of a known module whose table stages are only those
// of the device-table modules a test makes.
class DeviceTablesLinkTest : public StagesLinkTest
{
protected:
    // The stages of the tables in notMade (those of the stages module that no module of the test
    // replaces) are left out.
    void StartTables(const QString& image, std::initializer_list<TConfigTable> notMade)
    {
        ASSERT_NO_FATAL_FAILURE(StartLink(image));
        stages = std::make_unique<TStagesModule>();
        for (const TConfigTable table : notMade)
            stages->dm->RegisterTableStage(table, {});
        stages->dm->SetSetting("UID_NEW", "0123456789"); // the module's identity is known
    }

    // The image of the device-table tests.
    void StartDeviceTables()
    {
        StartTables("device-tables.txt", {TConfigTable::InEvents, TConfigTable::AdminPermissions});
    }

    // After the test's device-table modules are gone.
    void StopDeviceTables()
    {
        stages.reset();
        StopLink();
    }

    std::unique_ptr<TStagesModule> stages;
};
} // namespace StagesTest
