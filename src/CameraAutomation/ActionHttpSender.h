#pragma once

#include "CameraAutomation/ActionHttpRequest.h"
#include "CameraAutomation/ActionSchedule.h"
#include "CameraAutomation/CameraActionFailure.h"
#include "CameraAutomation/CameraActionResult.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>

namespace orlentis {

// Sends a url action's request: at most retryCount + 1 attempts, waiting 1, 2 and 4 s (monotonic)
// after a 429, a 5xx or a transport failure; redirects and authentication requests are not
// followed or answered, so they end the run with their status; at most 64 KiB of an answer is
// read. Main thread only.
class ActionHttpSender : public QObject {
    Q_OBJECT

public:
    using Failure = CameraActionFailure;
    using Outcome = std::expected<CameraActionResult, Failure>;
    using Schedule = ActionSchedule::Function;

    static constexpr qint64 kResponseReadLimit = 65'536;

    explicit ActionHttpSender(Schedule schedule = {}, QObject* parent = nullptr);
    ~ActionHttpSender() override;

    // `done` runs once, on this thread, unless the sender is destroyed first. Returns the run's
    // number for cancel().
    quint64 send(ActionHttpRequest request, int retryCount, std::function<void(Outcome)> done);
    // Ends one run at once with a cancellation: a running request is aborted, a wait dropped.
    // A finished or unknown run is ignored.
    void cancel(quint64 run);
    // Ends every run at once with the cancelled transport error; later sends use a fresh session.
    void cancelAll();

    static QString failureMessage(const Failure& failure);

private:
    struct Run;
    void attempt(const std::shared_ptr<Run>& run);
    void finish(const std::shared_ptr<Run>& run, Outcome outcome);
    void retryOr(const std::shared_ptr<Run>& run, Outcome finalOutcome);

    Schedule m_schedule;
    std::unique_ptr<QNetworkAccessManager> m_network;
    QList<std::shared_ptr<Run>> m_runs;
    quint64 m_nextRun = 0;
};

} // namespace orlentis
