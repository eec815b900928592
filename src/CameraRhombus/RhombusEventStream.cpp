#include "CameraRhombus/RhombusEventStream.h"

#include "CameraSupport/AppLog.h"
#include "Models/EventStreamSleep.h"

#include <QTimeZone>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace orlentis {

namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kSleepSlice{250};
constexpr double kAlertWindowSeconds = 180;
constexpr double kAlertWindowLimitSeconds = 3600;

QDateTime dateTime(nimbra::Date date)
{
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::floor(date.secondsSince1970() * 1000.0)),
                                          Qt::UTC);
}

std::vector<EventValue> values(const QList<EventValue>& list)
{
    return std::vector<EventValue>(list.begin(), list.end());
}

} // namespace

RhombusEventStream::RhombusEventStream(std::shared_ptr<RhombusClient> client, QString connectionID,
                                       std::vector<RhombusEventParser::Binding> bindings,
                                       std::chrono::milliseconds alertInterval, std::chrono::milliseconds stateInterval,
                                       QObject* parent)
    : RhombusEventStream(std::move(client), std::move(connectionID), std::move(bindings), alertInterval, stateInterval,
                         Options(), parent)
{
}

RhombusEventStream::RhombusEventStream(std::shared_ptr<RhombusClient> client, QString connectionID,
                                       std::vector<RhombusEventParser::Binding> bindings,
                                       std::chrono::milliseconds alertInterval, std::chrono::milliseconds stateInterval,
                                       Options options, QObject* parent)
    : QObject(parent)
    , m_client(std::move(client))
    , m_connectionID(std::move(connectionID))
    , m_bindings(std::move(bindings))
    , m_alertInterval(alertInterval)
    , m_stateInterval(stateInterval)
    , m_options(std::move(options))
    , m_parser(m_connectionID, m_bindings)
    , m_queue(QStringLiteral("The Rhombus event buffer filled. Some updates were dropped."), cameraIDs())
{
    m_queue.finish();
    m_queue.setOnChange([this] { Q_EMIT changed(); });
}

RhombusEventStream::~RhombusEventStream()
{
    *m_alive = false;
    if (m_run)
        m_run->cancelled = true;
    // Waiting readers wake up, see the stream gone and end.
    m_queue.setOnChange(nullptr);
}

std::vector<QUuid> RhombusEventStream::cameraIDs() const
{
    std::vector<QUuid> ids;
    ids.reserve(m_bindings.size());
    for (const auto& binding : m_bindings)
        ids.push_back(binding.cameraID);
    return ids;
}

QString RhombusEventStream::intervalText(std::chrono::milliseconds interval)
{
    const double seconds = std::chrono::duration<double>(interval).count();
    if (seconds < 60)
        return QString::number(std::llround(seconds)) + QStringLiteral(" seconds");
    return QString::number(std::llround(seconds / 60)) + QStringLiteral(" minutes");
}

void RhombusEventStream::updates()
{
    stop();
    m_queue.reset();
    m_hasStream = true;
    if (m_bindings.empty()) {
        emitUpdate(EventStreamStatus{EventStreamStatus::State::stopped,
                                     QStringLiteral("No cameras are assigned to this Rhombus organization."), {}});
        endStream();
        return;
    }
    m_run = std::make_shared<Run>();
    // The run ends through stop(), a new updates() or the destructor; its task frees itself.
    run(m_run);
}

void RhombusEventStream::stop()
{
    if (m_run) {
        m_run->cancelled = true;
        m_run.reset();
    }
    if (m_hasStream)
        endStream();
}

void RhombusEventStream::endStream()
{
    m_hasStream = false;
    m_queue.finish();
}

void RhombusEventStream::emitUpdate(EventStreamUpdate update)
{
    if (!m_hasStream)
        return;
    // A slow reader loses the oldest updates, never memory, and is told once per episode.
    m_queue.push(std::move(update));
}

