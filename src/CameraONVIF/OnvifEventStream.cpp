#include "CameraONVIF/OnvifEventStream.h"

#include "CameraONVIF/OnvifClient.h"
#include "CameraONVIF/OnvifEventXMLReader.h"
#include "CameraONVIF/OnvifNamespace.h"
#include "CameraSupport/AppLog.h"
#include "Models/EventStreamSleep.h"

#include <QCoro/QCoroSignal>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace orlentis {

namespace {

using namespace std::chrono_literals;

const QString kEventsWSDL = QString::fromLatin1(OnvifNamespace::kEvents);
const QString kBaseNotificationWSDL = QString::fromLatin1(OnvifNamespace::kBaseNotificationWSDL);

constexpr unsigned kMaxRetryDelaySeconds = 30;
constexpr double kRenewWithinSeconds = 25;
constexpr std::chrono::milliseconds kMinimumRound = 100ms;
// Waits are cut into slices so that stop() ends them promptly.
constexpr std::chrono::milliseconds kSleepSlice = 100ms;

const QString kNoDescriptions =
    QStringLiteral("The camera did not provide event descriptions. Received types can still be learned.");
const QString kInterrupted =
    QStringLiteral("The ONVIF event connection was interrupted. Events during this gap cannot be recovered.");
const QString kQueueFull = QStringLiteral("The ONVIF event queue was full. Some updates were dropped.");

// Whole seconds, truncated toward zero.
qint64 wholeSeconds(double seconds)
{
    return static_cast<qint64>(std::trunc(seconds));
}

} // namespace

OnvifEventStream::OnvifEventStream(QUrl endpoint, QString username, QString password, QString connectionID,
                                   std::vector<OnvifEventCameraBinding> cameras, QObject* parent)
    : OnvifEventStream(std::make_shared<OnvifClient>(std::move(endpoint), std::move(username), std::move(password)),
                       std::move(connectionID), std::move(cameras), Options{}, parent)
{
}

OnvifEventStream::OnvifEventStream(std::shared_ptr<OnvifEventTransport> transport, QString connectionID,
                                   std::vector<OnvifEventCameraBinding> cameras, Options options, QObject* parent)
    : QObject(parent)
    , m_transport(std::move(transport))
    , m_connectionID(std::move(connectionID))
    , m_bindings(std::move(cameras))
    , m_options(std::move(options))
    , m_queue(kQueueFull, allCameraIDs())
{
    m_queue.finish();
    m_queue.setOnChange([this] { Q_EMIT changed(); });
}

OnvifEventStream::~OnvifEventStream()
{
    *m_alive = false;
    m_queue.setOnChange(nullptr);
    // Waiting readers wake up, see the stream gone and end.
    notifyChanged();
    if (m_run)
        m_run->cancelled = true;
    // Also the Unsubscribe of a stop still under way: the requests, and the transport with its
    // network objects when the stream made it, end with the stream. The run holds no reference
    // that would keep them for an event loop that may never run again (the application quits).
    m_transport->cancelEventRequests();
}

void OnvifEventStream::notifyChanged()
{
    auto waiters = std::move(m_waiters);
    m_waiters.clear();
    for (std::coroutine_handle<> waiter : waiters)
        QTimer::singleShot(0, [waiter] { waiter.resume(); });
    if (*m_alive)
        Q_EMIT changed();
}

void OnvifEventStream::updates()
{
    if (m_hasStream)
        return;
    m_hasStream = true;
    m_queue.reset();
    m_generation = QUuid::createUuid();
    m_run = std::make_shared<Run>(Run{m_generation});
    // The run ends only through stop() or the destructor; its task frees itself when it ends.
    run(m_run);
}

QCoro::Task<void> OnvifEventStream::stop()
{
    if (!m_run)
        co_return;
    auto state = std::move(m_run);
    m_run.reset();
    state->cancelled = true;
    m_transport->cancelEventRequests();
    auto alive = m_alive;
    while (!state->finished) {
        co_await NextChange{this};
        if (!*alive)
            co_return;
    }
    m_hasStream = false;
    m_queue.finish();
    notifyChanged();
}

std::vector<QUuid> OnvifEventStream::allCameraIDs() const
{
    std::vector<QUuid> ids;
    ids.reserve(m_bindings.size());
    for (const OnvifEventCameraBinding& binding : m_bindings)
        ids.push_back(binding.cameraID);
    return ids;
}

void OnvifEventStream::emitUpdate(EventStreamUpdate update)
{
    if (!m_hasStream)
        return;
    // The newest updates matter most: a slow reader loses the oldest ones, never memory, and is
    // told once per episode. Lost property changes make the remembered states unreliable.
    if (m_queue.push(std::move(update)))
        m_propertyStates.clear();
}

