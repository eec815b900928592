#include "CameraProtect/UniFiProtectEventHub.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QPointer>
#include <QTimer>

#include <set>

namespace orlentis {

QString UniFiProtectEventHub::connectingText()
{
    return QStringLiteral("Connecting to Protect events.");
}

QString UniFiProtectEventHub::reconnectingText()
{
    return QStringLiteral("Reconnecting to Protect events. Missed events cannot be recovered.");
}

QString UniFiProtectEventHub::connectedText()
{
    return QStringLiteral("Receiving Protect events and device changes.");
}

QString UniFiProtectEventHub::stoppedText(const QString& description)
{
    return QStringLiteral("The Protect event connection stopped. Camera state is stale. ") + description;
}

QString UniFiProtectEventHub::unreadableText(const QString& description)
{
    return QStringLiteral("A Protect event could not be read. ") + description;
}

std::chrono::seconds UniFiProtectEventHub::backoff(int failures)
{
    return std::chrono::seconds(std::min(1 << std::clamp(failures, 0, 6), 60));
}

UniFiProtectEventHub::UniFiProtectEventHub(QString connectionID, Connect connect, Options options, QObject* parent)
    : QObject(parent), m_connectionID(connectionID), m_connect(std::move(connect)), m_options(std::move(options)),
      m_parser(std::move(connectionID), {})
{
}

UniFiProtectEventHub::~UniFiProtectEventHub()
{
    *m_alive = false;
    ++m_generation;
    teardown();
    // Subscriptions outliving the hub end without reaching back into it.
    for (auto& [id, subscriber] : m_subscribers)
        subscriber.stream->finish();
}

std::unique_ptr<UniFiProtectEventSubscription> UniFiProtectEventHub::subscribe(Bindings bindings)
{
    const QUuid id = QUuid::createUuid();
    std::set<QUuid> unique;
    for (const auto& [device, cameras] : bindings)
        unique.insert(cameras.begin(), cameras.end());
    std::vector<QUuid> cameraIDs(unique.begin(), unique.end());
    QPointer<UniFiProtectEventHub> hub(this);
    auto alive = m_alive;
    auto stream = std::make_unique<UniFiProtectEventSubscription>(cameraIDs, [hub, alive, id] {
        if (*alive && hub)
            hub->removeSubscriber(id);
    });
    m_subscribers[id] = Subscriber{std::move(bindings), stream.get(), cameraIDs};
    updateBindings();
    stream->push({EventStreamStatus{m_status.state, m_status.message, cameraIDs}});
    if (!m_running)
        startWorker();
    return stream;
}

void UniFiProtectEventHub::removeSubscriber(const QUuid& id)
{
    m_subscribers.erase(id);
    updateBindings();
    if (!m_subscribers.empty())
        return;
    ++m_generation;
    m_running = false;
    // The next subscriber starts from "connecting", not from what the last connection said.
    m_status = EventStreamStatus{EventStreamStatus::State::connecting, connectingText(), {}};
    // Subscriptions may end inside a delivery; close the sockets from the event loop.
    QTimer::singleShot(0, this, [this, generation = m_generation] {
        if (m_generation == generation && m_subscribers.empty())
            teardown();
    });
}

void UniFiProtectEventHub::restart()
{
    ++m_generation;
    m_running = false;
    teardown();
    if (!m_subscribers.empty())
        startWorker();
}

void UniFiProtectEventHub::retryNow()
{
    if (m_backoffTimer)
        m_backoffTimer->start(0);
}

void UniFiProtectEventHub::updateBindings()
{
    std::map<QString, std::set<QUuid>> merged;
    for (const auto& [id, subscriber] : m_subscribers) {
        for (const auto& [device, cameras] : subscriber.bindings)
            merged[device].insert(cameras.begin(), cameras.end());
    }
    Bindings bindings;
    for (const auto& [device, cameras] : merged)
        bindings[device] = std::vector<QUuid>(cameras.begin(), cameras.end());
    m_parser.setCameraBindings(std::move(bindings));
}

void UniFiProtectEventHub::startWorker()
{
    m_running = true;
    run(m_generation);
}

void UniFiProtectEventHub::setStatus(EventStreamStatus::State state, const QString& message)
{
    m_status = EventStreamStatus{state, message, {}};
    deliver({m_status});
}

void UniFiProtectEventHub::deliver(const std::vector<EventStreamUpdate>& updates)
{
    // Subscribers may end while they are handed updates: visit a snapshot of their identifiers.
    std::vector<QUuid> ids;
    for (const auto& [id, subscriber] : m_subscribers)
        ids.push_back(id);
    for (const QUuid& id : ids) {
        const auto it = m_subscribers.find(id);
        if (it == m_subscribers.end())
            continue;
        const Subscriber& subscriber = it->second;
        const auto wants = [&subscriber](const QUuid& cameraID) {
            return std::ranges::find(subscriber.cameraIDs, cameraID) != subscriber.cameraIDs.end();
        };
        std::vector<EventStreamUpdate> batch;
        for (const EventStreamUpdate& update : updates) {
            if (const auto* descriptor = std::get_if<EventStreamDescriptorUpdate>(&update)) {
                if (wants(descriptor->cameraID))
                    batch.push_back(update);
            } else if (const auto* event = std::get_if<CameraEvent>(&update)) {
                if (wants(event->cameraID))
                    batch.push_back(update);
            } else if (const auto* status = std::get_if<EventStreamStatus>(&update)) {
                batch.push_back(EventStreamStatus{status->state, status->message, subscriber.cameraIDs});
            }
        }
        subscriber.stream->push(std::move(batch));
    }
}

QCoro::Task<bool> UniFiProtectEventHub::sleep(std::chrono::milliseconds duration, qint64 generation)
{
    auto alive = m_alive;
    // Fires at the end of the wait, or at once when retryNow() cuts it short. Its awaiter lets go
    // at the first timeout, so a second start resumes nothing.
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    m_backoffTimer = &wake;
    if (m_options.sleep) {
        // The given wait ends it; until then it only has to be running.
        wake.start(std::chrono::hours(24));
        [](std::function<QCoro::Task<void>(std::chrono::milliseconds)> sleep, std::chrono::milliseconds duration,
           QPointer<QTimer> wake) -> QCoro::Task<> {
            co_await sleep(duration);
            if (wake)
                wake->start(0);
        }(m_options.sleep, duration, QPointer<QTimer>(&wake));
    } else {
        wake.start(duration);
    }
    co_await wake;
    co_return *alive && isCurrent(generation);
}

void UniFiProtectEventHub::teardown()
{
    if (auto connection = std::move(m_connection)) {
        m_connection.reset();
        connection->disconnect(this);
        connection->close();
    }
    m_parser.resetAfterGap();
}

void UniFiProtectEventHub::receive(UniFiProtectEventParser::Feed feed, const QByteArray& message, qint64 generation)
{
    if (!isCurrent(generation))
        return;
    auto updates = m_parser.parse(message, feed, m_options.now());
    if (!updates) {
        setStatus(EventStreamStatus::State::gap, unreadableText(updates.error()));
        return;
    }
    if (feed == UniFiProtectEventParser::Feed::devices && m_options.cameraStateChanged) {
        QSet<QString> changed;
        for (const EventStreamUpdate& update : *updates) {
            const auto* event = std::get_if<CameraEvent>(&update);
            if (!event || event->phase != CameraEventPhase::updated || event->propertyID != QStringLiteral("state"))
                continue;
            const auto* source = event->source.object();
            const auto device = source ? source->find(QStringLiteral("device")) : EventValue::Object::const_iterator{};
            if (source && device != source->end() && device->second.string())
                changed.insert(*device->second.string());
        }
        for (const QString& deviceID : changed)
            m_options.cameraStateChanged(deviceID);
    }
    deliver(*updates);
}

QCoro::Task<void> UniFiProtectEventHub::run(qint64 generation)
{
    auto alive = m_alive;
    int failures = 0;
    for (;;) {
        if (!isCurrent(generation) || m_subscribers.empty())
            co_return;
        if (failures == 0)
            setStatus(EventStreamStatus::State::connecting, connectingText());
        else
            setStatus(EventStreamStatus::State::reconnecting, reconnectingText());

        ConnectResult opened = co_await m_connect();
        if (!*alive)
            co_return;
        if (!opened) {
            if (!isCurrent(generation))
                co_return;
            teardown();
            setStatus(EventStreamStatus::State::gap, stoppedText(opened.error().sentence()));
            ++failures;
            if (!co_await sleep(backoff(failures), generation))
                co_return;
            continue;
        }
        std::shared_ptr<UniFiProtectEventConnection> connection = std::move(opened->connection);
        if (!isCurrent(generation)) {
            connection->close();
            co_return;
        }
        m_connection = connection;
        m_parser.resetAfterGap();
        deliver(m_parser.seedDevices(connection->baseline(), m_options.now()));
        setStatus(EventStreamStatus::State::connected, connectedText());

        const auto openedAt = m_options.monotonicClock->now();
        connect(connection.get(), &UniFiProtectEventConnection::messageReceived, this,
                [this, generation](UniFiProtectEventParser::Feed feed, const QByteArray& message) {
                    receive(feed, message, generation);
                });
        connection->listen();
        QString error;
        if (!connection->hasEnded())
            error = co_await qCoro(connection.get(), &UniFiProtectEventConnection::ended);
        if (!*alive || !isCurrent(generation))
            co_return;
        teardown();
        if (!error.isEmpty())
            setStatus(EventStreamStatus::State::gap, stoppedText(error));
        if (!isCurrent(generation))
            co_return;
        const bool stable = m_options.monotonicClock->now() - openedAt >= kStableConnection;
        failures = stable ? 1 : failures + 1;
        if (!co_await sleep(backoff(failures), generation))
            co_return;
    }
}

} // namespace orlentis
