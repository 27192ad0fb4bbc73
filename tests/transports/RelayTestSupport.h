#pragma once

#include "Common/TRelayConstants.h"
#include "sim/TSimApiRelay.h"
#include "sim/TSimVORNMonRelay.h"
#include "sim/TSimYuxRelay.h"
#include "transports/TTCPClient.h"
#include "transports/TVORNMonClient.h"
#include "transports/TYuxClient.h"

#include <QByteArray>

#include <chrono>

// The relay services' values the tests use: none is a built-in default, so a transport that
// ignored its settings would not get through. The program side and the simulated relay each get
// them in their own form.
namespace RelayTest
{
inline constexpr uint32_t OwnIdentifier = 0x7F3E21;
inline constexpr uint32_t ModuleIdentifier = 0x1030A5; // group code 103, relay identifier 0A5
inline const QByteArray HandshakeKey = QByteArray::fromHex("00112233445566778899AABBCCDDEEFF");
inline const QByteArray HandshakeBytes = QByteArray::fromHex("DEADBEEF");
inline constexpr uint8_t HandshakeByte = 0x3C;
inline constexpr uint8_t CheckStart = 0x11;
inline const QByteArray TestReportBytes = QByteArray::fromHex("A1B2C3");
inline const QByteArray ChallengeOrder = QByteArray::fromHex("050403020100"); // reversed

inline constexpr uint16_t CrcStart = 0xBEEF;
inline const QByteArray TagConstant = QByteArray::fromHex("0102030405060F");
inline const QByteArray KeyConstant = QByteArray::fromHex("F0E1D2C3B4A5968778695A4B3C2D");

inline const QString LoginLiteral = QStringLiteral("z9#");
inline const QString DeviceIdentifier = QStringLiteral("K6-API-0042");

template <size_t N> std::array<uint8_t, N> Bytes(const QByteArray& bytes)
{
    std::array<uint8_t, N> out{};
    for (size_t i = 0; i < N && static_cast<qsizetype>(i) < bytes.size(); ++i)
        out[i] = static_cast<uint8_t>(bytes[static_cast<qsizetype>(i)]);
    return out;
}

inline TYuxConstants YuxConstants()
{
    TYuxConstants c;
    c.handshakeKey = Bytes<16>(HandshakeKey);
    c.handshakeByte = HandshakeByte;
    c.handshakeBytes = Bytes<4>(HandshakeBytes);
    c.checkRule = TYuxCheckRule::Sum;
    c.checkStart = CheckStart;
    c.testReportBytes = Bytes<3>(TestReportBytes);
    c.challengeOrder = Bytes<6>(ChallengeOrder);
    return c;
}

inline TSimYuxKeys SimYuxKeys()
{
    TSimYuxKeys k;
    k.handshakeKey = HandshakeKey;
    k.handshakeByte = HandshakeByte;
    k.handshakeBytes = HandshakeBytes;
    k.checkBySum = true;
    k.checkStart = CheckStart;
    k.testReportBytes = TestReportBytes;
    k.challengeOrder = ChallengeOrder;
    return k;
}

inline TVORNMonConstants VORNMonConstants()
{
    TVORNMonConstants c;
    c.crcStart = CrcStart;
    c.tagConstant = Bytes<7>(TagConstant);
    c.keyConstant = Bytes<14>(KeyConstant);
    return c;
}

inline TSimVORNMonKeys SimVORNMonKeys()
{
    return {CrcStart, TagConstant, KeyConstant};
}

inline TTcpClientTiming FastTcpTiming(const TTransportClientTiming::TClock& clock = {})
{
    TTcpClientTiming timing;
    timing.client.readTimeout = std::chrono::milliseconds(10);
    timing.client.sendWait = std::chrono::milliseconds(2000);
    timing.client.stopWait = std::chrono::milliseconds(2000);
    timing.client.clock = clock;
    timing.connectTimeout = std::chrono::milliseconds(2000);
    return timing;
}

// A short reconnect; the long intervals (test reports, failure limits) stay unless a test moves its
// clock. The authentication and the module query are repeated only after 5 s without an answer: the
// simulated relay answers long before, also on a busy machine, so a repeat never crosses the answer
// (the relay refuses an answer to a challenge it has replaced, and a repeated query's late answer
// counts as an answer to the data written after it). A test of the repeats sets its own.
inline TYuxTiming FastYuxTiming(const TTransportClientTiming::TClock& clock = {})
{
    TYuxTiming timing;
    timing.tcp = FastTcpTiming(clock);
    timing.reconnectDelay = std::chrono::milliseconds(20);
    timing.authenticateInterval = std::chrono::milliseconds(5000);
    timing.moduleQueryInterval = std::chrono::milliseconds(5000);
    return timing;
}

inline TVORNMonTiming FastVORNMonTiming(const TTransportClientTiming::TClock& clock = {})
{
    TVORNMonTiming timing;
    timing.tcp = FastTcpTiming(clock);
    timing.reconnectInterval = std::chrono::milliseconds(50);
    timing.linkRetryDelay = std::chrono::milliseconds(100);
    return timing;
}

inline TApiRelayConstants ApiRelayConstants()
{
    return {LoginLiteral};
}

// Short connect steps and answer waits; pings stay a minute apart unless a test moves its clock.
inline TTCPClientTiming FastApiRelayTiming(const TTransportClientTiming::TClock& clock = {})
{
    TTCPClientTiming timing;
    timing.tcp = FastTcpTiming(clock);
    timing.reconnectInterval = std::chrono::milliseconds(100);
    timing.replyTimeout = std::chrono::milliseconds(2000);
    return timing;
}

inline TTCPConfig ApiRelayConfig(uint16_t port)
{
    return {"127.0.0.1", port, DeviceIdentifier};
}

inline TYuxConfig YuxConfig(uint16_t port)
{
    return {"127.0.0.1", port, OwnIdentifier, ModuleIdentifier};
}

inline TVORNMonConfig VORNMonConfig(uint16_t port)
{
    return {"127.0.0.1", port, "0000", "G17", "02:11:22:33:44:55", "00:1a:2b:3c:4d:5e"};
}
} // namespace RelayTest
