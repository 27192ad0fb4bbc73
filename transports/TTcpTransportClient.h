#pragma once

#include "transports/TTransportClient.h"

#include <QAbstractSocket>

#include <memory>

class QTcpSocket;

// Intervals of a relay client's TCP socket.
struct TTcpClientTiming
{
    TTransportClientTiming client;
    std::chrono::milliseconds connectTimeout{10000}; // a connect that takes longer is given up
};

// A transport client over one TCP socket that the client thread creates, connects without blocking
// (the loop waits for the connect to finish, then the socket object takes the connected socket),
// reads in chunks of at most 1024 bytes and frees. The relay protocols build on it.
class TTcpTransportClient : public TTransportClient
{
public:
    static constexpr qsizetype ChunkSize = 1024;

    ~TTcpTransportClient() override;

protected:
    TTcpTransportClient(const QString& sender, qsizetype deliveryCap, const TTcpClientTiming& timing);

    // Each received chunk, in arrival order; on the client thread.
    virtual void OnChunk(const QByteArray& chunk) = 0;

    void CreateSocket();
    bool HasSocket() const { return m_Socket != nullptr; }
    // Closes and frees the socket, dropping what it still holds; errors are logged.
    void DeleteSocket();
    // Starts connecting to address:port (a host name is looked up first); an open socket is closed
    // first. The result shows in SocketState on a later pass.
    void ConnectSocket(const QString& address, uint16_t port);
    // Closes the socket and drops its buffered data; false when it was closed already.
    bool CloseSocket();
    QAbstractSocket::SocketState SocketState() const;
    bool SocketConnected() const { return SocketState() == QAbstractSocket::ConnectedState; }
    static QString SocketStateName(QAbstractSocket::SocketState state);

    int SocketDescriptor() const override;
    bool WaitsForWrite() const override;
    void ReadSocket() override;
    qint64 SendOnSocket(const QByteArray& bytes) override;
    void RecoverSocket() override { DeleteSocket(); }
    void Finish() override { DeleteSocket(); }
    // True: a connect still in progress after connectTimeout is ended. False: it goes on until it
    // completes or fails, or until the derived class closes the socket; that class judges its deadline.
    virtual bool EndsConnectAtTimeout() const { return true; }

    const TTcpClientTiming m_TcpTiming;

private:
    void FinishConnect();

    // Touched only by the client thread.
    std::unique_ptr<QTcpSocket> m_Socket;
    int m_ConnectingHandle = -1; // the socket while its connect is in progress
    TTime m_ConnectStarted{};
};
