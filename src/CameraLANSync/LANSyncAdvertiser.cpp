#include "CameraLANSync/LANSyncAdvertiser.h"

#include "CameraLANSync/LANSync.h"
#include "CameraLANSync/LANSyncAvahiPoll.h"
#include "CameraLANSync/LANSyncPeer.h"
#include "NimbraCore/NimbraLogger.h"
#include "NimbraCore/UnicodeText.h"

#include <QPointer>
#include <QTimer>

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/error.h>
#include <avahi-common/strlst.h>

namespace orlentis {

namespace {

using LANSync::logger;

constexpr qsizetype kInstanceNameLimit = 64; // DNS labels hold at most 63 bytes
constexpr int kMaximumAlternatives = 100;

} // namespace

QString LANSyncAdvertiser::cutBelow(const QString& text, qsizetype limitBytes)
{
    QList<qsizetype> ends = nimbra::graphemeEnds(text);
    QString result = text;
    while (result.toUtf8().size() >= limitBytes && !result.isEmpty()) {
        ends.removeLast();
        result.truncate(ends.isEmpty() ? 0 : ends.last());
    }
    return result;
}

QString LANSyncAdvertiser::alternativeName(const QString& name, int number)
{
    const QString suffix = QStringLiteral(" #%1").arg(number);
    return cutBelow(name, kInstanceNameLimit - suffix.toUtf8().size()) + suffix;
}

struct LANSyncAdvertiser::Backend {
    QPointer<LANSyncAdvertiser> owner;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    Service service;
    int alternative = 1; // 1: the name as given
    AvahiClient* client = nullptr;
    AvahiEntryGroup* group = nullptr;

    Backend(LANSyncAdvertiser* owner, Service service) : owner(owner), service(std::move(service)) {}

    ~Backend()
    {
        *alive = false;
        // Freeing the group withdraws the service at once.
        if (group)
            avahi_entry_group_free(group);
        if (client)
            avahi_client_free(client);
    }

