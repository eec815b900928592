#pragma once

#include "CameraRhombus/RhombusClient.h"
#include "CameraRhombus/RhombusEventParser.h"
#include "CameraSupport/RepeatedWarning.h"
#include "Models/EventStreamUpdate.h"
#include "Models/EventUpdateQueue.h"
#include "NimbraCore/NimbraLogger.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace orlentis {

// The event source of one Rhombus organization, which offers no push channel: polls the policy
// alerts every alert interval (paged, so a busy window loses nothing), the camera states and
// unhealthy-device alerts about once per state interval, the event types of every bound device
// whenever polling (re)starts, and the details of alerts worth them; the parser turns the answers
// into updates. Failures back off 2 s to 60 s; a rejected key ends the stream. Lives on the main
// thread; its requests go one at a time through the organization's shared client.
class RhombusEventStream : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kDefaultAlertInterval{5000};
    static constexpr std::chrono::milliseconds kDefaultStateInterval{60000};
    static constexpr qsizetype kBufferCapacity = EventUpdateQueue::kDefaultCapacity;
    static constexpr std::size_t kMaxDetailKeys = 4096;
    static constexpr int kAlertPageSize = 50;

    struct Options {
        std::function<nimbra::Date()> now = [] { return nimbra::Date::now(); };
        std::function<std::chrono::steady_clock::time_point()> monotonicNow = [] { return std::chrono::steady_clock::now(); };
        // Waits on the monotonic clock; empty: Qt timers, ended early by stop().
        std::function<QCoro::Task<void>(std::chrono::milliseconds)> sleep;
        // Alert pages read in one turn; the rest waits for the next turn.
        int maxAlertPages = 20;
    };

    RhombusEventStream(std::shared_ptr<RhombusClient> client, QString connectionID,
                       std::vector<RhombusEventParser::Binding> bindings,
                       std::chrono::milliseconds alertInterval = kDefaultAlertInterval,
                       std::chrono::milliseconds stateInterval = kDefaultStateInterval, QObject* parent = nullptr);
    RhombusEventStream(std::shared_ptr<RhombusClient> client, QString connectionID,
                       std::vector<RhombusEventParser::Binding> bindings, std::chrono::milliseconds alertInterval,
                       std::chrono::milliseconds stateInterval, Options options, QObject* parent = nullptr);
    ~RhombusEventStream() override;

    // Starts polling for a new consumer; a running poll ends first, without a status.
    void updates();
    // Ends polling and the consumer's stream, without a status.
    void stop();
    bool isStreaming() const { return m_hasStream; }

    // The oldest buffered update, if any. After updates were dropped, one gap status comes first.
    std::optional<EventStreamUpdate> takeUpdate() { return m_queue.takeUpdate(); }
    // The next update, waiting for one; none once the stream ended and nothing is left.
    QCoro::Task<std::optional<EventStreamUpdate>> nextUpdate() { return m_queue.nextUpdate(); }

    const RhombusEventParser& parser() const { return m_parser; }
    static QString intervalText(std::chrono::milliseconds interval);

Q_SIGNALS:
    // An update was buffered, or the stream ended.
    void changed();

private:
    struct Run {
        bool cancelled = false;
    };
    // Why a step did not complete: a cancellation, or an error to handle.
    struct StepFailure {
        std::optional<OrlentisError> error;
        bool isCancelled() const { return !error.has_value(); }
    };
    using Step = std::expected<void, StepFailure>;

    QCoro::Task<void> run(std::shared_ptr<Run> run);
    QCoro::Task<Step> advertise(std::shared_ptr<Run> run);
    QCoro::Task<Step> pollState(std::shared_ptr<Run> run);
    QCoro::Task<Step> pollAlerts(std::shared_ptr<Run> run, nimbra::Date* cursor, nimbra::Date monitoringSince);
    QCoro::Task<std::expected<std::vector<EventStreamUpdate>, StepFailure>> enriched(std::shared_ptr<Run> run,
                                                                                     std::vector<EventStreamUpdate> updates);
    QCoro::Task<bool> sleep(std::chrono::milliseconds duration, std::shared_ptr<Run> run);
    // An optional call's error ends the poll only when it shows the key itself is rejected.
    bool endsThePoll(const RhombusClientError& error) const;
    void emitUpdate(EventStreamUpdate update);
    void emitUpdates(std::vector<EventStreamUpdate> updates);
    void emitStatus(EventStreamStatus::State state, const QString& message);
    void endStream();
    std::vector<QUuid> cameraIDs() const;

    std::shared_ptr<RhombusClient> m_client;
    QString m_connectionID;
    std::vector<RhombusEventParser::Binding> m_bindings;
    std::chrono::milliseconds m_alertInterval;
    std::chrono::milliseconds m_stateInterval;
    Options m_options;
    nimbra::NimbraLogger m_logger{QStringLiteral("RhombusEvents")};
    RepeatedWarning m_detailsWarning;
    RhombusEventParser m_parser;
    std::set<QString> m_detailsFetched;

    std::shared_ptr<Run> m_run;
    bool m_hasStream = false;
    EventUpdateQueue m_queue;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace orlentis
