/*
 * Turns the relay command-line options into at most one running relay. Add registers the options.
 * Start checks that just one relay is asked for, reads its values through TRelayKeys from the
 * [Connection] section of an INI file, and hands the request handler to the new relay. Problems
 * are gathered into one error text, and when there is any error no relay is returned.
 */
#include "sim/program/SimRelayOptions.h"

#include "sim/TSimApiRelay.h"
#include "sim/TSimVORNMonRelay.h"
#include "sim/TSimYuxRelay.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

namespace SimRelayOptions
{
namespace
{
// The relay services' values from the settings file, each checked against its form.
class TRelayKeys
{
public:
    explicit TRelayKeys(const QString& fileName) : m_Settings(fileName, QSettings::IniFormat) {}

    // Needs exactly digits hexadecimal digits; for example, "1A2B" with 4 gives bytes 0x1A 0x2B.
    // On failure it records the error and returns digits/2 zero bytes, so callers can still index
    // the result and go on checking.
    QByteArray Hex(const char* key, int digits)
    {
        const QString value = m_Settings.value(QString("Connection/") + key).toString();
        static const QRegularExpression hex("^[0-9A-Fa-f]*$");
        if (value.size() != digits || !hex.match(value).hasMatch())
        {
            m_Error += QString("%1 must be %2 hexadecimal digits. ").arg(key).arg(digits);
            return QByteArray(digits / 2, '\0');
        }
        return QByteArray::fromHex(value.toLatin1());
    }

    QString Text(const char* key) { return m_Settings.value(QString("Connection/") + key).toString(); }

    // The trailing space keeps gathered messages apart.
    void Fail(const QString& text) { m_Error += text + " "; }
    const QString& Error() const { return m_Error; }

private:
    QSettings m_Settings;
    QString m_Error;
};

// Every value is read even after a failure, so one run reports all faulty values together.
TSimYuxKeys YuxKeys(TRelayKeys& file)
{
    TSimYuxKeys keys;
    keys.handshakeKey = file.Hex("YuxHandshakeKey", 32);
    // Hex with two digits always returns one byte, so at(0) has a byte to read.
    keys.handshakeByte = static_cast<uint8_t>(file.Hex("YuxHandshakeByte", 2).at(0));
    keys.handshakeBytes = file.Hex("YuxHandshakeBytes", 8);
    const QString rule = file.Text("YuxCheckRule").toUpper();
    if (rule != "SUM" && rule != "XOR")
        file.Fail("YuxCheckRule must be SUM or XOR.");
    keys.checkBySum = rule == "SUM";
    keys.checkStart = static_cast<uint8_t>(file.Hex("YuxCheckStart", 2).at(0));
    keys.testReportBytes = file.Hex("YuxTestReportBytes", 6);
    // Each digit becomes a challenge index from 0 to 5.
    const QString order = file.Text("YuxChallengeOrder");
    static const QRegularExpression digits("^[0-5]{6}$");
    if (!digits.match(order).hasMatch())
        file.Fail("YuxChallengeOrder must be six digits 0-5.");
    for (const QChar digit : order)
        keys.challengeOrder.append(static_cast<char>(digit.digitValue()));
    return keys;
}

TSimVORNMonKeys VORNMonKeys(TRelayKeys& file)
{
    TSimVORNMonKeys keys;
    const QByteArray crc = file.Hex("VORNMonCrcStart", 4);
    // The two bytes are read big-endian; for example, "ABCD" gives 0xABCD.
    keys.crcStart = static_cast<uint16_t>((static_cast<uint8_t>(crc.at(0)) << 8) | static_cast<uint8_t>(crc.at(1)));
    keys.tagConstant = file.Hex("VORNMonTagConstant", 14);
    keys.keyConstant = file.Hex("VORNMonKeyConstant", 28);
    return keys;
}
} // namespace

void Add(QCommandLineParser& parser)
{
    parser.addOption({"yux-relay", "a YUX relay for this module identifier (six hexadecimal digits)", "module"});
    parser.addOption({"vornmon-relay", "a VORNMon relay"});
    parser.addOption({"api-relay", "an API relay for this device identifier", "device"});
    parser.addOption({"relay-keys", "settings file whose [Connection] section holds the relay values", "file"});
}

std::unique_ptr<TSimTcpServer> Start(const QCommandLineParser& parser,
                                     std::function<QByteArray(const QString& request)> handler, QString& error)
{
    error.clear();
    // No relay option gives nullptr with an empty error, which the caller takes as "no relay"
    // rather than a failure.
    const int asked = (parser.isSet("yux-relay") ? 1 : 0) + (parser.isSet("vornmon-relay") ? 1 : 0) +
                      (parser.isSet("api-relay") ? 1 : 0);
    if (asked == 0)
        return nullptr;
    if (asked > 1)
    {
        error = "only one relay at a time";
        return nullptr;
    }
    const QString keysFile = parser.value("relay-keys");
    if (keysFile.isEmpty() || !QFileInfo(keysFile).isReadable())
    {
        error = "a relay needs --relay-keys with a readable settings file";
        return nullptr;
    }
    TRelayKeys file(keysFile);
    if (parser.isSet("yux-relay"))
    {
        bool ok = false;
        const QString text = parser.value("yux-relay");
        // The keys are read before the identifier is judged, so both kinds of error appear in one
        // message. The identifier must be exactly six characters that parse as hexadecimal, for
        // example "00A1B2".
        const uint module = text.toUInt(&ok, 16);
        const TSimYuxKeys keys = YuxKeys(file);
        if (!ok || text.size() != 6)
            error = "bad YUX module identifier " + text + ". ";
        error += file.Error();
        if (!error.isEmpty())
            return nullptr;
        auto relay = std::make_unique<TSimYuxRelay>(keys, module);
        relay->SetRequestHandler(std::move(handler));
        return relay;
    }
    if (parser.isSet("vornmon-relay"))
    {
        const TSimVORNMonKeys keys = VORNMonKeys(file);
        // The assignment copies the file's errors into error before the test.
        if (!(error = file.Error()).isEmpty())
            return nullptr;
        auto relay = std::make_unique<TSimVORNMonRelay>(keys);
        relay->SetRequestHandler(std::move(handler));
        return relay;
    }
    // The API relay is the only case left. It needs a three-character login literal and a
    // non-empty device identifier.
    const QString literal = file.Text("ApiRelayLoginLiteral");
    const QString device = parser.value("api-relay");
    if (literal.size() != 3)
        error = "ApiRelayLoginLiteral must be 3 characters. ";
    if (device.isEmpty())
        error += "an empty API relay device identifier";
    if (!error.isEmpty())
        return nullptr;
    auto relay = std::make_unique<TSimApiRelay>(literal, device);
    relay->SetRequestHandler(std::move(handler));
    return relay;
}
} // namespace SimRelayOptions
