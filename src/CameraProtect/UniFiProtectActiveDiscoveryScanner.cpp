#include "CameraProtect/UniFiProtectActiveDiscoveryScanner.h"

#include "CameraProtect/UniFiProtectHTTPProbe.h"

#include <QTimer>

#include <algorithm>
#include <cmath>
#include <deque>

namespace orlentis {

namespace {

// A coroutine waits here until something resumes it from the event loop.
struct Wake {
    std::coroutine_handle<> handle;
    void resume()
    {
        if (auto waiting = std::exchange(handle, nullptr))
            QTimer::singleShot(0, [waiting] { waiting.resume(); });
    }
};

struct WakeAwaiter {
    Wake& wake;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) { wake.handle = handle; }
    void await_resume() const noexcept {}
};

} // namespace

UniFiProtectActiveDiscoveryConfiguration UniFiProtectActiveDiscoveryConfiguration::make(
    QList<std::uint16_t> ports, double connectionTimeout, double requestTimeout, int maximumConcurrentPortProbes,
    int maximumConcurrentHTTPProbes, int maximumHostsPerNetwork, int minimumPrefixLength)
{
    UniFiProtectActiveDiscoveryConfiguration made;
    made.ports = std::move(ports);
    made.connectionTimeout = std::isnan(connectionTimeout) ? 0.1 : std::max(connectionTimeout, 0.1);
    made.requestTimeout = std::isnan(requestTimeout) ? 0.5 : std::max(requestTimeout, 0.5);
    made.maximumConcurrentPortProbes = std::max(maximumConcurrentPortProbes, 1);
    made.maximumConcurrentHTTPProbes = std::max(maximumConcurrentHTTPProbes, 1);
    made.maximumHostsPerNetwork = std::max(maximumHostsPerNetwork, 1);
    made.minimumPrefixLength = std::clamp(minimumPrefixLength, 0, 32);
    return made;
}

UniFiProtectActiveDiscoveryConfiguration UniFiProtectActiveDiscoveryConfiguration::storeDefault()
{
    return make({443, 8443, 7443, 80}, 0.45, 2.0, 192, 16, 2048, 16);
}

void UniFiProtectProbeTargetList::append(UniFiProtectProbeTarget target)
{
    target.host = target.host.trimmed();
    if (target.host.isEmpty())
        return;
    const QString key = target.scheme + QStringLiteral("://") + target.host.toLower() + u':' + QString::number(target.port);
    if (seenKeys.contains(key))
        return;
    seenKeys.insert(key);
    targets.append(std::move(target));
}

UniFiProtectActiveDiscoveryScanner::UniFiProtectActiveDiscoveryScanner(Options options, QObject* parent)
    : QObject(parent), m_options(std::move(options))
{
}

UniFiProtectActiveDiscoveryScanner::~UniFiProtectActiveDiscoveryScanner()
{
    *m_alive = false;
    m_cancelled = true;
    if (m_probe)
        m_probe->cancel();
}

void UniFiProtectActiveDiscoveryScanner::start(QList<UniFiProtectSystemRecord> configuredSystems,
                                               UniFiProtectActiveDiscoveryConfiguration configuration)
{
    if (m_running)
        return;
    m_running = true;
    run(std::move(configuredSystems), std::move(configuration));
}

void UniFiProtectActiveDiscoveryScanner::cancel()
{
    if (!m_running || m_cancelled)
        return;
    m_cancelled = true;
    if (m_probe)
        m_probe->cancel();
    if (m_portScan)
        m_portScan->cancel();
}

