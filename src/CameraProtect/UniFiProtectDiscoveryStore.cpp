#include "CameraProtect/UniFiProtectDiscoveryStore.h"

#include "CameraLANSync/LANSyncAvahiPoll.h"

#include <QHostAddress>
#include <QPointer>
#include <QStringDecoder>
#include <QTimer>

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/address.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>

#include <algorithm>

namespace orlentis {

namespace {

// What needs the daemon, in the sentence a missing daemon gives.
const QString kDiscoveryFeature = QStringLiteral("Finding consoles on the network");

// Unauthenticated announcements are believed only for addresses of the local network.
bool isLocalAddress(const QString& text)
{
    const QHostAddress address(text);
    static const std::pair<QHostAddress, int> privateNetworks[] = {
        {QHostAddress(QStringLiteral("10.0.0.0")), 8},
        {QHostAddress(QStringLiteral("172.16.0.0")), 12},
        {QHostAddress(QStringLiteral("192.168.0.0")), 16},
    };
    if (address.isLoopback() || address.isLinkLocal() || address.isUniqueLocalUnicast())
        return true;
    return std::ranges::any_of(privateNetworks, [&address](const auto& network) { return address.isInSubnet(network); });
}

} // namespace

// The daemon's objects of one browsing run; every report reaches the store through the event loop.
struct UniFiProtectDiscoveryStore::Backend {
    static constexpr std::size_t kMaximumServices = 128;

    struct Service {
        Backend* backend = nullptr;
        ServiceKey key;
        AvahiServiceResolver* resolver = nullptr;
    };

    QPointer<UniFiProtectDiscoveryStore> owner;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    AvahiClient* client = nullptr;
    AvahiServiceBrowser* browser = nullptr;
    std::map<ServiceKey, std::unique_ptr<Service>> services;

    explicit Backend(UniFiProtectDiscoveryStore* store) : owner(store) {}

    ~Backend()
    {
        *alive = false;
        for (auto& [key, service] : services) {
            if (service->resolver)
                avahi_service_resolver_free(service->resolver);
        }
        services.clear();
        if (browser)
            avahi_service_browser_free(browser);
        if (client)
            avahi_client_free(client);
    }

    template <typename F>
    void post(F report)
    {
        QTimer::singleShot(0, owner.data(), [owner = owner, alive = std::weak_ptr<bool>(alive), report = std::move(report)] {
            const auto running = alive.lock();
            if (owner && running && *running)
                report(*owner);
        });
    }

    void start()
    {
        int error = 0;
        client = avahi_client_new(LANSyncAvahiPoll::forCurrentThread(), AVAHI_CLIENT_NO_FAIL, &Backend::clientChanged, this, &error);
        if (!client)
            post([text = LANSyncAvahiPoll::describe(error, kDiscoveryFeature)](UniFiProtectDiscoveryStore& store) { store.browsingFailed(text); });
    }

    static void clientChanged(AvahiClient* client, AvahiClientState state, void* userdata)
    {
        auto* self = static_cast<Backend*>(userdata);
        if (state == AVAHI_CLIENT_S_RUNNING && !self->browser) {
            self->browser = avahi_service_browser_new(client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, kServiceType, "local",
                                                      static_cast<AvahiLookupFlags>(0), &Backend::browsed, self);
            if (!self->browser)
                self->fail(avahi_client_errno(client));
        } else if (state == AVAHI_CLIENT_FAILURE) {
            self->fail(avahi_client_errno(client));
        }
    }

    void fail(int error)
    {
        post([text = LANSyncAvahiPoll::describe(error, kDiscoveryFeature)](UniFiProtectDiscoveryStore& store) { store.browsingFailed(text); });
    }

    static void browsed(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol, AvahiBrowserEvent event,
                        const char* name, const char* type, const char* domain, AvahiLookupResultFlags, void* userdata)
    {
        auto* self = static_cast<Backend*>(userdata);
        if (event == AVAHI_BROWSER_FAILURE) {
            self->fail(avahi_client_errno(self->client));
            return;
        }
        if (event != AVAHI_BROWSER_NEW && event != AVAHI_BROWSER_REMOVE)
            return;
        const ServiceKey key{interface, protocol, QString::fromUtf8(name), QString::fromUtf8(type), QString::fromUtf8(domain)};
        if (event == AVAHI_BROWSER_REMOVE) {
            if (const auto found = self->services.find(key); found != self->services.end()) {
                if (found->second->resolver)
                    avahi_service_resolver_free(found->second->resolver);
                self->services.erase(found);
            }
            self->post([key](UniFiProtectDiscoveryStore& store) { store.serviceRemoved(key); });
            return;
        }
        // A bounded table: a host flooding the network with announcements cannot make us resolve without end.
        if (self->services.contains(key) || self->services.size() >= kMaximumServices)
            return;
        auto service = std::make_unique<Service>();
        service->backend = self;
        service->key = key;
        // The resolver stays, so a changed TXT record or address arrives as a new result.
        service->resolver = avahi_service_resolver_new(self->client, interface, protocol, name, type, domain, AVAHI_PROTO_UNSPEC,
                                                       static_cast<AvahiLookupFlags>(0), &Backend::resolved, service.get());
        self->services.emplace(key, std::move(service));
    }