void RhombusEventStream::emitUpdates(std::vector<EventStreamUpdate> updates)
{
    for (auto& update : updates)
        emitUpdate(std::move(update));
}

void RhombusEventStream::emitStatus(EventStreamStatus::State state, const QString& message)
{
    emitUpdate(EventStreamStatus{state, message, cameraIDs()});
}

bool RhombusEventStream::endsThePoll(const RhombusClientError& error) const
{
    if (error.isCancelled())
        return true;
    // A 403 may name only the one call the key does not cover; a latched key covers nothing.
    return error.error().errorCase() == OrlentisError::Case::authenticationFailed && m_client->hasAuthenticationFailure();
}

namespace {

// A call the client cancelled on its own (the organization's key or region changed) is retried
// like any failure; only the run's own cancellation ends it silently.
OrlentisError failureOf(const RhombusClientError& error)
{
    if (error.isCancelled())
        return OrlentisError::streamingConnectionFailed(
            QStringLiteral("The Rhombus organization's key or region changed while it was being asked."));
    return error.error();
}

} // namespace

QCoro::Task<bool> RhombusEventStream::sleep(std::chrono::milliseconds duration, std::shared_ptr<Run> run)
{
    return EventStreamSleep::sleep(duration, kSleepSlice, m_alive, std::shared_ptr<const bool>(run, &run->cancelled),
                                   m_options.sleep);
}

QCoro::Task<RhombusEventStream::Step> RhombusEventStream::advertise(std::shared_ptr<Run> run)
{
    auto alive = m_alive;
    auto client = m_client;
    const QStringList devices = m_parser.deviceUUIDs();
    for (const QString& device : devices) {
        auto answer = co_await client->deviceEventTypes(device);
        if (!*alive || run->cancelled)
            co_return std::unexpected(StepFailure{});
        if (!answer) {
            if (endsThePoll(answer.error()))
                co_return std::unexpected(StepFailure{failureOf(answer.error())});
            m_logger.warning(QStringLiteral("Rhombus event types unavailable device=") + device + QStringLiteral(": ")
                             + AppLog::describe(answer.error().error()));
            continue;
        }
        emitUpdates(m_parser.advertisedUpdates(device, *answer));
    }
    co_return Step{};
}

QCoro::Task<RhombusEventStream::Step> RhombusEventStream::pollState(std::shared_ptr<Run> run)
{
    auto alive = m_alive;
    auto client = m_client;
    auto states = co_await client->cameraStateValues();
    if (!*alive || run->cancelled)
        co_return std::unexpected(StepFailure{});
    if (!states)
        co_return std::unexpected(StepFailure{failureOf(states.error())});
    emitUpdates(m_parser.deviceUpdates(values(*states), m_options.now()));

    auto health = co_await client->unhealthyDeviceAlerts();
    if (!*alive || run->cancelled)
        co_return std::unexpected(StepFailure{});
    if (!health) {
        if (endsThePoll(health.error()))
            co_return std::unexpected(StepFailure{failureOf(health.error())});
        m_logger.warning(QStringLiteral("Rhombus health alerts unavailable organization=") + m_connectionID
                         + QStringLiteral(": ") + AppLog::describe(health.error().error()));
        co_return Step{};
    }
    emitUpdates(m_parser.healthUpdates(values(*health), m_options.now()));
    co_return Step{};
}