UniFiProtectProbeTargetList UniFiProtectActiveDiscoveryScanner::initialTargets(
    const QList<UniFiProtectSystemRecord>& configuredSystems, const UniFiProtectActiveDiscoveryConfiguration& configuration) const
{
    UniFiProtectProbeTargetList list;
    const QString https = QStringLiteral("https");
    for (const QString& name : m_options.hostNames)
        list.append({https, name, 443, QStringLiteral("hostname")});
    for (const UniFiProtectSystemRecord& system : configuredSystems) {
        const auto port = std::uint16_t(std::clamp<std::int64_t>(system.port, 0, 65535));
        list.append({https, system.host, port, QStringLiteral("configured")});
        if (system.port != 443)
            list.append({https, system.host, 443, QStringLiteral("configured-fallback")});
    }
    for (const QString& gateway : m_options.portScanner->defaultGatewayCandidates(configuration.minimumPrefixLength)) {
        list.append({https, gateway, 443, QStringLiteral("gateway")});
        list.append({https, gateway, 8443, QStringLiteral("gateway")});
        list.append({QStringLiteral("http"), gateway, 80, QStringLiteral("gateway")});
    }
    return list;
}

QList<DiscoveredUniFiProtectSystem> UniFiProtectActiveDiscoveryScanner::mergedAndSorted(const QList<DiscoveredUniFiProtectSystem>& systems)
{
    std::map<QString, DiscoveredUniFiProtectSystem> merged;
    for (const auto& system : systems) {
        const QString key = system.discoveryKey();
        const auto it = merged.find(key);
        if (it == merged.end())
            merged.emplace(key, system);
        else
            it->second = system.preferred(it->second);
    }
    QList<DiscoveredUniFiProtectSystem> sorted;
    for (auto& [key, system] : merged)
        sorted.append(system);
    std::sort(sorted.begin(), sorted.end(), discoveryPrecedes);
    return sorted;
}

void UniFiProtectActiveDiscoveryScanner::emitEvent(UniFiProtectActiveDiscoveryEvent event)
{
    if (!m_cancelled)
        Q_EMIT eventArrived(event);
}

void UniFiProtectActiveDiscoveryScanner::record(const DiscoveredUniFiProtectSystem& system)
{
    const QString key = system.discoveryKey();
    const auto it = m_discovered.find(key);
    if (it == m_discovered.end()) {
        m_discovered.emplace(key, system);
    } else {
        const DiscoveredUniFiProtectSystem merged = system.preferred(it->second);
        if (merged == it->second)
            return;
        it->second = merged;
    }
    emitEvent({UniFiProtectActiveDiscoveryEvent::Kind::found, m_discovered.at(key), {}, {}});
}

QCoro::Task<void> UniFiProtectActiveDiscoveryScanner::probeTargets(QList<UniFiProtectProbeTarget> targets,
                                                                   const UniFiProtectActiveDiscoveryConfiguration& configuration)
{
    if (targets.isEmpty())
        co_return;
    auto alive = m_alive;
    UniFiProtectHTTPProbe probe(std::chrono::milliseconds(qint64(configuration.requestTimeout * 1000)));
    m_probe = &probe;
    // A sliding window: each worker takes the next target in list order when its probe ends.
    struct Batch {
        QList<UniFiProtectProbeTarget> targets;
        qsizetype next = 0;
        int running = 0;
        Wake done;
    };
    auto batch = std::make_shared<Batch>();
    batch->targets = std::move(targets);
    const auto worker = [](UniFiProtectActiveDiscoveryScanner* self, UniFiProtectHTTPProbe* probe, std::shared_ptr<Batch> batch,
                           std::shared_ptr<bool> alive) -> QCoro::Task<void> {
        while (*alive && !self->m_cancelled && batch->next < batch->targets.size()) {
            const UniFiProtectProbeTarget target = batch->targets.at(batch->next++);
            const auto found = co_await probe->probe(target);
            if (!*alive)
                break;
            if (found && !self->m_cancelled)
                self->record(*found);
        }
        if (--batch->running == 0)
            batch->done.resume();
    };
    const int workers = int(std::min<qsizetype>(configuration.maximumConcurrentHTTPProbes, batch->targets.size()));
    batch->running = workers;
    for (int i = 0; i < workers; ++i)
        worker(this, &probe, batch, alive);
    if (batch->running > 0)
        co_await WakeAwaiter{batch->done};
    if (*alive)
        m_probe = nullptr;
}

