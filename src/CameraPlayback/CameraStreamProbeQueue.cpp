#include "CameraPlayback/CameraStreamProbeQueue.h"

#include "NimbraCore/NimbraLogger.h"

#include <QCoro/QCoroTimer>

#include <algorithm>
#include <utility>

namespace orlentis {

namespace {

const nimbra::NimbraLogger& probeLogger()
{
    static const nimbra::NimbraLogger logger(QStringLiteral("StreamProbe"));
    return logger;
}

} // namespace

CameraStreamProbeQueue::CameraStreamProbeQueue(double timeoutSeconds, std::chrono::milliseconds gap,
                                               std::optional<double> maximumDimension, Prober prober, QObject* parent)
    : QObject(parent)
    , m_timeout(timeoutSeconds)
    , m_gap(gap)
    , m_maximumDimension(maximumDimension)
    , m_prober(prober ? std::move(prober) : Prober(&CameraStreamProbe::probe))
{
}

CameraStreamProbeQueue::~CameraStreamProbeQueue() = default;

std::optional<CameraStreamProbeQueue::State> CameraStreamProbeQueue::state(const QString& key) const
{
    const auto found = m_states.constFind(key);
    if (found == m_states.constEnd())
        return std::nullopt;
    return *found;
}

void CameraStreamProbeQueue::load(std::vector<CameraStreamProbeJob> jobs, std::optional<QString> first)
{
    cancel();
    if (first && !jobs.empty()) {
        const auto found = std::find_if(jobs.begin(), jobs.end(), [&](const auto& job) { return job.key == *first; });
        if (found != jobs.end() && found != jobs.begin())
            std::rotate(jobs.begin(), found, found + 1);
    }
    QHash<QString, State> states;
    for (auto& job : jobs) {
        const auto cached = m_cache.constFind(job.key);
        if (cached != m_cache.constEnd()) {
            states.insert(job.key, State{StateKind::finished, *cached});
        } else {
            states.insert(job.key, State{StateKind::queued, {}});
            m_pending.push_back(std::move(job));
        }
    }
    m_states = std::move(states);
    Q_EMIT statesChanged();
    startRunnerIfNeeded();
}

void CameraStreamProbeQueue::prioritize(const QString& key)
{
    const auto found = std::find_if(m_pending.begin(), m_pending.end(), [&](const auto& job) { return job.key == key; });
    if (found != m_pending.end() && found != m_pending.begin())
        std::rotate(m_pending.begin(), found, found + 1);
}

void CameraStreamProbeQueue::cancel()
{
    ++m_generation;
    if (m_runner) {
        m_runner->cancellation->cancel();
        m_draining = std::exchange(m_runner, nullptr);
    }
    for (const auto& job : m_pending)
        m_states.remove(job.key);
    m_pending.clear();
    if (m_runningKey)
        m_states.remove(*std::exchange(m_runningKey, std::nullopt));
    Q_EMIT statesChanged();
}

void CameraStreamProbeQueue::invalidate()
{
    cancel();
    m_cache.clear();
    m_states.clear();
    Q_EMIT statesChanged();
}

void CameraStreamProbeQueue::invalidate(const QString& key)
{
    m_cache.remove(key);
    if (m_states.remove(key) > 0)
        Q_EMIT statesChanged();
}

void CameraStreamProbeQueue::startRunnerIfNeeded()
{
    if (m_runner || m_pending.empty())
        return;
    const auto generation = ++m_generation;
    auto predecessor = std::exchange(m_draining, nullptr);
    m_runner = std::make_shared<Run>();
    run(QPointer(this), generation, m_runner, std::move(predecessor));
}

QCoro::Task<void> CameraStreamProbeQueue::run(QPointer<CameraStreamProbeQueue> queue, std::uint64_t generation,
                                              std::shared_ptr<Run> self, std::shared_ptr<Run> predecessor)
{
    // Two probes never overlap: a replaced batch's probe tears down before the next one opens.
    while (predecessor && !predecessor->finished)
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));

    while (queue && queue->m_generation == generation && !queue->m_pending.empty()) {
        auto job = std::move(queue->m_pending.front());
        queue->m_pending.pop_front();
        const QString key = job.key;
        queue->m_runningKey = key;
        queue->m_states.insert(key, State{StateKind::loading, {}});
        Q_EMIT queue->statesChanged();
        probeLogger().info(QStringLiteral("Stream probe started key=%1 waiting=%2").arg(key).arg(queue->m_pending.size()));

        // The prober is copied: the run keeps it even when the queue goes meanwhile.
        const Prober prober = queue->m_prober;
        CameraStreamProbeResult result
            = co_await prober(std::move(job), queue->m_timeout, queue->m_maximumDimension, self->cancellation);
        // A result of a cancelled batch would overwrite the state of the new one.
        if (!queue || queue->m_generation != generation)
            break;

        queue->m_runningKey.reset();
        queue->m_cache.insert(key, result);
        queue->m_states.insert(key, State{StateKind::finished, result});
        Q_EMIT queue->statesChanged();
        const auto flag = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
        probeLogger().info(QStringLiteral("Stream probe finished key=%1 video=%2 audio=%3 snapshot=%4 error=%5")
                               .arg(key, flag(result.videoFormat.has_value()), flag(result.audioFormat.has_value()),
                                    flag(result.snapshot.has_value()), result.error.value_or(QStringLiteral("none"))));
        if (!queue->m_pending.empty())
            co_await QCoro::sleepFor(queue->m_gap);
    }
    self->finished = true;
    if (queue && queue->m_generation == generation && queue->m_runner == self)
        queue->m_runner.reset();
}

} // namespace orlentis
