// sim_module: the simulated module as a program of its own, for tests that start the real
// Quarl4Kandros and talk to it over UDP on loopback.
//
//   sim_module --image FILE [--port N] [--super-admin-password P] [--admin-password P] [--delay MS]
//              [--write-delay MS] [relay options, see SimRelayOptions.h]
//   sim_module --help
//
// It loads the configuration image (the fixture form of TSimConfigModule), answers on 127.0.0.1
// (port N, or a free port), and prints "PORT <n>" as its first line once it answers. A line "dump"
// on standard input prints the image in fixture form followed by a line "END". It ends on SIGTERM,
// SIGINT or the end of standard input, with exit code 0; a bad argument or image ends it with 2.
// With a relay option the module is also reached through that relay, whose port follows as
// "RELAY <n>".
#include "sim/TSimTcpServer.h"
#include "sim/TSimUdpModule.h"
#include "sim/TSimWholeModule.h"
#include "sim/program/SimRelayOptions.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCryptographicHash>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace
{
std::atomic<bool> g_Stop{false};

void OnSignal(int)
{
    g_Stop = true;
}

// The digest the module keeps of a password: MD5 of its bytes, 32 upper-case hexadecimal digits.
QString Digest(const QString& password)
{
    if (password.isEmpty())
        return {};
    return QString::fromLatin1(
        QCryptographicHash::hash(password.toLatin1(), QCryptographicHash::Md5).toHex().toUpper());
}

void Print(const QString& text)
{
    std::fputs(text.toUtf8().constData(), stdout);
    std::fflush(stdout);
}

int Fail(const QString& text)
{
    std::fprintf(stderr, "sim_module: %s\n", qUtf8Printable(text));
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "The simulated module: answers the program on UDP at 127.0.0.1 as a module does. It prints "
        "\"PORT <n>\" once it answers, the module's image after a line \"dump\" on its input, and ends on "
        "SIGTERM, Ctrl+C or the end of its input.\n"
        "To reach it with the program's defaults (Direkt IP, port 6789): sim_module --image "
        "tests/e2e/whole-module.txt --super-admin-password 1234 --port 6789, then connect to 127.0.0.1 with "
        "the password 1234.");
    parser.addHelpOption();
    parser.addOption({"image", "configuration image file (tests/e2e/whole-module.txt: a whole module)", "file"});
    parser.addOption(
        {"port", "UDP port on 127.0.0.1 (0: a free one; the program's Direkt IP default is 6789)", "port", "0"});
    parser.addOption({"super-admin-password", "super-admin password", "password"});
    parser.addOption({"admin-password", "admin password", "password"});
    parser.addOption({"delay", "answer delay in milliseconds", "ms", "0"});
    parser.addOption({"write-delay", "answer delay of a parameter change (\"PROP => name=value\")", "ms", "0"});
    SimRelayOptions::Add(parser);
    if (!parser.parse(app.arguments()))
        return Fail(parser.errorText());
    if (parser.isSet("help") || parser.isSet("help-all"))
    {
        Print(parser.helpText());
        return 0;
    }
    if (!parser.positionalArguments().isEmpty())
        return Fail("unexpected argument " + parser.positionalArguments().first());
    bool ok = false;
    const uint port = parser.value("port").toUInt(&ok);
    if (!ok || port > 65535)
        return Fail("bad port " + parser.value("port"));
    const int delayMs = parser.value("delay").toInt(&ok);
    if (!ok || delayMs < 0)
        return Fail("bad delay " + parser.value("delay"));
    const int writeDelayMs = parser.value("write-delay").toInt(&ok);
    if (!ok || writeDelayMs < 0)
        return Fail("bad write delay " + parser.value("write-delay"));

    TSimWholeModule module;
    if (parser.isSet("image"))
    {
        QString error;
        if (!module.Load(parser.value("image"), &error))
            return Fail("cannot load " + parser.value("image") + ": " + error);
    }
    module.Commands().SetPasswords(Digest(parser.value("super-admin-password")),
                                   Digest(parser.value("admin-password")));

    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);

    TSimUdpModule udp("127.0.0.1", static_cast<uint16_t>(port));
    if (udp.Port() == 0)
        return Fail("cannot bind 127.0.0.1:" + QString::number(port));
    const auto delay = std::chrono::milliseconds(delayMs);
    const auto writeDelay = std::chrono::milliseconds(writeDelayMs);
    const auto handler = [&module, delay, writeDelay](const QString& request) {
        const QString line = request.trimmed();
        const bool change = line.startsWith("PROP => ") && line.indexOf('=', 8) > 0 && !line.endsWith('?');
        const auto wait = change && writeDelay > delay ? writeDelay : delay;
        if (wait.count() > 0)
            std::this_thread::sleep_for(wait);
        return module.Handle(request);
    };
    udp.SetRequestHandler(handler);
    QString relayError;
    const std::unique_ptr<TSimTcpServer> relay = SimRelayOptions::Start(parser, handler, relayError);
    if (!relayError.isEmpty())
        return Fail(relayError);
    if (relay && relay->Port() == 0)
        return Fail("cannot listen on 127.0.0.1");
    Print(QString("PORT %1\n").arg(udp.Port()));
    if (relay)
        Print(QString("RELAY %1\n").arg(relay->Port()));

    // Standard input is polled, so a signal ends the wait as the end of input does.
    std::string pending;
    bool inputEnded = false;
    while (!g_Stop && !inputEnded)
    {
        pollfd input = {STDIN_FILENO, POLLIN, 0};
        if (::poll(&input, 1, 50) <= 0)
            continue;
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0)
        {
            inputEnded = true;
            break;
        }
        pending.append(buffer, static_cast<size_t>(n));
        for (size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n'))
        {
            const QString line = QString::fromStdString(pending.substr(0, end)).trimmed();
            pending.erase(0, end + 1);
            if (line == QLatin1String("dump"))
            {
                QString image = module.Config().Dump();
                if (!image.endsWith('\n'))
                    image += '\n';
                Print(image + "END\n");
            }
        }
    }
    return 0;
}
