#pragma once

#include "Models/OrlentisError.h"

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

// What one probe of a candidate stream found; every outcome, failures included, is one of these.
struct CameraStreamProbeResult {
    std::optional<QUrl> streamURL;
    std::optional<QString> videoFormat;
    std::optional<QString> audioFormat;
    QByteArray snapshot; // JPEG, empty when no picture arrived
    std::optional<QString> error;
};

struct CameraStreamProbeJob {
    QString key;
    // Everything the probe needs to open and read the candidate; supplied by the caller.
    std::function<QCoro::Task<CameraStreamProbeResult>(double timeoutSeconds, std::optional<double> maximumDimension)> probe;
};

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

    CameraStreamProbeQueue(double timeoutSeconds, std::chrono::milliseconds gap,
                           std::optional<double> maximumDimension, QObject* parent = nullptr);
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
    };

    void startRunnerIfNeeded();
    static QCoro::Task<void> run(QPointer<CameraStreamProbeQueue> queue, std::uint64_t generation,
                                 std::shared_ptr<Run> self, std::shared_ptr<Run> predecessor);

    QHash<QString, State> m_states;
    const double m_timeout;
    const std::chrono::milliseconds m_gap;
    const std::optional<double> m_maximumDimension;
    std::deque<CameraStreamProbeJob> m_pending;
    QHash<QString, CameraStreamProbeResult> m_cache;
    std::shared_ptr<Run> m_runner;
    std::shared_ptr<Run> m_draining;
    std::optional<QString> m_runningKey;
    std::uint64_t m_generation = 0;
};

} // namespace orlentis
