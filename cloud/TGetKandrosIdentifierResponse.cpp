/*
 * Reads a device's relay parameters from the answer. serverPort must be one to five decimal digits
 * within 1..65535; otherwise the port stays 0 and the reason is recorded.
 */
#include "cloud/TGetKandrosIdentifierResponse.h"

namespace
{
constexpr uint32_t HighestPort = 65535;
}

TGetKandrosIdentifierResponse::TGetKandrosIdentifierResponse(const QByteArray& jsonObjectString)
    : TQorNextResponse(jsonObjectString), m_KandrosId(Text(Object(), "kandrosId")),
      m_ServerHostName(Text(Object(), "serverHostName"))
{
    if (!Object().contains("serverPort"))
        return;
    const QString text = Text(Object(), "serverPort");
    // Limiting the text to five digits keeps toUInt in range: "99999" passes here and is then
    // refused against HighestPort, while "+80" or " 80" fail the digit check.
    bool digitsOnly = !text.isEmpty() && text.size() <= 5;
    for (const QChar c : text)
        digitsOnly = digitsOnly && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    const uint32_t port = digitsOnly ? text.toUInt() : 0;
    if (port == 0 || port > HighestPort)
    {
        // The quoted text is cut to 40 characters, so a long value cannot flood the log.
        m_ConversionError = "'" + text.left(40) + "' is not a valid port";
        return;
    }
    m_ServerPort = port;
}
