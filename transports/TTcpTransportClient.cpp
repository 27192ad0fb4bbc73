/*
 * Handles the TCP socket of relay clients on the client thread. A connect starts on a raw
 * non-blocking descriptor kept in m_ConnectingHandle. While that descriptor exists, SocketState
 * reports Connecting and the loop polls it for writability. FinishConnect then checks the result
 * and hands the descriptor to a QTcpSocket, and reading and sending go through that object from
 * then on. CloseSocket and DeleteSocket close whichever of the two exists at the time.
 */
#include "transports/TTcpTransportClient.h"

#include "Common/TLogger.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QTcpSocket>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

TTcpTransportClient::TTcpTransportClient(const QString& sender, qsizetype deliveryCap, const TTcpClientTiming& timing)
    : TTransportClient(sender, deliveryCap, timing.client), m_TcpTiming(timing)
{
}

TTcpTransportClient::~TTcpTransportClient()
{
    // Stops the loop here as well, so that no pass reaches ReadSocket or SendOnSocket while this
    // class's members are being freed; StopAndJoin may be called more than once.
    StopAndJoin();
}

void TTcpTransportClient::CreateSocket()
{
    if (!m_Socket)
        m_Socket = std::make_unique<QTcpSocket>();
}

void TTcpTransportClient::DeleteSocket()
{
    // A connect in progress has no socket object yet, so its raw descriptor is closed and cleared,
    // which keeps it from being closed twice.
    if (m_ConnectingHandle >= 0)
        ::close(std::exchange(m_ConnectingHandle, -1));
    if (!m_Socket)
        return;
    try
    {
        // abort drops unsent and unread bytes without waiting; an exception from it is only
        // logged, and the socket object is freed either way.
        m_Socket->abort();
    }
    catch (const std::exception& e)
    {
        LogLine(ltError, "DeleteSocket (" + Sender() + ")", QString::fromUtf8(e.what()));
    }
    m_Socket.reset();
}

QAbstractSocket::SocketState TTcpTransportClient::SocketState() const
{
    // A pending connect counts as Connecting even though no socket object holds it yet.
    if (m_ConnectingHandle >= 0)
        return QAbstractSocket::ConnectingState;
    return m_Socket ? m_Socket->state() : QAbstractSocket::UnconnectedState;
}

QString TTcpTransportClient::SocketStateName(QAbstractSocket::SocketState state)
{
    switch (state)
    {
    case QAbstractSocket::UnconnectedState:
        return "Closed";
    case QAbstractSocket::HostLookupState:
        return "DnsLookup";
    case QAbstractSocket::ConnectingState:
        return "Connecting";
    case QAbstractSocket::ConnectedState:
        return "Connected";
    case QAbstractSocket::BoundState:
        return "Bound";
    case QAbstractSocket::ClosingState:
        return "Closing";
    case QAbstractSocket::ListeningState:
        return "Listening";
    }
    // Reached only for values outside the listed enumerators.
    return "Unknown";
}

