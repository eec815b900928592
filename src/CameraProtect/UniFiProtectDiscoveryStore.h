#pragma once

#include "CameraProtect/DiscoveredUniFiProtectSystem.h"
#include "CameraProtect/UniFiProtectActiveDiscoveryScanner.h"
#include "NimbraCore/NimbraLogger.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>

#include <map>
#include <memory>
#include <optional>
#include <tuple>

namespace orlentis {

// The UniFi Protect consoles found on the local network: DNS-SD browsing of "_uum._tcp" through
// the Avahi daemon, and active scans when the user asks for one, merged into one list by
// discovery key and sorted for display. Avahi reports a console once per interface and protocol,
// so each key counts the services that advertise it and leaves the list with the last of them.
// Main thread.
class UniFiProtectDiscoveryStore : public QObject {
    Q_OBJECT

public:
    static constexpr const char* kServiceType = "_uum._tcp";

    // One DNS-SD service as Avahi names it: interface, protocol, name, type, domain.
    using ServiceKey = std::tuple<int, int, QString, QString, QString>;
    // What resolving a service gave.
    struct ResolvedService {
        QString name;
        QString hostName;
        // The resolved address in text form, with its family.
        QString address;
        bool addressIsIPv4 = false;
        int port = 0;
        QMap<QByteArray, QByteArray> txt;
    };

    struct Options {
        UniFiProtectActiveDiscoveryScanner::Options scanner;
        // Off in tests that play the daemon through the reports below.
        bool useAvahi = true;
    };

    explicit UniFiProtectDiscoveryStore(Options options, QObject* parent = nullptr);
    ~UniFiProtectDiscoveryStore() override;

    const QList<DiscoveredUniFiProtectSystem>& systems() const { return m_systems; }
    bool isRunning() const { return m_isRunning; }
    bool isActivelyScanning() const { return m_isActivelyScanning; }
    bool hasActiveScan() const { return m_hasActiveScan; }
    const std::optional<QString>& lastError() const { return m_lastError; }

    void start();
    void stop();
    void cancelActiveScan();
    // Scans the local networks; only ever on the user's request.
    void scan(const QList<UniFiProtectSystemRecord>& configuredSystems,
              UniFiProtectActiveDiscoveryConfiguration configuration = UniFiProtectActiveDiscoveryConfiguration::storeDefault());
    void refresh();

    // What the daemon reports, on the main thread. Public so tests can play the daemon.
    void serviceResolved(const ServiceKey& service, const ResolvedService& resolved);
    void serviceRemoved(const ServiceKey& service);
    void browsingFailed(const QString& description);

    // The identity a TXT record names, if any.
    static std::optional<UniFiProtectSystemIdentity> txtIdentity(const QMap<QByteArray, QByteArray>& txt);

Q_SIGNALS:
    void systemsChanged();
    void runningChanged();
    void scanningChanged();
    void lastErrorChanged();

private:
    struct Backend;

    void merge(const DiscoveredUniFiProtectSystem& system);
    void release(const QString& key);
    void publish();
    void setRunning(bool running);
    void setScanning(bool scanning, bool completed);
    void setLastError(std::optional<QString> error);

    Options m_options;
    nimbra::NimbraLogger m_logger{QStringLiteral("UniFiProtectDiscovery")};
    std::unique_ptr<Backend> m_backend;
    std::map<ServiceKey, QString> m_serviceKeys;
    std::map<QString, int> m_keyServices; // key → number of services advertising it
    std::map<QString, DiscoveredUniFiProtectSystem> m_discoveries;
    std::unique_ptr<UniFiProtectActiveDiscoveryScanner> m_scanner;
    QList<DiscoveredUniFiProtectSystem> m_systems;
    bool m_isRunning = false;
    bool m_isActivelyScanning = false;
    bool m_hasActiveScan = false;
    std::optional<QString> m_lastError;
    int m_scanCount = 0;
};

} // namespace orlentis
