#pragma once

#include "CameraProtect/UniFiProtectEventParser.h"
#include "Models/EventValue.h"
#include "WebSocketModule/WebSocketChannel.h"

#include <QByteArray>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace orlentis {

// A socket property holding the sentence of a refused certificate, set by the certificate check.
inline constexpr const char* kTrustFailureProperty = "orlentisTrustFailure";

// The pair of integration websockets kept open to one console while its cameras are monitored
// (the events feed and the devices feed), with the camera list fetched when it opened. Opening
// starts both sockets and pings each once; listening reads both and pings them every 30 s. A ping
// unanswered within 10 s fails the connection: a console that vanished would otherwise keep
// "Receiving…" until TCP gives up many minutes later. Every close uses code 1001. Main thread.
class UniFiProtectEventConnection : public QObject {
    Q_OBJECT

public:
    using Feed = UniFiProtectEventParser::Feed;

    struct Options {
        std::chrono::milliseconds keepAliveInterval{30'000};
        std::chrono::milliseconds pongTimeout{10'000};
        std::chrono::milliseconds handshakeTimeout{30'000};
        // The updates socket carries camera updates all the time: this long without a message ends
        // it, as a console that answers pings but sends nothing would otherwise keep it for ever.
        // The integration feeds are quiet while nothing happens and have no such limit.
        std::chrono::milliseconds updatesSilenceTimeout{300'000};
        // Called for every socket before it opens: certificate checks go here.
        std::function<void(WebSocketChannel*)> prepareSocket;
    };

    explicit UniFiProtectEventConnection(Options options, QObject* parent = nullptr);
    ~UniFiProtectEventConnection() override;

    const std::vector<EventValue>& baseline() const { return m_baseline; }
    void setBaseline(std::vector<EventValue> baseline) { m_baseline = std::move(baseline); }

    // Starts the events socket, then the devices socket, and pings both; `opened` tells the end,
    // with the failure's sentence, or an empty text when both answered.
    void open(const QNetworkRequest& events, const QNetworkRequest& devices);
    // Starts the console's private updates socket in place of both feeds (for an account the
    // integration feeds refuse) and pings it; its event packets arrive as events-feed messages and
    // its camera packets as devices-feed messages.
    void openUpdates(const QNetworkRequest& updates);
    bool readsUpdates() const { return m_readsUpdates; }
    // The HTTP status with which the console refused a socket's upgrade, if it did.
    std::optional<int> refusedStatus(Feed feed) const;

    // Reads both sockets and keeps them alive; `messageReceived` for every text or data message,
    // `ended` once when a socket closes or fails or a ping goes unanswered.
    void listen();
    // Closes the events socket, then the devices socket, with 1001 and no reason.
    void close();
    bool hasEnded() const { return m_ended; }

Q_SIGNALS:
    void opened(const QString& error);
    void messageReceived(orlentis::UniFiProtectEventParser::Feed feed, const QByteArray& message);
    // An empty error: the connection was closed on our side.
    void ended(const QString& error);

private:
    enum class Phase { idle, opening, pinging, open, listening, ended };

    WebSocketChannel* makeSocket(Feed feed);
    // Whether open() made its sockets; if not, the opening fails from the event loop.
    bool socketsMade();
    void socketConnected();
    void socketFailed(WebSocketChannel* socket);
    void ping(WebSocketChannel* socket);
    void pongArrived(WebSocketChannel* socket);
    void finish(const QString& error);
    Phase closeSockets();
    QString failureText(WebSocketChannel* socket) const;

    Options m_options;
    QPointer<WebSocketChannel> m_events;
    QPointer<WebSocketChannel> m_devices;
    std::vector<EventValue> m_baseline;
    Phase m_phase = Phase::idle;
    bool m_ended = false;
    bool m_readsUpdates = false;
    int m_connectedCount = 0;
    WebSocketChannel* m_pinging = nullptr;
    QTimer m_pongDeadline;
    QTimer m_keepAlive;
    QTimer m_handshake;
    QTimer m_silence;
    QString m_eventsFailure;
    QString m_devicesFailure;
};

} // namespace orlentis
