/*
 * Keeps one process-wide copy of each relay service's constants, all guarded by one mutex. The
 * getters and setters only copy whole structs in or out under that lock. LoadFrom takes copies
 * through the getters and runs one reader per [Connection] key over them. Each reader leaves its
 * target as it was when the key is missing or refused, and appends a message to error when it
 * refuses. LoadFrom then stores all three copies back.
 */
#include "Common/TRelayConstants.h"

#include "platform/TIniFile.h"

#include <QByteArray>

#include <algorithm>
#include <cctype>
#include <mutex>

namespace
{
const QString Section = QStringLiteral("Connection");

// Only this one mutex guards all three structs; callers get copies and never a reference into the
// shared values.
std::mutex g_Mutex;
TYuxConstants g_Yux;
TVORNMonConstants g_VORNMon;
TApiRelayConstants g_ApiRelay;

// Reads key as exactly N bytes written in 2N hexadecimal digits. Missing: true, target unchanged.
template <size_t N>
bool ReadHex(const TIniFile& settings, const char* key, std::array<uint8_t, N>& target, QString& error)
{
    const QString text = settings.ReadString(Section, key).trimmed();
    // A value of only spaces is trimmed to empty and so counts as missing.
    if (text.isEmpty())
        return true;
    const QByteArray digits = text.toLatin1();
    const bool allHex =
        std::all_of(digits.begin(), digits.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
    // Both the length and every character are checked before decoding. For N = 2 the text "12AB"
    // passes and gives {0x12, 0xAB}, while "12A" or "12AG" is refused.
    if (text.size() != static_cast<qsizetype>(2 * N) || !allHex)
    {
        error += QString("%1 must have %2 hexadecimal digits. ").arg(key).arg(2 * N);
        return false;
    }
    const QByteArray bytes = QByteArray::fromHex(digits);
    // fromHex gets exactly 2N valid digits here, so it yields N bytes and fills the whole target.
    std::copy(bytes.begin(), bytes.end(), target.begin());
    return true;
}

bool ReadHexByte(const TIniFile& settings, const char* key, uint8_t& target, QString& error)
{
    // The array starts as the current value, so a missing key writes the old byte back unchanged.
    std::array<uint8_t, 1> value{target};
    const bool ok = ReadHex(settings, key, value, error);
    target = value[0];
    return ok;
}

bool ReadCheckRule(const TIniFile& settings, TYuxCheckRule& target, QString& error)
{
    const QString text = settings.ReadString(Section, "YuxCheckRule").trimmed();
    if (text.isEmpty())
        return true;
    if (text.compare("XOR", Qt::CaseInsensitive) == 0)
        target = TYuxCheckRule::Xor;
    else if (text.compare("SUM", Qt::CaseInsensitive) == 0)
        target = TYuxCheckRule::Sum;
    else
    {
        error += "YuxCheckRule must be XOR or SUM. ";
        return false;
    }
    return true;
}

bool ReadChallengeOrder(const TIniFile& settings, std::array<uint8_t, 6>& target, QString& error)
{
    const QString text = settings.ReadString(Section, "YuxChallengeOrder").trimmed();
    if (text.isEmpty())
        return true;
    std::array<uint8_t, 6> order{};
    // For example, "305142" is accepted. "305143" is refused at i = 5, because the first five
    // characters already hold '3'. A non-digit gives digitValue -1 and is refused too.
    bool ok = text.size() == 6;
    for (int i = 0; ok && i < 6; ++i)
    {
        const int digit = text[i].digitValue();
        ok = digit >= 0 && digit <= 5 && !text.left(i).contains(text[i]);
        order[static_cast<size_t>(i)] = static_cast<uint8_t>(digit);
    }
    // order may be partly filled when a check fails, but only an accepted order reaches target.
    if (!ok)
    {
        error += "YuxChallengeOrder must hold each digit of 0-5 once. ";
        return false;
    }
    target = order;
    return true;
}
bool ReadLoginLiteral(const TIniFile& settings, QString& target, QString& error)
{
    const QString text = settings.ReadString(Section, "ApiRelayLoginLiteral");
    if (text.isEmpty())
        return true;
    const bool printable =
        std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() > 0x20 && c.unicode() < 0x7F; });
    if (text.size() != 3 || !printable)
    {
        error += "ApiRelayLoginLiteral must have 3 printable ASCII characters. ";
        return false;
    }
    target = text;
    return true;
}
} // namespace