    QString currentName() const
    {
        return alternative == 1 ? service.instanceName : alternativeName(service.instanceName, alternative);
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

    void postError(const std::optional<QString>& error)
    {
        post([error](LANSyncAdvertiser& advertiser) { advertiser.setLastError(error); });
    }

    void postPublished(const std::optional<QString>& name)
    {
        post([name](LANSyncAdvertiser& advertiser) { advertiser.setPublishedName(name); });
    }

    void start()
    {
        int error = 0;
        client = avahi_client_new(LANSyncAvahiPoll::forCurrentThread(), AVAHI_CLIENT_NO_FAIL, &Backend::clientChanged,
                                  this, &error);
        if (!client)
            postError(LANSyncAvahiPoll::describe(error));
    }

    // (Re)publishes the service under the current name; the daemon's objects must be usable.
    void publish(AvahiClient* usable)
    {
        if (!group)
            group = avahi_entry_group_new(usable, &Backend::groupChanged, this);
        else
            avahi_entry_group_reset(group);
        if (!group) {
            postError(LANSyncAvahiPoll::describe(avahi_client_errno(usable)));
            return;
        }
        AvahiStringList* txt = nullptr;
        for (const auto& [key, value] : service.txt)
            txt = avahi_string_list_add_pair_arbitrary(txt, key.constData(), reinterpret_cast<const uint8_t*>(value.constData()),
                                                       static_cast<size_t>(value.size()));
        // avahi_string_list_add prepends: put the record back in the order it was given.
        txt = avahi_string_list_reverse(txt);
        int result = AVAHI_ERR_COLLISION;
        while (alternative <= kMaximumAlternatives) {
            result = avahi_entry_group_add_service_strlst(group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                                          static_cast<AvahiPublishFlags>(0), currentName().toUtf8().constData(),
                                                          service.type.toUtf8().constData(), nullptr, nullptr,
                                                          service.port, txt);
            if (result != AVAHI_ERR_COLLISION)
                break;
            ++alternative;
        }
        avahi_string_list_free(txt);
        if (result >= 0)
            result = avahi_entry_group_commit(group);
        if (result < 0)
            postError(LANSyncAvahiPoll::describe(result));
    }

    static void clientChanged(AvahiClient* client, AvahiClientState state, void* userdata)
    {
        auto* self = static_cast<Backend*>(userdata);
        switch (state) {
        case AVAHI_CLIENT_S_RUNNING:
            self->publish(client);
            break;
        case AVAHI_CLIENT_S_COLLISION:
        case AVAHI_CLIENT_S_REGISTERING:
            // The host name is being renamed: publish again once the daemon is running.
            if (self->group)
                avahi_entry_group_reset(self->group);
            self->postPublished(std::nullopt);
            break;
        case AVAHI_CLIENT_CONNECTING:
            // The daemon is gone; its objects with it. A new daemon gets the service again.
            if (self->group) {
                avahi_entry_group_free(self->group);
                self->group = nullptr;
            }
            self->postPublished(std::nullopt);
            self->postError(LANSyncAvahiPoll::describe(AVAHI_ERR_NO_DAEMON));
            break;
        case AVAHI_CLIENT_FAILURE:
            self->postPublished(std::nullopt);
            self->postError(LANSyncAvahiPoll::describe(avahi_client_errno(client)));
            break;
        }
    }

    static void groupChanged(AvahiEntryGroup* group, AvahiEntryGroupState state, void* userdata)
    {
        auto* self = static_cast<Backend*>(userdata);
        switch (state) {
        case AVAHI_ENTRY_GROUP_ESTABLISHED:
            self->postPublished(self->currentName());
            self->postError(std::nullopt);
            break;
        case AVAHI_ENTRY_GROUP_COLLISION:
            // Another host took the name meanwhile: the next alternative.
            logger().notice(QStringLiteral("LAN Sync service name %1 is taken on the network")
                                .arg(lanSyncLogText(self->currentName())));
            ++self->alternative;
            self->publish(avahi_entry_group_get_client(group));
            break;
        case AVAHI_ENTRY_GROUP_FAILURE:
            self->postPublished(std::nullopt);
            self->postError(LANSyncAvahiPoll::describe(avahi_client_errno(avahi_entry_group_get_client(group))));
            break;
        case AVAHI_ENTRY_GROUP_UNCOMMITED:
        case AVAHI_ENTRY_GROUP_REGISTERING:
            break;
        }
    }
};

LANSyncAdvertiser::LANSyncAdvertiser(QObject* parent) : QObject(parent) {}

LANSyncAdvertiser::~LANSyncAdvertiser() = default;

void LANSyncAdvertiser::publish(const Service& service)
{
    if (m_service == service && m_backend)
        return;
    m_service = service;
    if (!m_backend) {
        m_backend = std::make_unique<Backend>(this, service);
        m_backend->start();
        return;
    }
    // A new name starts its alternatives afresh; the same name keeps the one the network allowed.
    if (m_backend->service.instanceName != service.instanceName)
        m_backend->alternative = 1;
    m_backend->service = service;
    if (m_backend->client && avahi_client_get_state(m_backend->client) == AVAHI_CLIENT_S_RUNNING)
        m_backend->publish(m_backend->client);
}

void LANSyncAdvertiser::withdraw()
{
    m_service.reset();
    m_backend.reset();
    setPublishedName(std::nullopt);
}

void LANSyncAdvertiser::setLastError(std::optional<QString> error)
{
    if (std::exchange(m_lastError, error) != error)
        Q_EMIT lastErrorChanged();
}

void LANSyncAdvertiser::setPublishedName(std::optional<QString> name)
{
    if (std::exchange(m_publishedName, name) != name)
        Q_EMIT publishedNameChanged();
}

} // namespace orlentis
