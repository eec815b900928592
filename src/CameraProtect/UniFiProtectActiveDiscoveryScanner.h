#pragma once

#include "CameraNetwork/LocalNetworkPortScanner.h"
#include "CameraProtect/DiscoveredUniFiProtectSystem.h"
#include "CameraProtect/UniFiProtectHTTPFingerprint.h"
#include "Models/UniFiProtectSystemRecord.h"
#include "NimbraCore/NimbraLogger.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <coroutine>
#include <map>
#include <memory>
#include <vector>

namespace orlentis {

class UniFiProtectHTTPProbe;

struct UniFiProtectActiveDiscoveryConfiguration {
    QList<std::uint16_t> ports;
    double connectionTimeout = 0.1;
    double requestTimeout = 0.5;
    int maximumConcurrentPortProbes = 1;
    int maximumConcurrentHTTPProbes = 1;
    int maximumHostsPerNetwork = 1;
    int minimumPrefixLength = 0;

    // Clamps every field into its usable range.
    static UniFiProtectActiveDiscoveryConfiguration make(QList<std::uint16_t> ports, double connectionTimeout, double requestTimeout,
                                                         int maximumConcurrentPortProbes, int maximumConcurrentHTTPProbes,
                                                         int maximumHostsPerNetwork, int minimumPrefixLength);
    // What the discovery store scans with: 443, 8443, 7443, 80.
    static UniFiProtectActiveDiscoveryConfiguration storeDefault();
};

struct UniFiProtectActiveDiscoveryEvent {
    enum class Kind { found, finished, failed };
    Kind kind = Kind::found;
    DiscoveredUniFiProtectSystem system;       // found
    QList<DiscoveredUniFiProtectSystem> systems; // finished: merged and sorted
    QString message;                            // failed
};

// The ordered, duplicate-free endpoints of one run ("scheme://host:port", host lower-cased).
struct UniFiProtectProbeTargetList {
    QSet<QString> seenKeys;
    QList<UniFiProtectProbeTarget> targets;
    void append(UniFiProtectProbeTarget target);
};

// One run of active discovery: probes the console's conventional host names, the configured
// consoles and the local gateways, then every open port the port scan finds, and reports each
// identified console while it runs and all of them, merged and sorted, at the end. Runs only on
// the user's request. The port scanner and host names are injected, so tests probe only loopback.
// Main thread; cancel() (or destroying it) ends the run without `finished`.
class UniFiProtectActiveDiscoveryScanner : public QObject {
    Q_OBJECT

public:
    struct Options {
        std::shared_ptr<LocalNetworkPortScanner> portScanner = std::make_shared<LocalNetworkPortScanner>();
        QStringList hostNames{QStringLiteral("unifi"), QStringLiteral("unifi.local")};
    };

    explicit UniFiProtectActiveDiscoveryScanner(Options options, QObject* parent = nullptr);
    ~UniFiProtectActiveDiscoveryScanner() override;

    // Starts the run; its events arrive through `eventArrived`, `ended` follows the last one.
    void start(QList<UniFiProtectSystemRecord> configuredSystems, UniFiProtectActiveDiscoveryConfiguration configuration);
    void cancel();
    bool isRunning() const { return m_running; }

    UniFiProtectProbeTargetList initialTargets(const QList<UniFiProtectSystemRecord>& configuredSystems,
                                               const UniFiProtectActiveDiscoveryConfiguration& configuration) const;
    static QList<DiscoveredUniFiProtectSystem> mergedAndSorted(const QList<DiscoveredUniFiProtectSystem>& systems);

Q_SIGNALS:
    void eventArrived(const orlentis::UniFiProtectActiveDiscoveryEvent& event);
    void ended();

private:
    QCoro::Task<void> run(QList<UniFiProtectSystemRecord> configuredSystems, UniFiProtectActiveDiscoveryConfiguration configuration);
    QCoro::Task<void> probeTargets(QList<UniFiProtectProbeTarget> targets, const UniFiProtectActiveDiscoveryConfiguration& configuration);
    void record(const DiscoveredUniFiProtectSystem& system);
    void emitEvent(UniFiProtectActiveDiscoveryEvent event);

    Options m_options;
    nimbra::NimbraLogger m_logger{QStringLiteral("UniFiProtectDiscovery")};
    bool m_running = false;
    bool m_cancelled = false;
    std::map<QString, DiscoveredUniFiProtectSystem> m_discovered;
    UniFiProtectHTTPProbe* m_probe = nullptr;
    std::unique_ptr<LocalPortScan> m_portScan;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace orlentis