QCoro::Task<RhombusEventStream::Step> RhombusEventStream::pollAlerts(std::shared_ptr<Run> run, nimbra::Date* cursor,
                                                                      nimbra::Date monitoringSince)
{
    auto alive = m_alive;
    auto client = m_client;
    const QStringList devices = m_parser.deviceUUIDs();
    const QDateTime after = dateTime(*cursor);
    std::vector<EventValue> alerts;
    std::optional<RhombusClient::PolicyAlertPage> page;
    bool complete = false;
    int pages = 0;
    // A window can hold more alerts than one answer: later pages continue after the last alert
    // of the previous one, so no alert (nor the end of an open one) is missed in a busy window.
    while (pages < m_options.maxAlertPages) {
        auto answer = co_await client->policyAlerts(after, devices, kAlertPageSize, page);
        if (!*alive || run->cancelled)
            co_return std::unexpected(StepFailure{});
        if (!answer)
            co_return std::unexpected(StepFailure{failureOf(answer.error())});
        ++pages;
        alerts.insert(alerts.end(), answer->begin(), answer->end());
        if (answer->size() < kAlertPageSize) {
            complete = true;
            break;
        }
        const EventValue& last = answer->back();
        const auto timestamp = last[QStringLiteral("timestampMs")];
        const auto uuid = last[QStringLiteral("uuid")];
        if (!timestamp || !timestamp->numberValue() || !uuid || !uuid->string()) {
            complete = true;
            break;
        }
        page = RhombusClient::PolicyAlertPage{*timestamp->numberValue(), *uuid->string()};
    }
    if (!complete)
        m_logger.warning(QStringLiteral("Rhombus alerts read up to the page limit organization=") + m_connectionID
                         + QStringLiteral(" pages=") + QString::number(pages));

    // The parser records the alerts as reported; should their updates never be delivered (details
    // ended the poll or it was cancelled), it must not have, or the next poll would stay silent.
    const RhombusEventParser parserBefore = m_parser;
    const std::set<QString> detailsBefore = m_detailsFetched;
    auto updates = m_parser.alertUpdates(alerts, m_options.now(), monitoringSince);
    auto delivered = co_await enriched(run, std::move(updates));
    if (!*alive)
        co_return std::unexpected(StepFailure{});
    if (!delivered || run->cancelled) {
        m_parser = parserBefore;
        m_detailsFetched = detailsBefore;
        if (!delivered)
            co_return std::unexpected(delivered.error());
        co_return std::unexpected(StepFailure{});
    }
    emitUpdates(std::move(*delivered));

    const nimbra::Date now = m_options.now();
    nimbra::Date candidate = now.addingSeconds(-kAlertWindowSeconds);
    if (const auto earliest = m_parser.earliestOpenAlertDate())
        candidate = std::min(candidate, earliest->addingSeconds(-std::chrono::duration<double>(m_alertInterval).count()));
    candidate = std::max(candidate, now.addingSeconds(-kAlertWindowLimitSeconds));
    candidate = std::min(candidate, now);
    *cursor = std::max(*cursor, candidate);
    co_return Step{};
}

QCoro::Task<std::expected<std::vector<EventStreamUpdate>, RhombusEventStream::StepFailure>>
RhombusEventStream::enriched(std::shared_ptr<Run> run, std::vector<EventStreamUpdate> updates)
{
    auto alive = m_alive;
    auto client = m_client;
    std::map<QString, EventValue::Object> details;
    for (EventStreamUpdate& update : updates) {
        auto* event = std::get_if<CameraEvent>(&update);
        if (!event || !event->occurrenceID || event->isReplay)
            continue;
        const auto triggerArray = event->payload[QStringLiteral("triggers")];
        if (!triggerArray || !triggerArray->array())
            continue;
        QStringList triggers;
        for (const EventValue& item : *triggerArray->array())
            if (item.string())
                triggers.append(*item.string());
        if (!RhombusEventParser::wantsDetails(triggers))
            continue;
        const QString alertUUID = *event->occurrenceID;
        // GCC 12 miscompiles conditional expressions in coroutines: plain statements here.
        QString key = alertUUID + QStringLiteral(":open");
        if (event->phase == CameraEventPhase::ended)
            key = alertUUID + QStringLiteral(":ended");
        if (!details.contains(alertUUID) && !m_detailsFetched.contains(key)) {
            m_detailsFetched.insert(key);
            if (m_detailsFetched.size() > kMaxDetailKeys)
                m_detailsFetched.clear();
            auto answer = co_await client->policyAlertDetails(alertUUID);
            if (!*alive || run->cancelled)
                co_return std::unexpected(StepFailure{});
            if (answer) {
                details[alertUUID] = RhombusEventParser::detailFields(answer->policyAlert);
            } else if (endsThePoll(answer.error())) {
                co_return std::unexpected(StepFailure{failureOf(answer.error())});
            } else if (const auto suppressed = m_detailsWarning.admit()) {
                // One line per interval: a poll turn can hold a thousand alerts whose details fail alike.
                m_logger.warning(QStringLiteral("Rhombus alert details unavailable alert=") + alertUUID
                                 + QStringLiteral(": ") + AppLog::describe(answer.error().error()) + *suppressed);
            }
        }
        const auto found = details.find(alertUUID);
        if (found == details.end())
            continue;
        EventValue::Object payload;
        if (const auto* object = event->payload.object())
            payload = *object;
        for (const auto& [name, value] : found->second)
            payload[name] = value;
        event->payload = EventValue(std::move(payload));
    }
    co_return updates;
}

