#include "CameraLANSync/LANSyncConnection.h"

#include "CameraLANSync/LANSync.h"
#include "CameraLANSync/LANSyncFrameReader.h"

#include <QCoreApplication>
#include <QHostAddress>

#include <algorithm>

namespace orlentis {

LANSyncConnection::LANSyncConnection(QTcpSocket* socket, std::shared_ptr<LANSyncScheduler> scheduler)
    : m_socket(socket)
    , m_scheduler(std::move(scheduler))
{
    m_socket->setParent(this);
    // Bytes a peer sends ahead (during the decision, say) stay in the kernel beyond this.
    m_socket->setReadBufferSize(kReadBufferBytes);
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    const auto activity = [this] {
        wake();
        if (m_activityHandler)
            m_activityHandler();
    };
    connect(m_socket, &QTcpSocket::readyRead, this, activity);
    connect(m_socket, &QTcpSocket::disconnected, this, [this, activity] {
        m_closed = true;
        activity();
    });
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this, activity](QAbstractSocket::SocketError error) {
        if (error != QAbstractSocket::RemoteHostClosedError && !m_socketError)
            m_socketError = m_socket->errorString();
        m_closed = m_closed || m_socket->state() == QAbstractSocket::UnconnectedState;
        activity();
    });
    connect(m_socket, &QTcpSocket::connected, this, [this] {
        m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        if (m_connectDeadline)
            m_scheduler->cancel(*std::exchange(m_connectDeadline, std::nullopt));
        wake();
    });
    connect(m_socket, &QTcpSocket::bytesWritten, this, [this] { wake(); });
}

std::shared_ptr<LANSyncConnection> LANSyncConnection::connectTo(const LANSyncEndpoint& endpoint,
                                                                std::shared_ptr<LANSyncScheduler> scheduler)
{
    auto connection = make(new QTcpSocket, std::move(scheduler));
    LANSyncConnection* raw = connection.get();
    raw->m_connectDeadline = raw->m_scheduler->schedule(LANSync::connectTimeout, [raw] {
        raw->m_connectDeadline.reset();
        if (raw->m_socket->state() == QAbstractSocket::ConnectedState)
            return;
        raw->m_socketError = QStringLiteral("The connection timed out.");
        raw->m_socket->abort();
        raw->wake();
    });
    raw->m_socket->connectToHost(endpoint.host, endpoint.port);
    return connection;
}

std::shared_ptr<LANSyncConnection> LANSyncConnection::make(QTcpSocket* socket, std::shared_ptr<LANSyncScheduler> scheduler)
{
    // The last owner is often an exchange that ends inside one of this connection's own events:
    // the object goes when the event loop is back.
    return std::shared_ptr<LANSyncConnection>(new LANSyncConnection(socket, std::move(scheduler)),
                                              [](LANSyncConnection* connection) { connection->deleteLater(); });
}

LANSyncConnection::~LANSyncConnection()
{
    if (m_connectDeadline)
        m_scheduler->cancel(*m_connectDeadline);
}

