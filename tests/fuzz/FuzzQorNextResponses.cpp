// Answers of the cloud service: any text is read without trusting it. Text that is not a JSON
// object is never successful and has no devices or session; a relay port that was read is a port.
#include "cloud/TAuthenticationResponse.h"
#include "cloud/TGetDeviceListResponse.h"
#include "cloud/TGetKandrosIdentifierResponse.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const TGetDeviceListResponse list(text);
    if (!list.Valid() && (list.Successful() || !list.Devices().empty() || !list.ErrorMessage().isEmpty()))
        __builtin_trap();
    for (const TDevice& device : list.Devices())
    {
        // The joins add no separator at either end; a value of the service may carry its own.
        bool iccStartsWithComma = false;
        bool accountEndsWithComma = false;
        for (const TConnectionInfo& info : device.ConnectionInfos())
        {
            iccStartsWithComma = iccStartsWithComma || info.Icc().startsWith(',');
            accountEndsWithComma = accountEndsWithComma || info.AccountNumber().endsWith(',');
        }
        if (device.FirmwareVersion().contains('v', Qt::CaseInsensitive) ||
            (device.Iccs().startsWith(',') && !iccStartsWithComma) ||
            (device.AccountNumbers().endsWith(',') && !accountEndsWithComma))
            __builtin_trap();
    }
    const TGetKandrosIdentifierResponse identifier(text);
    if (identifier.ServerPort() > 65535 || (identifier.ServerPort() != 0 && !identifier.ConversionError().isEmpty()))
        __builtin_trap();
    const TAuthenticationResponse login(text);
    if (!login.Valid() && (login.Successful() || !login.SessionId().isEmpty()))
        __builtin_trap();
    return 0;
}
