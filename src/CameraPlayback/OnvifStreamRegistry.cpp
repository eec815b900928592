#include "CameraPlayback/OnvifStreamRegistry.h"

#include "CameraONVIF/OnvifClient.h"
#include "CameraSupport/AppLog.h"
#include "Models/CameraEndpointNormalizer.h"
#include "NimbraCore/ProcessWide.h"
#include "NimbraCore/UnicodeText.h"
#include "NimbraCore/UuidText.h"

#include <QCryptographicHash>

#include <coroutine>
#include <vector>

namespace orlentis {

namespace {

QString cameraText(const CameraRecord& camera)
{
    return nimbra::uuidText(camera.id);
}

} // namespace

// One resolution under way, awaited by its owner and every concurrent opener of the same key.
class OnvifStreamRegistry::Resolution {
public:
    void finish(Result result)
    {
        m_result = std::move(result);
        auto waiters = std::move(m_waiters);
        for (auto waiter : waiters)
            waiter.resume();
    }

    struct Awaiter {
        Resolution& resolution;
        bool await_ready() const { return resolution.m_result.has_value(); }
        void await_suspend(std::coroutine_handle<> handle) { resolution.m_waiters.push_back(handle); }
        Result await_resume() const { return *resolution.m_result; }
    };
    Awaiter operator co_await() { return Awaiter{*this}; }

private:
    std::optional<Result> m_result;
    std::vector<std::coroutine_handle<>> m_waiters;
};

OnvifStreamRegistry::Key OnvifStreamRegistry::Key::from(const CameraRecord& camera)
{
    return Key{nimbra::trimmedText(camera.endpoint), camera.username, camera.password,
               camera.profileToken ? nimbra::trimmedText(*camera.profileToken) : QString()};
}

OfflineDefaultsKey<std::optional<OnvifResolvedStream>> OnvifStreamRegistry::Key::storageKey() const
{
    QByteArray input = endpoint.toUtf8();
    input += '\n';
    input += username.toUtf8();
    input += '\n';
    input += password.toUtf8();
    input += '\n';
    input += profileToken.toUtf8();
    const QByteArray digest = QCryptographicHash::hash(input, QCryptographicHash::Sha256).left(16);
    // v1 entries were shared by every password of a user name: they are never read again.
    return {QStringLiteral("onvif.stream.v2.") + QString::fromLatin1(digest.toHex()), std::nullopt};
}

size_t qHash(const OnvifStreamRegistry::Key& key, size_t seed)
{
    return qHashMulti(seed, key.endpoint, key.username, key.password, key.profileToken);
}

size_t qHash(const OnvifStreamRegistry::ClientKey& key, size_t seed)
{
    return qHashMulti(seed, key.endpoint, key.username, key.password);
}

OnvifStreamRegistry::OnvifStreamRegistry(std::shared_ptr<OfflineDefaultsStore> store,
                                         std::chrono::nanoseconds keyFrameRequestInterval, MakeClient makeClient,
                                         std::shared_ptr<nimbra::MonotonicClock> clock)
    : m_store(std::move(store))
    , m_keyFrameRequestInterval(keyFrameRequestInterval)
    , m_makeClient(std::move(makeClient))
    , m_clock(std::move(clock))
{
}

OnvifStreamRegistry::~OnvifStreamRegistry()
{
    *m_alive = false;
}

OnvifStreamRegistry& OnvifStreamRegistry::shared()
{
    static nimbra::ProcessWide<OnvifStreamRegistry> registry([] {
        return std::make_shared<OnvifStreamRegistry>(
            OfflineDefaultsStore::shared(), kKeyFrameRequestInterval,
            [](const QUrl& endpoint, const QString& username, const QString& password) {
                return std::make_shared<OnvifClient>(endpoint, username, password);
            });
    });
    return *registry;
}

void OnvifStreamRegistry::setMakeClient(MakeClient makeClient)
{
    m_makeClient = std::move(makeClient);
    m_clients.clear();
}

QCoro::Task<OnvifStreamRegistry::Result> OnvifStreamRegistry::stream(CameraRecord camera)
{
    const Key key = Key::from(camera);
    if (const auto cached = m_streams.constFind(key); cached != m_streams.constEnd()) {
        const OnvifResolvedStream held = *cached;
        co_return co_await checkedCachedStream(std::move(camera), held);
    }

    if (m_store) {
        if (auto stored = m_store->valueSynchronously(key.storageKey())) {
            m_logger.info(QStringLiteral("ONVIF stream address restored from this device camera=") + cameraText(camera)
                          + QStringLiteral(" streamURL=") + AppLog::redactedURL(stored->streamURL));
            m_streams.insert(key, *stored);
            co_return co_await checkedCachedStream(std::move(camera), *stored);
        }
    }

    if (auto running = m_resolving.value(key)) {
        auto result = co_await *running;
        co_return result;
    }

    const auto endpoint = CameraEndpointNormalizer::onvifURL(camera.endpoint);
    if (!endpoint)
        co_return std::unexpected(endpoint.error());
    auto deviceClient = client(camera, QUrl(endpoint->toString(), QUrl::StrictMode));
    if (!deviceClient) {
        co_return std::unexpected(OrlentisError::unsupportedPlatform(
            QStringLiteral("ONVIF cameras cannot be played in this version. Add the camera with its RTSP address instead.")));
    }

    auto resolution = std::make_shared<Resolution>();
    m_resolving.insert(key, resolution);
    // Runs apart from this caller: a caller that stops waiting does not end the resolution.
    runResolution(deviceClient, camera.profileToken, key, resolution);
    auto result = co_await *resolution;
    co_return result;
}

QCoro::Task<OnvifStreamRegistry::Result> OnvifStreamRegistry::checkedCachedStream(CameraRecord camera,
                                                                                OnvifResolvedStream cached)
{
    // The resolution a cached address skips is what would have met a changed certificate: without
    // this check the picture plays on while every other ONVIF call of the device is refused.
    const auto endpoint = CameraEndpointNormalizer::onvifURL(camera.endpoint);
    auto deviceClient = endpoint ? client(camera, QUrl(endpoint->toString(), QUrl::StrictMode)) : nullptr;
    if (!deviceClient)
        co_return cached;
    auto alive = m_alive;
    auto checked = co_await deviceClient->checkCertificate();
    if (checked)
        co_return cached;
    if (*alive) {
        m_logger.warning(QStringLiteral("ONVIF cached stream address not used: the device's certificate is refused camera=")
                         + cameraText(camera));
        // The address came from the device behind the old certificate: once the person accepts the
        // new one, it is asked of the device again.
        invalidate(camera);
    }
    co_return std::unexpected(checked.error());
}

QCoro::Task<> OnvifStreamRegistry::runResolution(std::shared_ptr<OnvifDeviceClient> client,
                                                 std::optional<QString> profileToken, Key key,
                                                 std::shared_ptr<Resolution> resolution)
{
    auto alive = m_alive;
    auto result = co_await client->resolveStream(std::move(profileToken));
    // Only the resolution still registered for its key may fill the caches: an invalidation
    // made meanwhile declared this address stale, and a late result must not bring it back.
    if (*alive && m_resolving.value(key) == resolution) {
        m_resolving.remove(key);
        if (result) {
            m_streams.insert(key, *result);
            save(*result, key);
        }
    }
    resolution->finish(std::move(result));
}

std::shared_ptr<OnvifDeviceClient> OnvifStreamRegistry::client(const CameraRecord& camera, const QUrl& endpoint)
{
    const ClientKey clientKey{endpoint.toString(QUrl::FullyEncoded), camera.username, camera.password};
    if (auto existing = m_clients.value(clientKey))
        return existing;
    if (!m_makeClient)
        return nullptr;
    auto made = m_makeClient(endpoint, camera.username, camera.password);
    if (made)
        m_clients.insert(clientKey, made);
    return made;
}

void OnvifStreamRegistry::save(const OnvifResolvedStream& stream, const Key& key)
{
    if (!m_store)
        return;
    // An address with credentials in it stays in memory: the store is no place for passwords.
    const QUrl url(stream.streamURL);
    if (!url.userName().isEmpty() || !url.password().isEmpty())
        return;
    if (auto written = m_store->setSynchronously(std::optional<OnvifResolvedStream>(stream), key.storageKey());
        !written) {
        m_logger.warning(QStringLiteral("ONVIF stream address could not be saved: ") + AppLog::describe(written.error()));
    }
}

void OnvifStreamRegistry::invalidate(const CameraRecord& camera)
{
    const Key key = Key::from(camera);
    m_resolving.remove(key);

    // Clients are keyed by the normalized device address, so the record's endpoint is
    // normalized the same way before comparing (a bare host would otherwise never match).
    const auto normalized = CameraEndpointNormalizer::onvifURL(camera.endpoint);
    const QString clientEndpoint =
        normalized ? QUrl(normalized->toString(), QUrl::StrictMode).toString(QUrl::FullyEncoded) : key.endpoint;
    m_clients.removeIf([&](const auto& entry) {
        return entry.key().endpoint == clientEndpoint && entry.key().username == key.username;
    });

    const bool hadStream = m_streams.remove(key) > 0;
    bool hadStored = false;
    if (m_store) {
        const auto storageKey = key.storageKey();
        if (m_store->hasValue(storageKey)) {
            hadStored = true;
            (void)m_store->remove(storageKey);
        }
    }
    if (hadStream || hadStored)
        m_logger.info(QStringLiteral("ONVIF stream address forgotten camera=") + cameraText(camera));
}

void OnvifStreamRegistry::reset()
{
    // A resolution still running finds itself no longer registered and keeps nothing.
    m_resolving.clear();
    m_clients.clear();
    m_streams.clear();
    m_lastKeyFrameRequestAt.clear();
    m_keyFrameRequestInFlight.clear();
}

QCoro::Task<> OnvifStreamRegistry::requestKeyFrame(CameraRecord camera, QString reason)
{
    const Key key = Key::from(camera);
    const auto cached = m_streams.constFind(key);
    if (cached == m_streams.constEnd())
        co_return;
    const OnvifResolvedStream stream = *cached;
    const auto now = m_clock->now();
    if (const auto last = m_lastKeyFrameRequestAt.constFind(key);
        last != m_lastKeyFrameRequestAt.constEnd() && now - *last < m_keyFrameRequestInterval) {
        co_return;
    }
    if (m_keyFrameRequestInFlight.contains(key))
        co_return;
    const auto endpoint = CameraEndpointNormalizer::onvifURL(camera.endpoint);
    if (!endpoint)
        co_return;
    auto deviceClient = client(camera, QUrl(endpoint->toString(), QUrl::StrictMode));
    if (!deviceClient)
        co_return;

    m_lastKeyFrameRequestAt.insert(key, now);
    m_keyFrameRequestInFlight.insert(key);
    auto alive = m_alive;
    const auto result = co_await deviceClient->setSynchronizationPoint(stream.mediaURL, stream.profileToken);
    if (!*alive)
        co_return;
    if (result) {
        m_logger.info(QStringLiteral("ONVIF key frame requested camera=") + cameraText(camera)
                      + QStringLiteral(" reason=") + reason);
    } else {
        m_logger.warning(QStringLiteral("ONVIF key frame request failed camera=") + cameraText(camera)
                         + QStringLiteral(" reason=") + reason + QStringLiteral(": ")
                         + AppLog::describe(result.error()));
    }
    m_keyFrameRequestInFlight.remove(key);
}

} // namespace orlentis
