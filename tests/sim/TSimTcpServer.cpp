/*
 * Runs a loopback QTcpServer on a thread of its own, in a loop that repeats until m_Stop is set.
 * Each pass applies a change of hold, accepts connections, handles a drop request, reads from the
 * client, notices when it has closed, and writes what other threads queued. Other threads reach
 * the loop only through atomic flags and through the queue and functions under m_Lock. The loop
 * calls OnBytes and OnConnected virtually, so StartServer must follow the derived object's
 * construction and StopServer must precede its teardown.
 */
#include "sim/TSimTcpServer.h"
#include "sim/SimWait.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

TSimTcpServer::TSimTcpServer() = default;

TSimTcpServer::~TSimTcpServer()
{
    // A second StopServer is harmless, because a joined thread is no longer joinable.
    StopServer();
}

void TSimTcpServer::StartServer()
{
    m_Thread = std::thread([this] { Run(); });
    // The thread sets the port once it has tried to listen. A thread starved on a loaded machine can
    // take seconds to get there; only one that never does leaves the port 0 (a start that failed).
    (void)SimWait::Until([this] { return m_Ready.load(); }, std::chrono::seconds(60));
}

void TSimTcpServer::StopServer()
{
    // The loop checks the flag once per pass, so the join waits out the current pass; that pass
    // may be long while fillers connect or writes wait.
    m_Stop = true;
    if (m_Thread.joinable())
        m_Thread.join();
}

void TSimTcpServer::DropConnection()
{
    // The request is handled only on a pass with a client. One made while no client is connected
    // stays set, and the next accepted client is closed at once.
    m_DropRequested = true;
}

void TSimTcpServer::SetRefuseConnections(bool refuse)
{
    m_Refuse = refuse;
}

void TSimTcpServer::HoldConnections(bool hold)
{
    m_HoldRequested = hold;
}

void TSimTcpServer::SendRaw(const QByteArray& bytes)
{
    std::lock_guard lock(m_Lock);
    // Raw bytes are not packets: they take no packet number, and split and garbage do not apply to
    // them.
    m_Outgoing.push_back({bytes, false});
}

void TSimTcpServer::SetSplit(std::function<int(int, int)> splitAt)
{
    std::lock_guard lock(m_Lock);
    m_SplitAt = std::move(splitAt);
}

void TSimTcpServer::SetGarbage(std::function<QByteArray(int)> garbage)
{
    std::lock_guard lock(m_Lock);
    m_Garbage = std::move(garbage);
}

void TSimTcpServer::QueuePacket(const QByteArray& packet)
{
    std::lock_guard lock(m_Lock);
    m_Outgoing.push_back({packet, true});
}

