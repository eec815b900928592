#include "CameraLANSync/LANSyncBrowser.h"

#include "CameraLANSync/LANSync.h"
#include "CameraLANSync/LANSyncAvahiPoll.h"
#include "Models/LocalizedStandardComparison.h"
#include "NimbraCore/NimbraLogger.h"

#include <QPointer>
#include <QTimer>

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/address.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>

#include <map>
#include <tuple>

namespace orlentis {

using LANSync::logger;

// The daemon's objects of one browsing run. Every report reaches the browser through the event
// loop, never from inside an Avahi callback, so the browser may free all of this while handling it.
struct LANSyncBrowser::Backend {
    static constexpr std::size_t kMaximumServices = 128;
    using Key = std::tuple<int, int, QString, QString, QString>; // interface, protocol, name, type, domain

    struct Service {
        Backend* backend = nullptr;
        AvahiServiceResolver* resolver = nullptr;
        std::optional<Result> result;
    };

    QPointer<LANSyncBrowser> owner;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    AvahiClient* client = nullptr;
    AvahiServiceBrowser* browser = nullptr;
    std::map<Key, std::unique_ptr<Service>> services;

    explicit Backend(LANSyncBrowser* owner) : owner(owner) {}

    ~Backend()
    {
        *alive = false;
        dropServices();
        if (client)
            avahi_client_free(client);
    }

