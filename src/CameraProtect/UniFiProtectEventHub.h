#pragma once

#include "CameraProtect/UniFiProtectError.h"
#include "CameraProtect/UniFiProtectEventConnection.h"
#include "CameraProtect/UniFiProtectEventParser.h"
#include "CameraProtect/UniFiProtectEventSubscription.h"
#include "Models/EventStreamStatus.h"
#include "NimbraCore/Clock.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUuid>

#include <chrono>
#include <expected>
#include <functional>
#include <map>
#include <memory>

namespace orlentis {

// Turns one console's event connection into update streams for any number of subscribers: one
// connection, one parser and one connection loop per console. Opens when the first subscriber
// arrives, reconnects after failures with waits of 2, 4 … 60 s, tells subscribers the state of
// the connection in finished sentences, routes each update to the subscribers whose cameras it
// concerns, and closes everything when the last one leaves. The wait only starts over at 2 s
// after a connection stayed up for a minute, so a console that accepts and drops at once is not
// redialled every 2 s. Main thread; a generation counter stops outdated loops and readers.
class UniFiProtectEventHub : public QObject {
    Q_OBJECT

public:
    // A wrapper: GCC 12's std::expected of a shared_ptr cannot be awaited.
    struct Opened {
        std::shared_ptr<UniFiProtectEventConnection> connection;
    };
    using ConnectResult = std::expected<Opened, UniFiProtectError>;
    using Connect = std::function<QCoro::Task<ConnectResult>()>;
    using Bindings = UniFiProtectEventParser::Bindings;

    static constexpr std::chrono::seconds kStableConnection{60};

    struct Options {
        std::function<nimbra::Date()> now = [] { return nimbra::Date::now(); };
        std::shared_ptr<nimbra::MonotonicClock> monotonicClock = nimbra::MonotonicClock::system();
        // Waits on the monotonic clock; empty: a Qt timer.
        std::function<QCoro::Task<void>(std::chrono::milliseconds)> sleep;
        // Told the console's id of a camera whose state the devices feed reports changed.
        std::function<void(const QString& deviceID)> cameraStateChanged;
    };

    static QString connectingText();
    static QString reconnectingText();
    static QString connectedText();
    static QString stoppedText(const QString& description);
    static QString unreadableText(const QString& description);
    static std::chrono::seconds backoff(int failures);

    UniFiProtectEventHub(QString connectionID, Connect connect, Options options, QObject* parent = nullptr);
    ~UniFiProtectEventHub() override;

    // A new subscriber for the given Protect cameras; destroying the subscription removes it.
    std::unique_ptr<UniFiProtectEventSubscription> subscribe(Bindings bindings);
    // Drops the connection and, with subscribers left, connects again at once.
    void restart();
    // The console answers again: a connection waiting out its backoff after a failure tries now.
    void retryNow();

    const EventStreamStatus& status() const { return m_status; }
    qint64 generation() const { return m_generation; }
    bool isRunning() const { return m_running; }
    qsizetype subscriberCount() const { return qsizetype(m_subscribers.size()); }
    const UniFiProtectEventParser& parser() const { return m_parser; }

private:
    struct Subscriber {
        Bindings bindings;
        UniFiProtectEventSubscription* stream = nullptr;
        std::vector<QUuid> cameraIDs;
    };

    void removeSubscriber(const QUuid& id);
    void updateBindings();
    void startWorker();
    QCoro::Task<void> run(qint64 generation);
    QCoro::Task<bool> sleep(std::chrono::milliseconds duration, qint64 generation);
    void receive(UniFiProtectEventParser::Feed feed, const QByteArray& message, qint64 generation);
    void teardown();
    void setStatus(EventStreamStatus::State state, const QString& message);
    void deliver(const std::vector<EventStreamUpdate>& updates);
    bool isCurrent(qint64 generation) const { return *m_alive && generation == m_generation; }

    QString m_connectionID;
    Connect m_connect;
    Options m_options;
    std::map<QUuid, Subscriber> m_subscribers;
    UniFiProtectEventParser m_parser;
    bool m_running = false;
    std::shared_ptr<UniFiProtectEventConnection> m_connection;
    // The wait after a failure, while it runs.
    QPointer<QTimer> m_backoffTimer;
    qint64 m_generation = 0;
    EventStreamStatus m_status{EventStreamStatus::State::connecting, connectingText(), {}};
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace orlentis