void TTcpTransportClient::ConnectSocket(const QString& address, uint16_t port)
{
    // Any pending connect or open socket is dropped first, so a new attempt never runs beside an
    // old one.
    CloseSocket();
    // A literal IPv4 or IPv6 address parses directly; a host name gives a null address and goes to
    // the lookup.
    QHostAddress host(address.trimmed());
    if (host.isNull())
    {
        // The loop has no event loop to finish a lookup by itself: look it up here.
        const QHostInfo info = QHostInfo::fromName(address.trimmed());
        // The lookup blocks the client thread until it answers. On failure no connect is pending,
        // so SocketState reports Closed.
        if (info.error() != QHostInfo::NoError || info.addresses().isEmpty())
        {
            LogLine(ltError, "Connect (" + Sender() + ")",
                    "Host not found: " + address + " (" + info.errorString() + ")");
            return;
        }
        // Only the first address returned is tried.
        host = info.addresses().constFirst();
    }
    // Connected without blocking: the loop waits for the socket to become writable, and the
    // connected socket is then handed to the socket object.
    sockaddr_storage storage{};
    socklen_t length = 0;
    // Anything that is not IPv6 is filled in as IPv4. Port and address are stored in network byte
    // order; for example, port 8080 becomes the bytes 0x1F 0x90.
    if (host.protocol() == QAbstractSocket::IPv6Protocol)
    {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        const Q_IPV6ADDR ip = host.toIPv6Address();
        std::memcpy(&in6->sin6_addr, &ip, sizeof ip);
        length = sizeof(sockaddr_in6);
    }
    else
    {
        auto* in4 = reinterpret_cast<sockaddr_in*>(&storage);
        in4->sin_family = AF_INET;
        in4->sin_port = htons(port);
        in4->sin_addr.s_addr = htonl(host.toIPv4Address());
        length = sizeof(sockaddr_in);
    }
    // SOCK_NONBLOCK makes connect return at once, and SOCK_CLOEXEC keeps the descriptor out of
    // child processes.
    const int fd = ::socket(storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
    {
        LogLine(ltError, "Connect (" + Sender() + ")", QString("No socket: ") + std::strerror(errno));
        return;
    }
    // EINPROGRESS is the usual answer of a non-blocking connect and means the connect goes on; any
    // other error ends the attempt here.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&storage), length) != 0 && errno != EINPROGRESS)
    {
        LogLine(ltError, "Connect (" + Sender() + ")", QString("Connect failed: ") + std::strerror(errno));
        ::close(fd);
        return;
    }
    m_ConnectingHandle = fd;
    // The connect timeout in FinishConnect is measured from this time.
    m_ConnectStarted = Now();
}

bool TTcpTransportClient::CloseSocket()
{
    bool closed = false;
    if (m_ConnectingHandle >= 0)
    {
        ::close(m_ConnectingHandle);
        m_ConnectingHandle = -1;
        closed = true;
    }
    // A socket object that is already unconnected is left as it is and does not count as closed.
    if (m_Socket && m_Socket->state() != QAbstractSocket::UnconnectedState)
    {
        m_Socket->abort();
        closed = true;
    }
    return closed;
}

int TTcpTransportClient::SocketDescriptor() const
{
    if (m_ConnectingHandle >= 0)
        return m_ConnectingHandle;
    if (!m_Socket || m_Socket->state() == QAbstractSocket::UnconnectedState)
        return -1;
    return static_cast<int>(m_Socket->socketDescriptor());
}

bool TTcpTransportClient::WaitsForWrite() const
{
    // Only a pending connect asks the loop to wait for writability, because that is how the
    // connect's completion shows.
    return m_ConnectingHandle >= 0;
}

void TTcpTransportClient::FinishConnect()
{
    pollfd handle{m_ConnectingHandle, POLLOUT, 0};
    // The zero timeout only checks whether the connect has ended; writable means it ended, whether
    // it succeeded or failed.
    if (::poll(&handle, 1, 0) > 0)
    {
        int error = 0;
        socklen_t size = sizeof error;
        // SO_ERROR holds the connect's own result. If it cannot be read, the errno of getsockopt
        // is taken as the failure.
        if (::getsockopt(m_ConnectingHandle, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
            error = errno;
        // The handle is cleared before either outcome, so a descriptor that failed or was handed
        // over is never closed again through it.
        const int fd = std::exchange(m_ConnectingHandle, -1);
        if (error != 0)
        {
            LogLine(ltError, "Connect (" + Sender() + ")", QString("Connect failed: ") + std::strerror(error));
            ::close(fd);
            return;
        }
        CreateSocket();
        // On success the socket object owns the descriptor. On failure the descriptor is closed
        // here and the state stays Closed.
        if (!m_Socket->setSocketDescriptor(fd))
        {
            LogLine(ltError, "Connect (" + Sender() + ")", m_Socket->errorString());
            ::close(fd);
        }
        return;
    }
    // The connect has not ended yet. When EndsConnectAtTimeout is false, it stays pending past
    // connectTimeout. Otherwise, with 10000 ms for example, it is closed on the first pass after
    // 10 s.
    if (EndsConnectAtTimeout() && Now() - m_ConnectStarted > m_TcpTiming.connectTimeout)
    {
        LogLine(ltError, "Connect (" + Sender() + ")", "Connect timed out");
        ::close(std::exchange(m_ConnectingHandle, -1));
    }
}

void TTcpTransportClient::ReadSocket()
{
    if (m_ConnectingHandle >= 0)
    {
        // While connecting there is nothing to read, so the pass only checks the connect.
        FinishConnect();
        return;
    }
    if (!m_Socket || m_Socket->state() != QAbstractSocket::ConnectedState)
        return;
    // Moves what the system holds into the socket's buffer without waiting; a closed peer closes it.
    m_Socket->waitForReadyRead(0);
    // OnChunk runs derived code and may drop the socket, so the socket is checked again each
    // round. For example, 3000 buffered bytes come out as chunks of 1024, 1024 and 952.
    while (m_Socket && m_Socket->bytesAvailable() > 0)
    {
        const QByteArray chunk = m_Socket->read(ChunkSize);
        if (chunk.isEmpty())
            break;
        OnChunk(chunk);
    }
}

qint64 TTcpTransportClient::SendOnSocket(const QByteArray& bytes)
{
    const QString sender = "SendOnSocket (" + Sender() + ")";
    if (!m_Socket || m_Socket->state() != QAbstractSocket::ConnectedState)
    {
        LogLine(ltError, sender, "Socket is not connected; nothing sent");
        return 0;
    }
    const qint64 taken = m_Socket->write(bytes);
    if (taken < 0)
    {
        LogLine(ltError, sender, m_Socket->errorString());
        return 0;
    }
    // The writer waits at most sendWait in all, and each wait below lasts up to readTimeout; with
    // 2000 and 100 ms that is about twenty waits.
    const auto deadline = Now() + m_TransportTiming.sendWait;
    m_Socket->flush();
    while (m_Socket->bytesToWrite() > 0 && m_Socket->state() == QAbstractSocket::ConnectedState && Now() < deadline)
        m_Socket->waitForBytesWritten(static_cast<int>(m_TransportTiming.readTimeout.count()));
    // If the connection dropped, every byte taken counts as unsent, since none can be confirmed.
    // For example, 500 bytes taken with 200 still queued gives 300 sent.
    const qint64 left = m_Socket->state() == QAbstractSocket::ConnectedState ? m_Socket->bytesToWrite() : taken;
    const qint64 sent = std::max<qint64>(taken - left, 0);
    if (sent < bytes.size())
        LogLine(ltError, sender,
                QString("Data sent. (%1/%2B) %3").arg(bytes.size()).arg(sent).arg(m_Socket->errorString()));
    return sent;
}