    void dropServices()
    {
        for (auto& [key, service] : services) {
            if (service->resolver)
                avahi_service_resolver_free(service->resolver);
        }
        services.clear();
        if (browser) {
            avahi_service_browser_free(browser);
            browser = nullptr;
        }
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

    void postState(State state, std::optional<QString> error = std::nullopt)
    {
        post([state, error](LANSyncBrowser& browser) { browser.browserChanged(state, error); });
    }

    void postResults()
    {
        QList<Result> results;
        for (const auto& [key, service] : services) {
            if (service->result)
                results.append(*service->result);
        }
        post([results](LANSyncBrowser& browser) { browser.update(results); });
    }

    bool start()
    {
        int error = 0;
        client = avahi_client_new(LANSyncAvahiPoll::forCurrentThread(), AVAHI_CLIENT_NO_FAIL, &Backend::clientChanged,
                                  this, &error);
        if (!client) {
            postState(State::failed, LANSyncAvahiPoll::describe(error));
            return false;
        }
        return true;
    }

    static void clientChanged(AvahiClient* client, AvahiClientState state, void* userdata)
    {
        auto* self = static_cast<Backend*>(userdata);
        switch (state) {
        case AVAHI_CLIENT_S_RUNNING:
            if (!self->browser) {
                self->browser = avahi_service_browser_new(client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                                          LANSync::serviceType.toUtf8().constData(), nullptr,
                                                          static_cast<AvahiLookupFlags>(0), &Backend::browsed, self);
                if (!self->browser)
                    self->postState(State::failed, LANSyncAvahiPoll::describe(avahi_client_errno(client)));
                else
                    self->postState(State::ready);
            }
            break;
        case AVAHI_CLIENT_CONNECTING:
            // The daemon is gone (or not there yet): what it reported is gone with it.
            self->dropServices();
            self->postResults();
            self->postState(State::waiting, LANSyncAvahiPoll::describe(AVAHI_ERR_NO_DAEMON));
            break;
        case AVAHI_CLIENT_FAILURE:
            self->postState(State::failed, LANSyncAvahiPoll::describe(avahi_client_errno(client)));
            break;
        case AVAHI_CLIENT_S_REGISTERING:
        case AVAHI_CLIENT_S_COLLISION:
            break;
        }
    }

    static void browsed(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol, AvahiBrowserEvent event,
                        const char* name, const char* type, const char* domain, AvahiLookupResultFlags, void* userdata)
    {
        auto* self = static_cast<Backend*>(userdata);
        switch (event) {
        case AVAHI_BROWSER_NEW: {
            const Key key{interface, protocol, QString::fromUtf8(name), QString::fromUtf8(type), QString::fromUtf8(domain)};
            // A bounded table: a host flooding the network with announcements cannot make us
            // resolve without end.
            if (self->services.contains(key) || self->services.size() >= kMaximumServices)
                return;
            auto service = std::make_unique<Service>();
            service->backend = self;
            service->resolver = avahi_service_resolver_new(self->client, interface, protocol, name, type, domain,
                                                           AVAHI_PROTO_UNSPEC, static_cast<AvahiLookupFlags>(0),
                                                           &Backend::resolved, service.get());
            self->services.emplace(key, std::move(service));
            return;
        }
        case AVAHI_BROWSER_REMOVE: {
            const Key key{interface, protocol, QString::fromUtf8(name), QString::fromUtf8(type), QString::fromUtf8(domain)};
            const auto found = self->services.find(key);
            if (found == self->services.end())
                return;
            if (found->second->resolver)
                avahi_service_resolver_free(found->second->resolver);
            self->services.erase(found);
            self->postResults();
            return;
        }
        case AVAHI_BROWSER_FAILURE:
            self->postState(State::failed, LANSyncAvahiPoll::describe(avahi_client_errno(self->client)));
            return;
        case AVAHI_BROWSER_ALL_FOR_NOW:
        case AVAHI_BROWSER_CACHE_EXHAUSTED:
            return;
        }
    }

    static void resolved(AvahiServiceResolver* resolver, AvahiIfIndex interface, AvahiProtocol, AvahiResolverEvent event,
                         const char* name, const char*, const char*, const char*, const AvahiAddress* address,
                         uint16_t port, AvahiStringList* txt, AvahiLookupResultFlags, void* userdata)
    {
        auto* service = static_cast<Service*>(userdata);
        if (event != AVAHI_RESOLVER_FOUND || !address) {
            // This service cannot be reached; it is left out until it is announced again.
            avahi_service_resolver_free(resolver);
            service->resolver = nullptr;
            if (std::exchange(service->result, std::nullopt))
                service->backend->postResults();
            return;
        }
        char text[AVAHI_ADDRESS_STR_MAX] = {};
        avahi_address_snprint(text, sizeof text, address);
        Result result;
        result.instanceName = QString::fromUtf8(name);
        result.txt = LANSyncAvahiPoll::txtDictionary(txt);
        result.endpoint = {QString::fromLatin1(text), port};
        const QNetworkInterface networkInterface = QNetworkInterface::interfaceFromIndex(interface);
        if (networkInterface.isValid()) {
            result.interfaceType = networkInterface.type();
            // A link-local IPv6 address is reachable only through its own interface.
            if (address->proto == AVAHI_PROTO_INET6 && result.endpoint.host.startsWith(QLatin1String("fe80"), Qt::CaseInsensitive))
                result.endpoint.host += QLatin1Char('%') + networkInterface.name();
        }
        if (service->result == result)
            return;
        service->result = std::move(result);
        service->backend->postResults();
    }
};

LANSyncBrowser::LANSyncBrowser(QString selfID, QObject* parent)
    : QObject(parent)
    , m_selfID(std::move(selfID))
{
}

LANSyncBrowser::~LANSyncBrowser() = default;

void LANSyncBrowser::start()
{
    if (m_backend)
        return;
    m_backend = std::make_unique<Backend>(this);
    m_backend->start();
    logger().info(QStringLiteral("LAN Sync browsing type=") + LANSync::serviceType);
}

void LANSyncBrowser::stop()
{
    if (!m_backend)
        return;
    m_backend.reset();
    setBrowsing(false);
    m_results.clear();
    updateIdentifierClash();
    if (!m_peers.isEmpty()) {
        m_peers.clear();
        Q_EMIT peersChanged();
    }
}

void LANSyncBrowser::restart()
{
    stop();
    start();
}

void LANSyncBrowser::browserChanged(State state, const std::optional<QString>& error)
{
    switch (state) {
    case State::failed:
        setBrowsing(false);
        setLastError(error);
        logger().error(QStringLiteral("LAN Sync browsing failed: ") + error.value_or(QString()));
        m_backend.reset();
        return;
    case State::waiting:
        setLastError(error);
        return;
    case State::ready:
        setBrowsing(true);
        setLastError(std::nullopt);
        return;
    case State::cancelled:
        setBrowsing(false);
        return;
    case State::setup:
        return;
    }
}

int LANSyncBrowser::interfaceRank(std::optional<QNetworkInterface::InterfaceType> type)
{
    if (!type)
        return 2;
    switch (*type) {
    case QNetworkInterface::Ethernet:
        return 0;
    case QNetworkInterface::Wifi:
        return 1;
    case QNetworkInterface::Unknown:
    case QNetworkInterface::Virtual:
        return 2;
    default:
        return 3;
    }
}

bool LANSyncBrowser::precedes(const LANSyncPeer& peer, const LANSyncPeer& other)
{
    if (const int order = localizedStandardCompare(peer.name, other.name); order != 0)
        return order < 0;
    if (const int order = QString::compare(peer.name, other.name, Qt::CaseSensitive); order != 0)
        return order < 0;
    return peer.id < other.id;
}

void LANSyncBrowser::setOwnInstanceName(const std::optional<QString>& name)
{
    if (name == m_ownInstanceName)
        return;
    m_ownInstanceName = name;
    updateIdentifierClash();
}

void LANSyncBrowser::updateIdentifierClash()
{
    std::optional<QString> clash;
    if (m_ownInstanceName) {
        for (const Result& result : std::as_const(m_results)) {
            const auto peer = LANSyncPeer::fromAdvertisement(result.instanceName, result.txt, result.endpoint);
            // Instance names are unique on a network: ours under another name is someone else.
            if (peer && peer->id == m_selfID && result.instanceName != *m_ownInstanceName) {
                clash = result.instanceName;
                break;
            }
        }
    }
    if (clash == m_identifierClash)
        return;
    m_identifierClash = clash;
    if (clash)
        logger().error(QStringLiteral("LAN Sync: another device uses this device's identifier: ") + lanSyncLogText(*clash));
    Q_EMIT identifierClashChanged();
}

void LANSyncBrowser::update(const QList<Result>& results)
{
    m_results = results;
    updateIdentifierClash();
    struct Kept {
        LANSyncPeer peer;
        int rank;
    };
    QList<Kept> table;
    for (const Result& result : results) {
        if (result.txt.isEmpty())
            continue;
        auto peer = LANSyncPeer::fromAdvertisement(result.instanceName, result.txt, result.endpoint);
        if (!peer || peer->id == m_selfID)
            continue;
        const int rank = interfaceRank(result.interfaceType);
        const auto same = std::find_if(table.begin(), table.end(), [&](const Kept& kept) { return kept.peer.id == peer->id; });
        if (same == table.end())
            table.append({std::move(*peer), rank});
        else if (rank < same->rank)
            *same = {std::move(*peer), rank};
    }
    QList<LANSyncPeer> sorted;
    sorted.reserve(table.size());
    for (Kept& kept : table)
        sorted.append(std::move(kept.peer));
    std::sort(sorted.begin(), sorted.end(), &LANSyncBrowser::precedes);
    if (sorted == m_peers)
        return;
    m_peers = std::move(sorted);
    QStringList items;
    for (const LANSyncPeer& peer : m_peers)
        items.append(lanSyncLogText(peer.name) + QStringLiteral(" (") + lanSyncLogText(peer.kind()) + QLatin1Char(')'));
    logger().info(QStringLiteral("LAN Sync peers: ") + items.join(QStringLiteral(", ")));
    Q_EMIT peersChanged();
}

void LANSyncBrowser::setBrowsing(bool browsing)
{
    if (std::exchange(m_isBrowsing, browsing) != browsing)
        Q_EMIT browsingChanged();
}

void LANSyncBrowser::setLastError(std::optional<QString> error)
{
    if (std::exchange(m_lastError, error) != error)
        Q_EMIT lastErrorChanged();
}

} // namespace orlentis
