#pragma once

#include <QCommandLineParser>
#include <QString>

#include <functional>
#include <memory>

class TSimTcpServer;

// The relay options of sim_module: the simulated module behind a YUX, VORNMon or API relay on
// loopback TCP, beside its UDP port.
//
//   --yux-relay MODULE      a YUX relay for the module identifier MODULE (six hexadecimal digits)
//   --vornmon-relay         a VORNMon relay
//   --api-relay DEVICE      an API relay for the device identifier DEVICE
//   --relay-keys FILE       the relay services' values, as section [Connection] of the program's
//                           settings file holds them (YuxHandshakeKey, ..., ApiRelayLoginLiteral)
//
// The relay listens on a free port of 127.0.0.1, which sim_module prints as "RELAY <port>".
namespace SimRelayOptions
{
void Add(QCommandLineParser& parser);

// The relay the options ask for, answering through handler; null when none is asked for (error
// empty) or the options are wrong (error says why).
std::unique_ptr<TSimTcpServer> Start(const QCommandLineParser& parser,
                                     std::function<QByteArray(const QString& request)> handler, QString& error);
} // namespace SimRelayOptions