void OnvifEventStream::emitStatus(EventStreamStatus::State state, const QString& message)
{
    emitUpdate(EventStreamStatus{state, message, allCameraIDs()});
}

QCoro::Task<bool> OnvifEventStream::sleep(std::chrono::milliseconds duration, std::shared_ptr<Run> state)
{
    return EventStreamSleep::sleep(duration, kSleepSlice, m_alive, std::shared_ptr<const bool>(state, &state->cancelled),
                                   m_options.sleep);
}

QCoro::Task<void> OnvifEventStream::unsubscribe(OnvifPullPointSubscription subscription)
{
    // Sent after the run was cancelled too: only requests under way at stop() are ended.
    co_await m_transport->eventRequest(subscription.endpoint,
                                       kBaseNotificationWSDL + QStringLiteral("/SubscriptionManager/UnsubscribeRequest"),
                                       QStringLiteral("<wsnt:Unsubscribe/>"), subscription.referenceParameters, 5);
}

QCoro::Task<void> OnvifEventStream::run(std::shared_ptr<Run> state)
{
    // The transport is reached through the stream, after each wait only while the stream lives.
    auto alive = m_alive;
    unsigned retryDelay = 1;
    for (;;) {
        if (state->cancelled)
            break;
        std::optional<OnvifPullPointSubscription> subscription;
        std::optional<OnvifEventFailure> failure;
        emitStatus(EventStreamStatus::State::connecting);
        QStringList cameras;
        for (const OnvifEventCameraBinding& binding : m_bindings)
            cameras.append(binding.cameraID.toString(QUuid::WithoutBraces).toUpper());
        m_logger.info(QStringLiteral("ONVIF event stream connecting connection=") + m_connectionID
                      + QStringLiteral(" cameras=") + cameras.join(u','));

        // One connection attempt; a failure anywhere ends it as an interruption.
        do {
            auto service = co_await m_transport->eventService();
            if (!*alive)
                co_return;
            if (!service) {
                failure = service.error();
                break;
            }
            if (state->cancelled) {
                failure = OrlentisError::failed(QStringLiteral("The ONVIF event stream was stopped."));
                break;
            }
            m_logger.debug(QStringLiteral("ONVIF event service resolved url=") + AppLog::redactedURL(service->url)
                           + QStringLiteral(" profiles=") + QString::number(service->profiles.size()));

            auto properties = co_await m_transport->eventRequest(
                service->url, kEventsWSDL + QStringLiteral("/EventPortType/GetEventPropertiesRequest"),
                QStringLiteral("<tev:GetEventProperties/>"), {}, 30);
            if (!*alive)
                co_return;
            std::expected<std::vector<EventTypeDescriptor>, OnvifEventFailure> types =
                std::unexpected(OnvifEventFailure(OnvifEventError::invalidXML));
            if (!properties) {
                types = std::unexpected(properties.error());
            } else if (auto read = advertisedEventTypes(properties->body)) {
                types = std::move(*read);
            } else {
                types = std::unexpected(OnvifEventFailure(read.error()));
            }
            if (types) {
                std::map<QString, EventTypeDescriptor> advertised;
                for (const EventTypeDescriptor& descriptor : *types)
                    advertised.try_emplace(descriptor.id, descriptor);
                m_advertisedTypes = std::move(advertised);
                m_logger.info(QStringLiteral("ONVIF GetEventProperties advertised ") + QString::number(types->size())
                              + QStringLiteral(" topic(s) url=") + AppLog::redactedURL(service->url));
                for (const EventTypeDescriptor& descriptor : *types) {
                    for (const OnvifEventCameraBinding& binding : m_bindings)
                        emitUpdate(EventStreamDescriptorUpdate{binding.cameraID, descriptor});
                }
            } else {
                if (state->cancelled) {
                    failure = types.error();
                    break;
                }
                m_logger.warning(QStringLiteral("ONVIF GetEventProperties failed url=") + AppLog::redactedURL(service->url)
                                 + QStringLiteral(" error=") + describe(types.error()));
                emitStatus(EventStreamStatus::State::gap, kNoDescriptions);
            }

            auto created = co_await m_transport->eventRequest(
                service->url, kEventsWSDL + QStringLiteral("/EventPortType/CreatePullPointSubscriptionRequest"),
                QStringLiteral("<tev:CreatePullPointSubscription><tev:InitialTerminationTime>PT60S"
                               "</tev:InitialTerminationTime></tev:CreatePullPointSubscription>"),
                {}, 30);
            if (!*alive)
                co_return;
            if (!created) {
                failure = created.error();
                break;
            }
            auto made = OnvifPullPointSubscription::fromResponse(created->body, m_options.now());
            if (!made) {
                failure = made.error();
                break;
            }
            subscription = std::move(*made);
            m_propertyStates.clear();
            m_logger.info(QStringLiteral("ONVIF pull point subscription created endpoint=")
                          + AppLog::redactedURL(subscription->endpoint) + QStringLiteral(" expiresInS=")
                          + QString::number(wholeSeconds(subscription->expiresAt.secondsSince(m_options.now()))));
            emitStatus(EventStreamStatus::State::connected);

            while (!state->cancelled) {
                if (subscription->expiresAt.secondsSince(m_options.now()) <= kRenewWithinSeconds) {
                    auto renewed = co_await m_transport->eventRequest(
                        subscription->endpoint, kBaseNotificationWSDL + QStringLiteral("/SubscriptionManager/RenewRequest"),
                        QStringLiteral("<wsnt:Renew><wsnt:TerminationTime>PT60S</wsnt:TerminationTime></wsnt:Renew>"),
                        subscription->referenceParameters, 30);
                    if (!*alive)
                        co_return;
                    if (!renewed) {
                        failure = renewed.error();
                        break;
                    }
                    const auto root = OnvifEventXMLReader::parse(renewed->body);
                    if (!root) {
                        failure = root.error();
                        break;
                    }
                    subscription->expiresAt = subscriptionExpiry(*root, m_options.now());
                    m_logger.debug(QStringLiteral("ONVIF pull point subscription renewed expiresInS=")
                                   + QString::number(wholeSeconds(subscription->expiresAt.secondsSince(m_options.now()))));
                }
                qint64 timeout = wholeSeconds(subscription->expiresAt.secondsSince(m_options.now()) - 5);
                timeout = timeout < 2 ? 1 : std::min<qint64>(timeout, 20);
                QElapsedTimer started;
                started.start();
                auto answer = co_await m_transport->eventRequest(
                    subscription->endpoint, kEventsWSDL + QStringLiteral("/PullPointSubscription/PullMessagesRequest"),
                    QStringLiteral("<tev:PullMessages><tev:Timeout>PT%1S</tev:Timeout><tev:MessageLimit>%2"
                                   "</tev:MessageLimit></tev:PullMessages>")
                        .arg(timeout)
                        .arg(kPullMessageLimit),
                    subscription->referenceParameters, double(timeout + 15));
                if (!*alive)
                    co_return;
                if (!answer) {
                    failure = answer.error();
                    break;
                }
                auto pulled = pulledNotifications(answer->body);
                if (!pulled) {
                    failure = pulled.error();
                    break;
                }
                // Only a working pull proves the device usable again; resetting on a created
                // subscription alone re-subscribed a device whose pulls always fail every second.
                retryDelay = 1;
                m_logger.debug(QStringLiteral("ONVIF PullMessages returned ") + QString::number(pulled->notifications.size())
                               + QStringLiteral(" notification(s) malformed=") + QString::number(pulled->malformed)
                               + QStringLiteral(" elapsedMs=") + QString::number(started.elapsed()));
                if (pulled->beyondLimit > 0) {
                    if (const auto suppressed = m_beyondLimitWarning.admit()) {
                        m_logger.warning(QStringLiteral("ONVIF PullMessages answer held more messages than asked for connection=")
                                         + m_connectionID + QStringLiteral(" read=") + QString::number(kPullMessageLimit)
                                         + QStringLiteral(" skipped=") + QString::number(pulled->beyondLimit) + *suppressed);
                    }
                }
                if (pulled->malformed > 0) {
                    emitStatus(EventStreamStatus::State::gap,
                               QStringLiteral("Skipped %1 invalid ONVIF event messages.").arg(pulled->malformed));
                }
                for (const OnvifEventNotification& notification : pulled->notifications)
                    publish(notification, service->profiles);
                if (started.elapsed() < kMinimumRound.count()) {
                    const bool slept = co_await sleep(kMinimumRound, state);
                    if (!*alive)
                        co_return;
                    if (!slept)
                        break;
                }
            }
        } while (false);

        if (failure && !state->cancelled) {
            m_logger.warning(QStringLiteral("ONVIF event stream interrupted connection=") + m_connectionID
                             + QStringLiteral(" retryInS=") + QString::number(retryDelay) + QStringLiteral(" error=")
                             + describe(*failure));
            emitStatus(EventStreamStatus::State::gap, kInterrupted);
        }
        if (subscription) {
            co_await unsubscribe(*subscription);
            if (!*alive)
                co_return;
        }
        if (state->cancelled)
            break;
        m_transport->resetVerification();
        const bool slept = co_await sleep(std::chrono::seconds(retryDelay), state);
        if (!*alive)
            co_return;
        retryDelay = std::min(retryDelay * 2, kMaxRetryDelaySeconds);
        if (!slept)
            break;
    }
    m_logger.info(QStringLiteral("ONVIF event stream stopped connection=") + m_connectionID);
    emitStatus(EventStreamStatus::State::stopped);
    state->finished = true;
    notifyChanged();
}

} // namespace orlentis
