#pragma once

// The simulated module behind a data slot, reached in process or over the simulated USB HID link:
// the fixture of the end-to-end stage tests.

#include "datamodules/StagesTestSupport.h"

#include "sim/SimWait.h"
#include "sim/TSimHidBus.h"
#include "sim/TSimHidModule.h"
#include "sim/TSimInProcessConnector.h"
#include "sim/TSimWholeModule.h"
#include "transports/THIDConnector.h"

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

// The link to the image of the device-table tests and a main data module of a known module whose
// table stages are only those of the device-table modules a test makes.
class DeviceTablesLinkTest : public StagesLinkTest
{
protected:
    void StartDeviceTables()
    {
        ASSERT_NO_FATAL_FAILURE(StartLink("device-tables.txt"));
        stages = std::make_unique<TStagesModule>();
        for (const TConfigTable table : {TConfigTable::InEvents, TConfigTable::AdminPermissions})
            stages->dm->RegisterTableStage(table, {});
        stages->dm->SetSetting("UID_NEW", "0123456789"); // the module's identity is known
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
