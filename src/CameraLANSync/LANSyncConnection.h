#pragma once

#include "CameraLANSync/LANSyncError.h"
#include "CameraLANSync/LANSyncScheduler.h"

#include <QObject>
#include <QTcpSocket>

#include <QCoro/QCoroTask>

#include <chrono>
#include <coroutine>
#include <expected>
#include <memory>
#include <optional>
#include <vector>

namespace orlentis {

// Where a receiver listens: a host and port (a DNS-SD service resolves to one).
struct LANSyncEndpoint {
    QString host;
    quint16 port = 0;
    bool operator==(const LANSyncEndpoint&) const = default;
};

// A received frame or why none came. (A Task of std::expected<QByteArray, E> does not compile
// with GCC 12: QCoro's awaiter compares its handle with nullptr, and the lookup recurses through
// std::expected's comparison with QByteArray.)
struct LANSyncFrame {
    std::expected<QByteArray, LANSyncError> payload;
};

// One exchange's TCP connection with length-prefixed frames, on the main thread. Every wait has a
// deadline; when it passes the socket is aborted and the wait ends with `timedOut` (an abort alone
// would look like the peer closing). The socket buffers at most 1 MiB ahead of the reader, and
// frames grow only as their bytes arrive.
class LANSyncConnection final : public QObject {
    Q_OBJECT
public:
    // Takes the socket over (an accepted connection).
    static std::shared_ptr<LANSyncConnection> make(QTcpSocket* socket, std::shared_ptr<LANSyncScheduler> scheduler);
    // Starts connecting to the endpoint (TCP, no delay, 10 s to connect).
    static std::shared_ptr<LANSyncConnection> connectTo(const LANSyncEndpoint& endpoint,
                                                        std::shared_ptr<LANSyncScheduler> scheduler);
    ~LANSyncConnection() override;

    QCoro::Task<std::expected<void, LANSyncError>> waitUntilReady(std::chrono::milliseconds timeout);
    // Writes one frame and waits until the bytes have left; above the largest frame nothing is written.
    QCoro::Task<std::expected<void, LANSyncError>> send(QByteArray payload, std::chrono::milliseconds timeout);
    // One frame of at most `limit` bytes; a larger header aborts the connection unread.
    QCoro::Task<LANSyncFrame> receiveFrame(std::int64_t limit, std::chrono::milliseconds timeout);

    // Waits until `condition` holds (checked after every event and poke()), the connection ends,
    // or the time runs out.
    QCoro::Task<std::expected<void, LANSyncError>> waitFor(std::function<bool()> condition,
                                                           std::chrono::milliseconds timeout);
    // Lets waiters look at their conditions again.
    void poke() { wake(); }

    // True once the peer sent anything unasked, hung up, or the connection ended.
    bool hasActivity() const;
    // Called (on the main thread) on every arrival, hang-up or error from now on.
    void setActivityHandler(std::function<void()> handler) { m_activityHandler = std::move(handler); }

    // Aborts the connection; waits end with `cancelled`.
    void cancel();
    // Lets queued bytes go out, then closes.
    void close();

    // "127.0.0.1:5123", for logs.
    QString peerDescription() const;
    quint16 localPort() const;

    static constexpr qint64 kReadBufferBytes = 1 << 20;

private:
    LANSyncConnection(QTcpSocket* socket, std::shared_ptr<LANSyncScheduler> scheduler);

    struct Wake {
        LANSyncConnection* connection;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) { connection->m_waiters.push_back(handle); }
        void await_resume() const noexcept {}
    };

    void wake();
    std::optional<LANSyncError> failure() const;
    LANSyncScheduler::Token startDeadline(std::chrono::milliseconds timeout);

    QTcpSocket* m_socket;
    std::shared_ptr<LANSyncScheduler> m_scheduler;
    std::vector<std::coroutine_handle<>> m_waiters;
    std::function<void()> m_activityHandler;
    bool m_timedOut = false;
    bool m_cancelled = false;
    bool m_closed = false;
    std::optional<QString> m_socketError;
    std::optional<LANSyncScheduler::Token> m_connectDeadline;
};

} // namespace orlentis