QCoro::Task<void> RhombusEventStream::run(std::shared_ptr<Run> run)
{
    auto alive = m_alive;
    emitStatus(EventStreamStatus::State::connecting, QStringLiteral("Connecting to Rhombus."));
    const nimbra::Date monitoringStart = m_options.now();
    nimbra::Date cursor = monitoringStart.addingSeconds(-kAlertWindowSeconds);
    int failures = 0;

    while (!run->cancelled) {
        Step step = co_await advertise(run);
        if (!*alive)
            co_return;
        if (step) {
            step = co_await pollState(run);
            if (!*alive)
                co_return;
        }
        if (step) {
            emitStatus(EventStreamStatus::State::connected,
                       QStringLiteral("Receiving Rhombus alerts every ") + intervalText(m_alertInterval) + u'.');
            auto stateDeadline = m_options.monotonicNow() + m_stateInterval;
            for (;;) {
                step = co_await pollAlerts(run, &cursor, monitoringStart);
                if (!*alive)
                    co_return;
                if (!step)
                    break;
                // Only a delivered alert poll shows the source works again.
                failures = 0;
                const bool slept = co_await sleep(m_alertInterval, run);
                if (!*alive || !slept || run->cancelled)
                    co_return;
                if (m_options.monotonicNow() >= stateDeadline) {
                    step = co_await pollState(run);
                    if (!*alive)
                        co_return;
                    if (!step)
                        break;
                    stateDeadline = m_options.monotonicNow() + m_stateInterval;
                }
            }
        }
        if (run->cancelled || step.error().isCancelled())
            co_return;
        const OrlentisError error = *step.error().error;
        if (error.errorCase() == OrlentisError::Case::authenticationFailed) {
            emitStatus(EventStreamStatus::State::failed, error.errorDescription());
            m_logger.error(QStringLiteral("Rhombus event monitoring stopped organization=") + m_connectionID
                           + QStringLiteral(": ") + AppLog::describe(error));
            if (m_run == run)
                m_run.reset();
            endStream();
            co_return;
        }
        m_parser.resetAfterGap();
        ++failures;
        const int delay = std::min(1 << std::min(failures, 6), 60);
        emitStatus(EventStreamStatus::State::gap, QStringLiteral("Rhombus could not be asked for alerts. Retrying in ")
                                                      + QString::number(delay) + QStringLiteral(" seconds. ")
                                                      + error.errorDescription());
        m_logger.warning(QStringLiteral("Rhombus event poll failed organization=") + m_connectionID
                         + QStringLiteral(" attempt=") + QString::number(failures) + QStringLiteral(": ")
                         + AppLog::describe(error));
        const bool slept = co_await sleep(std::chrono::seconds(delay), run);
        if (!*alive || !slept || run->cancelled)
            co_return;
    }
}

} // namespace orlentis