void LANSyncConnection::wake()
{
    // Resumed from the event loop, never from inside a socket signal: a resumed exchange may end
    // and drop this connection.
    // A waiting exchange owns this connection, so it is still here when the call runs.
    for (const std::coroutine_handle<> handle : std::exchange(m_waiters, {}))
        QMetaObject::invokeMethod(QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
}

std::optional<LANSyncError> LANSyncConnection::failure() const
{
    if (m_timedOut)
        return LANSyncError::timedOut();
    if (m_cancelled)
        return LANSyncError::cancelled();
    if (m_socketError)
        return LANSyncError::connectionFailed(*m_socketError);
    if (m_closed || m_socket->state() == QAbstractSocket::UnconnectedState)
        return LANSyncError::closed();
    return std::nullopt;
}

LANSyncScheduler::Token LANSyncConnection::startDeadline(std::chrono::milliseconds timeout)
{
    return m_scheduler->schedule(timeout, [this] {
        if (failure())
            return;
        m_timedOut = true;
        m_socket->abort();
        wake();
    });
}

QCoro::Task<std::expected<void, LANSyncError>> LANSyncConnection::waitUntilReady(std::chrono::milliseconds timeout)
{
    const auto deadline = startDeadline(timeout);
    while (m_socket->state() != QAbstractSocket::ConnectedState) {
        if (m_timedOut || m_cancelled || m_socketError || m_closed
            || m_socket->state() == QAbstractSocket::UnconnectedState) {
            m_scheduler->cancel(deadline);
            auto error = failure().value_or(LANSyncError::closed());
            // A refused or unreachable peer reads as a failed connection, not a hang-up.
            if (error.kind == LANSyncError::Kind::closed)
                error = LANSyncError::connectionFailed(m_socket->errorString());
            co_return std::unexpected(error);
        }
        co_await Wake{this};
    }
    m_scheduler->cancel(deadline);
    co_return std::expected<void, LANSyncError>();
}

QCoro::Task<std::expected<void, LANSyncError>> LANSyncConnection::send(QByteArray payload, std::chrono::milliseconds timeout)
{
    auto frame = LANSyncFrameReader::frame(payload);
    payload = QByteArray();
    if (!frame)
        co_return std::unexpected(frame.error());
    if (const auto error = failure())
        co_return std::unexpected(*error);
    if (m_socket->write(*frame) != frame->size())
        co_return std::unexpected(LANSyncError::connectionFailed(m_socket->errorString()));
    frame->fill(0);
    const auto deadline = startDeadline(timeout);
    while (m_socket->bytesToWrite() > 0) {
        if (const auto error = failure()) {
            m_scheduler->cancel(deadline);
            co_return std::unexpected(*error);
        }
        co_await Wake{this};
    }
    m_scheduler->cancel(deadline);
    co_return std::expected<void, LANSyncError>();
}

QCoro::Task<LANSyncFrame> LANSyncConnection::receiveFrame(std::int64_t limit, std::chrono::milliseconds timeout)
{
    LANSyncFrameReader reader(limit);
    const auto deadline = startDeadline(timeout);
    for (;;) {
        // Read only what this frame still needs: the next frame stays in the socket.
        while (!reader.isComplete() && !reader.error() && m_socket->bytesAvailable() > 0) {
            const qint64 wanted = std::min<qint64>({reader.missing(), m_socket->bytesAvailable(), kReadBufferBytes});
            reader.feed(m_socket->read(wanted));
        }
        if (reader.isComplete()) {
            m_scheduler->cancel(deadline);
            co_return LANSyncFrame{reader.takePayload()};
        }
        if (const auto error = reader.error()) {
            m_scheduler->cancel(deadline);
            m_socket->abort();
            co_return LANSyncFrame{std::unexpected(*error)};
        }
        if (const auto error = failure()) {
            m_scheduler->cancel(deadline);
            co_return LANSyncFrame{std::unexpected(*error)};
        }
        co_await Wake{this};
    }
}

QCoro::Task<std::expected<void, LANSyncError>> LANSyncConnection::waitFor(std::function<bool()> condition,
                                                                         std::chrono::milliseconds timeout)
{
    const auto deadline = startDeadline(timeout);
    while (!condition()) {
        if (const auto error = failure()) {
            m_scheduler->cancel(deadline);
            co_return std::unexpected(*error);
        }
        co_await Wake{this};
    }
    m_scheduler->cancel(deadline);
    co_return std::expected<void, LANSyncError>();
}

bool LANSyncConnection::hasActivity() const
{
    return m_socket->bytesAvailable() > 0 || failure().has_value();
}

void LANSyncConnection::cancel()
{
    if (failure())
        return;
    m_cancelled = true;
    m_socket->abort();
    wake();
}

void LANSyncConnection::close()
{
    m_activityHandler = nullptr;
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        m_socket->disconnectFromHost();
}

QString LANSyncConnection::peerDescription() const
{
    return m_socket->peerAddress().toString() + QLatin1Char(':') + QString::number(m_socket->peerPort());
}

quint16 LANSyncConnection::localPort() const
{
    return m_socket->localPort();
}

} // namespace orlentis