QCoro::Task<void> UniFiProtectActiveDiscoveryScanner::run(QList<UniFiProtectSystemRecord> configuredSystems,
                                                          UniFiProtectActiveDiscoveryConfiguration configuration)
{
    auto alive = m_alive;
    m_logger.info(QStringLiteral("Starting active UniFi Protect discovery configuredSystems=") + QString::number(configuredSystems.size()));
    UniFiProtectProbeTargetList list = initialTargets(configuredSystems, configuration);
    co_await probeTargets(list.targets, configuration);
    if (!*alive)
        co_return;

    if (!m_cancelled) {
        const LocalPortScanConfiguration scanConfiguration(configuration.ports, configuration.connectionTimeout,
                                                           configuration.maximumConcurrentPortProbes,
                                                           configuration.minimumPrefixLength, configuration.maximumHostsPerNetwork);
        // Hits wait here while a batch of their targets is probed; the scan keeps running.
        struct Feed {
            std::deque<LocalPortScanEvent> events;
            bool ended = false;
            Wake wake;
        };
        auto feed = std::make_shared<Feed>();
        m_portScan = m_options.portScanner->scan(scanConfiguration);
        connect(m_portScan.get(), &LocalPortScan::eventArrived, this, [feed](const LocalPortScanEvent& event) {
            feed->events.push_back(event);
            if (event.kind == LocalPortScanEvent::Kind::finished || event.kind == LocalPortScanEvent::Kind::cancelled
                || event.kind == LocalPortScanEvent::Kind::failed)
                feed->ended = true;
            feed->wake.resume();
        });
        for (;;) {
            if (feed->events.empty()) {
                if (feed->ended || m_cancelled)
                    break;
                co_await WakeAwaiter{feed->wake};
                if (!*alive)
                    co_return;
                continue;
            }
            const LocalPortScanEvent event = std::move(feed->events.front());
            feed->events.pop_front();
            if (m_cancelled)
                break;
            if (event.kind == LocalPortScanEvent::Kind::failed) {
                m_logger.warning(QStringLiteral("Active UniFi Protect port scan failed: ") + event.failure);
                emitEvent({UniFiProtectActiveDiscoveryEvent::Kind::failed, {}, {}, event.failure});
                continue;
            }
            if (event.kind != LocalPortScanEvent::Kind::found)
                continue;
            const qsizetype before = list.targets.size();
            const QString& host = event.result.host;
            const std::uint16_t port = event.result.port;
            if (port == 80) {
                list.append({QStringLiteral("http"), host, 80, QStringLiteral("port-scan")});
                list.append({QStringLiteral("https"), host, 443, QStringLiteral("port-scan-redirect")});
            } else if (port == 7443) {
                list.append({QStringLiteral("https"), host, 443, QStringLiteral("protect-port-scan")});
                list.append({QStringLiteral("https"), host, 7443, QStringLiteral("protect-port-scan")});
            } else {
                list.append({QStringLiteral("https"), host, port, QStringLiteral("port-scan")});
            }
            co_await probeTargets(list.targets.mid(before), configuration);
            if (!*alive)
                co_return;
        }
        m_portScan.reset();
    }

    m_running = false;
    if (!m_cancelled) {
        QList<DiscoveredUniFiProtectSystem> values;
        for (const auto& [key, system] : m_discovered)
            values.append(system);
        const auto sorted = mergedAndSorted(values);
        m_logger.info(QStringLiteral("Finished active UniFi Protect discovery discovered=") + QString::number(sorted.size()));
        emitEvent({UniFiProtectActiveDiscoveryEvent::Kind::finished, {}, sorted, {}});
    }
    Q_EMIT ended();
}

} // namespace orlentis