void TSimTcpServer::Run()
{
    // The server and its client socket live and die on this thread.
    QTcpServer server;
    // Port 0 lets the system pick a free port; if listening fails, Port stays 0.
    const bool listening = server.listen(QHostAddress::LocalHost, 0);
    m_Port = listening ? server.serverPort() : 0;
    // m_Ready is set after m_Port, so StartServer returns with the port already known.
    m_Ready = true;
    std::unique_ptr<QTcpSocket> client;
    // Connections of our own that fill the queue while connections are held; their server ends are
    // accepted and closed after the release.
    std::vector<std::unique_ptr<QTcpSocket>> fillers;
    bool holding = false;
    // Writes nothing once the client is gone. Waiting up to 100 ms after the flush pushes the
    // bytes out before the next write, so the two pieces of a split packet leave separately.
    auto write = [&](const QByteArray& bytes) {
        if (client->state() != QAbstractSocket::ConnectedState)
            return;
        client->write(bytes);
        client->flush();
        if (client->state() == QAbstractSocket::ConnectedState)
            client->waitForBytesWritten(100);
    };
    while (!m_Stop.load())
    {
        if (m_HoldRequested.load() != holding)
        {
            holding = !holding;
            // Holding stays false until the fillers are connected, so a test that waits on Holding
            // sees true only once the queue is full.
            m_Holding = false;
            if (holding)
            {
                // Linux keeps one connection more than the backlog waiting to be accepted; with the
                // queue full it drops further connection requests.
                bool full = true;
                // Connects up to backlog + 1 fillers, each given 2 s; the first that fails ends
                // the loop and leaves Holding false. Failed fillers are kept as well.
                for (int i = 0; i <= server.listenBacklogSize() && full; ++i)
                {
                    auto filler = std::make_unique<QTcpSocket>();
                    filler->connectToHost(QHostAddress::LocalHost, server.serverPort());
                    full = filler->waitForConnected(2000);
                    fillers.push_back(std::move(filler));
                }
                m_Holding = full;
            }
        }
        // No connection is accepted while holding, so the fillers stay queued. Without a client
        // the call waits 5 ms as the loop's pause; with a client it only polls, so serving the
        // client is not delayed.
        if (!holding && server.waitForNewConnection(client ? 0 : 5))
        {
            while (QTcpSocket* accepted = server.nextPendingConnection())
            {
                // A pending socket is a child of the server; detaching it lets the unique_ptr
                // alone own it.
                accepted->setParent(nullptr);
                const auto filler = std::find_if(fillers.begin(), fillers.end(),
                                                 [&](const auto& f) { return f->localPort() == accepted->peerPort(); });
                if (filler != fillers.end())
                {
                    accepted->abort();
                    delete accepted;
                    fillers.erase(filler);
                    continue;
                }
                if (m_Refuse.load())
                {
                    accepted->abort();
                    delete accepted;
                    continue;
                }
                // Replacing the pointer deletes the previous client's socket. The queue is cleared
                // before OnConnected, so items meant for the old connection are dropped while
                // anything OnConnected queues is kept.
                client.reset(accepted);
                client->setSocketOption(QAbstractSocket::LowDelayOption, 1);
                {
                    std::lock_guard lock(m_Lock);
                    m_Outgoing.clear();
                }
                // Counts only accepted clients, not refused connections or fillers.
                ++m_Connections;
                m_HasClient = true;
                OnConnected();
            }
        }
        if (!client)
        {
            if (holding)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        if (m_DropRequested.exchange(false))
        {
            client->abort();
            client.reset();
            m_HasClient = false;
            continue;
        }
        // The 5 ms wait is the loop's pause while a client is connected; bytesAvailable also
        // catches data that is already buffered.
        if (client->waitForReadyRead(5) || client->bytesAvailable() > 0)
            OnBytes(client->readAll());
        // A closed connection is noticed only after what it left has been read.
        if (client->state() != QAbstractSocket::ConnectedState)
        {
            client.reset();
            m_HasClient = false;
            continue;
        }
        std::deque<TOutgoing> outgoing;
        std::function<int(int, int)> splitAt;
        std::function<QByteArray(int)> garbage;
        int first = 0;
        {
            std::lock_guard lock(m_Lock);
            // Packet numbers are reserved under the lock and never reset, even for a new client.
            // With 2 packets sent earlier and a queue holding raw bytes and two packets, those
            // packets are numbered 2 and 3, and m_Packets becomes 4.
            outgoing.swap(m_Outgoing);
            splitAt = m_SplitAt;
            garbage = m_Garbage;
            first = m_Packets;
            for (const TOutgoing& item : outgoing)
                m_Packets += item.packet ? 1 : 0;
        }
        int packet = first;
        for (const TOutgoing& item : outgoing)
        {
            if (!item.packet)
            {
                write(item.bytes);
                continue;
            }
            if (garbage)
                write(garbage(packet));
            // Splits only when the cut lies strictly inside the packet. For 10 bytes, a cut of 4
            // writes 4 and then 6 bytes, while 0, 10 or more writes one piece.
            const int cut = splitAt ? splitAt(packet, static_cast<int>(item.bytes.size())) : 0;
            if (cut > 0 && cut < item.bytes.size())
            {
                write(item.bytes.left(cut));
                // Give the first piece time to arrive on its own.
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                write(item.bytes.mid(cut));
            }
            else
                write(item.bytes);
            // Only packets advance the number, which stays in step with the m_Packets reserved
            // above.
            ++packet;
        }
    }
}
