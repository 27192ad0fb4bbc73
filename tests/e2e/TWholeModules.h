#pragma once

// The program's data modules that hold a device table, made around one main data module as start-up
// makes them: the whole-configuration scenario and the whole-configuration read benchmark use them.

#include "data/TdmAdminPermissions.h"
#include "data/TdmGsmOperators.h"
#include "data/TdmInEvents.h"
#include "data/TdmInputs.h"
#include "data/TdmMain.h"
#include "data/TdmServiceEvents.h"
#include "data/TdmShemas.h"
#include "data/TdmUevCfg.h"
#include "data/TdmVoiceCaptions.h"
#include "data/TdmWifi.h"
#include "platform/TDBHelper.h"
#include "support/Pump.h"

#include <QMap>

#include <chrono>
#include <memory>

// Every data module of the program's start-up that holds a device table, around one main data module.
struct TWholeModules
{
    explicit TWholeModules(bool wifi)
    {
        dm = std::make_unique<TdmMain>(TDataModules{});
        dm->DoAfterCreated();
        dm->SetSetting("POWER_USER", true);
        dm->SetSetting("LOG_DEBUG", true);
        dm->SetSetting("UID_NEW", "0123456789");
        dm->SetStandardVersion();
        if (wifi)
            dm->SetWifiVersion();
        else
            dm->SetModemVersion();
        dm->SetConnectedInputsSource([] { return 4; });
        shemas = std::make_unique<TdmShemas>(*dm);
        inputs = std::make_unique<TdmInputs>(*dm);
        voice = std::make_unique<TdmVoiceCaptions>(*dm);
        gsm = std::make_unique<TdmGsmOperators>(*dm);
        inEvents = std::make_unique<TdmInEvents>(*dm, inputs.get(), shemas.get());
        serviceEvents = std::make_unique<TdmServiceEvents>(*dm, shemas.get());
        uevCfg = std::make_unique<TdmUevCfg>(*dm, shemas.get());
        this->wifi = std::make_unique<TdmWifi>(*dm);
        admins = std::make_unique<TdmAdminPermissions>(*dm);
    }
    ~TWholeModules()
    {
        admins.reset();
        wifi.reset();
        uevCfg.reset();
        serviceEvents.reset();
        inEvents.reset();
        gsm.reset();
        voice.reset();
        inputs.reset();
        shemas.reset();
        dm.reset();
    }

    int Status() const { return dm->Setting("READ_WRITE_OPERATION_STATUS").AsInteger(); }
    // A read (0) or write (1) sequence ticked as fast as the main thread can, to its end.
    [[nodiscard]] bool Run(int type, std::chrono::milliseconds limit = std::chrono::milliseconds(30000))
    {
        dm->SetSetting("READ_WRITE_OPERATION_TYPE", type);
        dm->SetSetting("READ_WRITE_OPERATION_STATUS", 1);
        return PumpUntil([&] { return !dm->RunReadWriteStage(); }, limit);
    }

    // The rows of every device table an archive carries.
    int Rows() const
    {
        return shemas->mdShemas.RecordCount() + inputs->mdInputs.RecordCount() + inEvents->mdInEvents.RecordCount() +
               serviceEvents->mdServiceEvents.RecordCount() + uevCfg->mdUevCfg.RecordCount() +
               admins->mdAdminPermissions.RecordCount() +
               (dm->Setting("IS_WIFI_VERSION").AsBoolean() ? wifi->mdAPList : dm->mdVoiceCaptions).RecordCount();
    }

    // The memory tables an archive carries, as their table text, by name.
    QMap<QString, QByteArray> TableTexts(bool withVariant)
    {
        QMap<QString, QByteArray> texts;
        for (TMemData* table : {&shemas->mdShemas, &inputs->mdInputs, &inEvents->mdInEvents,
                                &serviceEvents->mdServiceEvents, &uevCfg->mdUevCfg, &admins->mdAdminPermissions})
            texts[table->Name()] = TDBHelper::SaveMemdataToBytes(*table);
        if (withVariant)
        {
            TMemData& variant = dm->Setting("IS_WIFI_VERSION").AsBoolean() ? wifi->mdAPList : dm->mdVoiceCaptions;
            texts[variant.Name()] = TDBHelper::SaveMemdataToBytes(variant);
        }
        return texts;
    }

    std::unique_ptr<TdmMain> dm;
    std::unique_ptr<TdmShemas> shemas;
    std::unique_ptr<TdmInputs> inputs;
    std::unique_ptr<TdmVoiceCaptions> voice;
    std::unique_ptr<TdmGsmOperators> gsm;
    std::unique_ptr<TdmInEvents> inEvents;
    std::unique_ptr<TdmServiceEvents> serviceEvents;
    std::unique_ptr<TdmUevCfg> uevCfg;
    std::unique_ptr<TdmWifi> wifi;
    std::unique_ptr<TdmAdminPermissions> admins;
};
