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
        }
        fixture.timing = FastDataSlotTiming();
        ASSERT_NO_FATAL_FAILURE(fixture.Start(connector));
    }

    void StopLink()
    {
        fixture.Stop();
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
};
} // namespace StagesTest