    static void resolved(AvahiServiceResolver* resolver, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event, const char* name,
                         const char*, const char*, const char* hostName, const AvahiAddress* address, uint16_t port,
                         AvahiStringList* txt, AvahiLookupResultFlags, void* userdata)
    {
        auto* service = static_cast<Service*>(userdata);
        if (event != AVAHI_RESOLVER_FOUND) {
            avahi_service_resolver_free(resolver);
            service->resolver = nullptr;
            const QString serviceName = QString::fromUtf8(name ? name : "");
            service->backend->post([serviceName](UniFiProtectDiscoveryStore& store) {
                store.m_logger.warning(QStringLiteral("UniFi Protect service did not resolve name=") + serviceName);
            });
            return;
        }
        ResolvedService result;
        result.name = QString::fromUtf8(name);
        result.hostName = QString::fromUtf8(hostName ? hostName : "");
        if (address) {
            char text[AVAHI_ADDRESS_STR_MAX] = {};
            avahi_address_snprint(text, sizeof text, address);
            result.address = QString::fromLatin1(text);
            result.addressIsIPv4 = address->proto == AVAHI_PROTO_INET;
        }
        result.port = port;
        result.txt = LANSyncAvahiPoll::txtDictionary(txt);
        service->backend->post([key = service->key, result](UniFiProtectDiscoveryStore& store) { store.serviceResolved(key, result); });
    }
};

UniFiProtectDiscoveryStore::UniFiProtectDiscoveryStore(Options options, QObject* parent)
    : QObject(parent), m_options(std::move(options))
{
}

UniFiProtectDiscoveryStore::~UniFiProtectDiscoveryStore() = default;

std::optional<UniFiProtectSystemIdentity> UniFiProtectDiscoveryStore::txtIdentity(const QMap<QByteArray, QByteArray>& txt)
{
    if (txt.isEmpty())
        return std::nullopt;
    const auto first = [&txt](std::initializer_list<const char*> keys) -> std::optional<QString> {
        for (const char* key : keys) {
            const auto it = txt.constFind(QByteArray(key));
            if (it == txt.constEnd())
                continue;
            QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            const QString text = decoder.decode(*it);
            if (!decoder.hasError() && !text.isEmpty())
                return text;
        }
        return std::nullopt;
    };
    const auto identity = UniFiProtectSystemIdentity::make(first({"hardwareId", "hardware_id", "hwid"}),
                                                           first({"mac", "macAddress", "mac_address"}), first({"id", "uuid"}),
                                                           first({"hostShortname", "shortname", "name"}));
    if (identity.isEmpty())
        return std::nullopt;
    return identity;
}

void UniFiProtectDiscoveryStore::start()
{
    if (m_isRunning)
        return;
    setLastError(std::nullopt);
    setRunning(true);
    m_logger.info(QStringLiteral("Starting UniFi Protect DNS-SD discovery type=_uum._tcp."));
    if (m_options.useAvahi) {
        m_backend = std::make_unique<Backend>(this);
        m_backend->start();
    }
}

void UniFiProtectDiscoveryStore::stop()
{
    cancelActiveScan();
    if (!m_isRunning)
        return;
    m_logger.info(QStringLiteral("Stopping UniFi Protect DNS-SD discovery"));
    m_backend.reset();
    setRunning(false);
}

void UniFiProtectDiscoveryStore::cancelActiveScan()
{
    if (m_scanner) {
        // Nothing of the cancelled scan reaches the store after this.
        m_scanner->disconnect(this);
        m_scanner->cancel();
        m_scanner.release()->deleteLater();
    }
    setScanning(false, m_hasActiveScan);
}

void UniFiProtectDiscoveryStore::scan(const QList<UniFiProtectSystemRecord>& configuredSystems,
                                      UniFiProtectActiveDiscoveryConfiguration configuration)
{
    cancelActiveScan();
    setLastError(std::nullopt);
    setScanning(true, false);
    m_logger.info(QStringLiteral("Starting on-demand active UniFi Protect discovery"));
    m_scanCount = 0;
    m_scanner = std::make_unique<UniFiProtectActiveDiscoveryScanner>(m_options.scanner);
    connect(m_scanner.get(), &UniFiProtectActiveDiscoveryScanner::eventArrived, this,
            [this](const UniFiProtectActiveDiscoveryEvent& event) {
                switch (event.kind) {
                case UniFiProtectActiveDiscoveryEvent::Kind::found:
                    merge(event.system);
                    break;
                case UniFiProtectActiveDiscoveryEvent::Kind::finished:
                    m_scanCount = int(event.systems.size());
                    for (const auto& system : event.systems)
                        merge(system);
                    break;
                case UniFiProtectActiveDiscoveryEvent::Kind::failed:
                    setLastError(event.message);
                    break;
                }
            });
    connect(m_scanner.get(), &UniFiProtectActiveDiscoveryScanner::ended, this, [this] {
        m_logger.info(QStringLiteral("On-demand active UniFi Protect discovery finished count=") + QString::number(m_scanCount));
        m_scanner.release()->deleteLater();
        setScanning(false, true);
    });
    m_scanner->start(configuredSystems, std::move(configuration));
}

void UniFiProtectDiscoveryStore::refresh()
{
    stop();
    cancelActiveScan();
    m_serviceKeys.clear();
    m_keyServices.clear();
    m_discoveries.clear();
    publish();
    start();
}

void UniFiProtectDiscoveryStore::serviceResolved(const ServiceKey& service, const ResolvedService& resolved)
{
    QString host;
    if (resolved.addressIsIPv4 && !resolved.address.isEmpty()) {
        if (!isLocalAddress(resolved.address)) {
            m_logger.warning(QStringLiteral("Ignoring UniFi Protect service outside the local network name=") + resolved.name);
            return;
        }
        host = resolved.address;
    } else if (!resolved.hostName.trimmed().isEmpty()) {
        host = resolved.hostName.trimmed();
    } else {
        m_logger.debug(QStringLiteral("Ignoring unresolved UniFi Protect service name=") + resolved.name);
        return;
    }
    const int port = resolved.port >= 1 ? resolved.port : 443;
    const auto identity = txtIdentity(resolved.txt);
    const QString name = resolved.name.trimmed().isEmpty() ? QString::fromLatin1(DiscoveredUniFiProtectSystem::kDefaultName)
                                                           : resolved.name;
    const auto system = DiscoveredUniFiProtectSystem::make(host.toLower() + u':' + QString::number(port), name, host, port, identity);
    const QString key = system.discoveryKey();
    const auto previous = m_serviceKeys.find(service);
    if (previous == m_serviceKeys.end()) {
        m_serviceKeys.emplace(service, key);
        ++m_keyServices[key];
    } else if (previous->second != key) {
        const QString old = std::exchange(previous->second, key);
        ++m_keyServices[key];
        release(old);
    }
    merge(system);
    m_logger.info(QStringLiteral("Discovered UniFi Protect system name=") + name + QStringLiteral(" endpoint=")
                  + system.displayEndpoint() + QStringLiteral(" identityPresent=")
                  + (identity ? QStringLiteral("true") : QStringLiteral("false")));
}

void UniFiProtectDiscoveryStore::release(const QString& key)
{
    const auto count = m_keyServices.find(key);
    if (count == m_keyServices.end())
        return;
    if (--count->second > 0)
        return;
    m_keyServices.erase(count);
    m_discoveries.erase(key);
}

void UniFiProtectDiscoveryStore::serviceRemoved(const ServiceKey& service)
{
    const auto found = m_serviceKeys.find(service);
    if (found == m_serviceKeys.end())
        return;
    const QString key = found->second;
    m_serviceKeys.erase(found);
    release(key);
    publish();
}

void UniFiProtectDiscoveryStore::browsingFailed(const QString& description)
{
    m_logger.error(QStringLiteral("UniFi Protect DNS-SD discovery failed: ") + description);
    m_backend.reset();
    setRunning(false);
    setLastError(QStringLiteral("UniFi Protect discovery failed: ") + description);
}

void UniFiProtectDiscoveryStore::merge(const DiscoveredUniFiProtectSystem& system)
{
    const QString key = system.discoveryKey();
    const auto it = m_discoveries.find(key);
    if (it == m_discoveries.end())
        m_discoveries.emplace(key, system);
    else
        it->second = system.preferred(it->second);
    publish();
}

void UniFiProtectDiscoveryStore::publish()
{
    QList<DiscoveredUniFiProtectSystem> systems;
    for (const auto& [key, system] : m_discoveries)
        systems.append(system);
    std::sort(systems.begin(), systems.end(), discoveryPrecedes);
    if (systems == m_systems)
        return;
    m_systems = std::move(systems);
    Q_EMIT systemsChanged();
}

void UniFiProtectDiscoveryStore::setRunning(bool running)
{
    if (m_isRunning == running)
        return;
    m_isRunning = running;
    Q_EMIT runningChanged();
}

void UniFiProtectDiscoveryStore::setScanning(bool scanning, bool completed)
{
    if (m_isActivelyScanning == scanning && m_hasActiveScan == completed)
        return;
    m_isActivelyScanning = scanning;
    m_hasActiveScan = completed;
    Q_EMIT scanningChanged();
}

void UniFiProtectDiscoveryStore::setLastError(std::optional<QString> error)
{
    if (m_lastError == error)
        return;
    m_lastError = std::move(error);
    Q_EMIT lastErrorChanged();
}

} // namespace orlentis
