#pragma once

#include "CameraPlayback/CameraStreamProbe.h"
#include "CameraPlayback/CameraStreamProbeJob.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace orlentis {

// Probes the editor's candidate streams strictly one at a time, in list order, with a pause
// between two probes, and caches every outcome for its lifetime. Main thread only.
class CameraStreamProbeQueue : public QObject {
    Q_OBJECT

public:
    enum class StateKind { queued, loading, finished };
    struct State {
        StateKind kind = StateKind::queued;
        CameraStreamProbeResult result; // for `finished`
    };

    // Probes one job; CameraStreamProbe::probe unless a test stands in.
    using Prober = std::function<QCoro::Task<CameraStreamProbeResult>(
        CameraStreamProbeJob job, double timeoutSeconds, std::optional<double> maximumDimension,
        std::shared_ptr<CameraStreamProbe::Cancellation> cancellation)>;

    // The camera editor's queue: a 15 s time-out, 0.5 s between probes, pictures of at most 640 px.
    static constexpr double kEditorTimeoutSeconds = 15;
    static constexpr std::chrono::milliseconds kEditorGap{500};
    static constexpr double kEditorMaximumDimension = 640;

    CameraStreamProbeQueue(double timeoutSeconds, std::chrono::milliseconds gap,
                           std::optional<double> maximumDimension, Prober prober = {}, QObject* parent = nullptr);
    ~CameraStreamProbeQueue() override;

    const QHash<QString, State>& states() const { return m_states; }
    std::optional<State> state(const QString& key) const;
    bool isLoading() const { return m_runner != nullptr; }

    void load(std::vector<CameraStreamProbeJob> jobs, std::optional<QString> first = std::nullopt);
    void prioritize(const QString& key);
    void cancel();
    void invalidate();
    void invalidate(const QString& key);

Q_SIGNALS:
    void statesChanged();

private:
    struct Run {
        bool finished = false;
        // Ends the run's current probe when the batch is replaced.
        std::shared_ptr<CameraStreamProbe::Cancellation> cancellation = std::make_shared<CameraStreamProbe::Cancellation>();
    };

    void startRunnerIfNeeded();
    static QCoro::Task<void> run(QPointer<CameraStreamProbeQueue> queue, std::uint64_t generation,
                                 std::shared_ptr<Run> self, std::shared_ptr<Run> predecessor);

    QHash<QString, State> m_states;
    const double m_timeout;
    const std::chrono::milliseconds m_gap;
    const std::optional<double> m_maximumDimension;
    const Prober m_prober;
    std::deque<CameraStreamProbeJob> m_pending;
    QHash<QString, CameraStreamProbeResult> m_cache;
    std::shared_ptr<Run> m_runner;
    std::shared_ptr<Run> m_draining;
    std::optional<QString> m_runningKey;
    std::uint64_t m_generation = 0;
};

} // namespace orlentis