uint8_t TYuxConstants::CheckByte(const std::array<uint8_t, 4>& bytes) const
{
    // With checkStart 0xA5 and bytes {1, 2, 3, 4}, Xor gives 0xA5^1^2^3^4 = 0xA1. Sum gives 0xA5 +
    // 10 = 0xAF, because the uint8_t cast wraps it modulo 256.
    uint8_t check = checkStart;
    for (uint8_t b : bytes)
        check = checkRule == TYuxCheckRule::Xor ? static_cast<uint8_t>(check ^ b) : static_cast<uint8_t>(check + b);
    return check;
}

TYuxConstants TRelayConstants::Yux()
{
    std::lock_guard lock(g_Mutex);
    return g_Yux;
}

TVORNMonConstants TRelayConstants::VORNMon()
{
    std::lock_guard lock(g_Mutex);
    return g_VORNMon;
}

TApiRelayConstants TRelayConstants::ApiRelay()
{
    std::lock_guard lock(g_Mutex);
    return g_ApiRelay;
}

void TRelayConstants::SetYux(const TYuxConstants& constants)
{
    std::lock_guard lock(g_Mutex);
    g_Yux = constants;
}

void TRelayConstants::SetVORNMon(const TVORNMonConstants& constants)
{
    std::lock_guard lock(g_Mutex);
    g_VORNMon = constants;
}

void TRelayConstants::SetApiRelay(const TApiRelayConstants& constants)
{
    std::lock_guard lock(g_Mutex);
    g_ApiRelay = constants;
}

void TRelayConstants::RestoreDefaults()
{
    std::lock_guard lock(g_Mutex);
    g_Yux = {};
    g_VORNMon = {};
    g_ApiRelay = {};
}

bool TRelayConstants::LoadFrom(const TIniFile& settings, QString& error)
{
    // Each getter takes the lock on its own, so the three copies are read one after another.
    TYuxConstants yux = Yux();
    TVORNMonConstants vornmon = VORNMon();
    TApiRelayConstants apiRelay = ApiRelay();
    // The 16-bit value is split high byte first, so VORNMonCrcStart "12AB" reads back as 0x12AB.
    std::array<uint8_t, 2> crcStart{static_cast<uint8_t>(vornmon.crcStart >> 8),
                                    static_cast<uint8_t>(vornmon.crcStart & 0xFF)};
    // Every key is read, so one refused value does not hide the next.
    bool ok = ReadHex(settings, "YuxHandshakeKey", yux.handshakeKey, error);
    // The read stands left of "&& ok", so it runs even after an earlier key was refused.
    ok = ReadHexByte(settings, "YuxHandshakeByte", yux.handshakeByte, error) && ok;
    ok = ReadHex(settings, "YuxHandshakeBytes", yux.handshakeBytes, error) && ok;
    ok = ReadCheckRule(settings, yux.checkRule, error) && ok;
    ok = ReadHexByte(settings, "YuxCheckStart", yux.checkStart, error) && ok;
    ok = ReadHex(settings, "YuxTestReportBytes", yux.testReportBytes, error) && ok;
    ok = ReadChallengeOrder(settings, yux.challengeOrder, error) && ok;
    ok = ReadHex(settings, "VORNMonCrcStart", crcStart, error) && ok;
    ok = ReadHex(settings, "VORNMonTagConstant", vornmon.tagConstant, error) && ok;
    ok = ReadHex(settings, "VORNMonKeyConstant", vornmon.keyConstant, error) && ok;
    ok = ReadLoginLiteral(settings, apiRelay.loginLiteral, error) && ok;
    vornmon.crcStart = static_cast<uint16_t>((crcStart[0] << 8) | crcStart[1]);
    // The copies are stored even when something was refused; a refused key has kept its earlier
    // value.
    SetYux(yux);
    SetVORNMon(vornmon);
    SetApiRelay(apiRelay);
    return ok;
}
