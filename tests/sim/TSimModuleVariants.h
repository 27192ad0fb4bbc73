#pragma once

// The variants of the simulated module as its module-type answer ("Version:HW_Description=...")
// names them: edition (PRO or base), link (Wi-Fi or modem) and number of inputs.
#include <QString>

struct TSimModuleVariant
{
    bool Pro = false;
    bool WiFi = false;
    int Inputs = 4;
};

// The value TSimCommandModule::SetModuleType takes: "Quarl4_K6_PRO_WiFi*#6".
inline QString SimModuleType(const TSimModuleVariant& variant, unsigned major)
{
    return "Quarl4_K" + QString::number(variant.Inputs) + (variant.Pro ? "_PRO" : "") + (variant.WiFi ? "_WiFi" : "") +
           "*#" + QString::number(major);
}
