#pragma once

#include "CameraPersistence/OfflineDefaultsKey.h"
#include "CameraPersistence/OfflineDefaultsStore.h"
#include "CameraONVIF/OnvifDeviceClient.h"
#include "CameraONVIF/OnvifResolvedStream.h"
#include "Models/CameraRecord.h"
#include "NimbraCore/Clock.h"
#include "NimbraCore/NimbraLogger.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace orlentis {

// The stream addresses of ONVIF cameras, shared by every playback, probe and capture of this
// process. Keeps each resolved address in memory and on this device (so the next launch skips
// the SOAP exchange), shares one resolution between concurrent openers, keeps one client per
// device address and credentials, and spaces key-frame requests per camera. Addresses are kept per
// device and credentials too: a record plays only what its own accepted login resolved, never an
// address another record of the same device learned with other credentials. A cached address is
// handed out only after the device's certificate has been checked, so a changed certificate
// fails the opening as it would without the cache. Main thread only.
class OnvifStreamRegistry {
public:
    using Result = std::expected<OnvifResolvedStream, OrlentisError>;
    // Makes the client of one device service address and credentials.
    using MakeClient = std::function<std::shared_ptr<OnvifDeviceClient>(const QUrl& endpoint, const QString& username,
                                                                        const QString& password)>;

    // What identifies one cached address.
    struct Key {
        QString endpoint;     // trimmed
        QString username;     // as stored
        QString password;     // as stored
        QString profileToken; // trimmed, empty when the record has none

        static Key from(const CameraRecord& camera);
        // "Orlentis.onvif.stream.v2." + the first 16 bytes of
        // SHA-256(endpoint \n username \n password \n token) in hex. The password is in the same
        // store as the record that holds it; the digest keeps it out of the key's name.
        OfflineDefaultsKey<std::optional<OnvifResolvedStream>> storageKey() const;

        bool operator==(const Key&) const = default;
    };

    struct ClientKey {
        QString endpoint; // the normalized device service URL
        QString username;
        QString password;

        bool operator==(const ClientKey&) const = default;
    };

    static constexpr std::chrono::seconds kKeyFrameRequestInterval{3};

    // No store keeps addresses in memory only.
    OnvifStreamRegistry(std::shared_ptr<OfflineDefaultsStore> store, std::chrono::nanoseconds keyFrameRequestInterval,
                        MakeClient makeClient,
                        std::shared_ptr<nimbra::MonotonicClock> clock = nimbra::MonotonicClock::system());
    ~OnvifStreamRegistry();
    OnvifStreamRegistry(const OnvifStreamRegistry&) = delete;
    OnvifStreamRegistry& operator=(const OnvifStreamRegistry&) = delete;

    // The process-wide registry over the shared settings store, making an OnvifClient per device
    // (setMakeClient replaces it).
    static OnvifStreamRegistry& shared();
    void setMakeClient(MakeClient makeClient);

    // A cached address of a device whose certificate is now refused is forgotten, and the
    // refusal is the result.
    QCoro::Task<Result> stream(CameraRecord camera);
    // Forgets the memory entry, the stored entry, the clients of the device and any resolution
    // under way, whose result is then handed to its waiters but not kept.
    void invalidate(const CameraRecord& camera);
    // Never fails: errors are logged. Only for cameras resolved in this process.
    QCoro::Task<> requestKeyFrame(CameraRecord camera, QString reason);
    // Drops every client and what this process resolved, as at a fresh start; addresses stored on
    // this device stay. The clients' network objects must go while the application object lives:
    // the application calls this before it ends.
    void reset();

private:
    class Resolution;

    std::shared_ptr<OnvifDeviceClient> client(const CameraRecord& camera, const QUrl& endpoint);
    QCoro::Task<Result> checkedCachedStream(CameraRecord camera, OnvifResolvedStream cached);
    QCoro::Task<> runResolution(std::shared_ptr<OnvifDeviceClient> client, std::optional<QString> profileToken,
                                Key key, std::shared_ptr<Resolution> resolution);
    void save(const OnvifResolvedStream& stream, const Key& key);

    nimbra::NimbraLogger m_logger{QStringLiteral("OnvifStreams")};
    std::shared_ptr<OfflineDefaultsStore> m_store;
    std::chrono::nanoseconds m_keyFrameRequestInterval;
    MakeClient m_makeClient;
    std::shared_ptr<nimbra::MonotonicClock> m_clock;
    QHash<Key, OnvifResolvedStream> m_streams;
    QHash<Key, std::shared_ptr<Resolution>> m_resolving;
    QHash<ClientKey, std::shared_ptr<OnvifDeviceClient>> m_clients;
    QHash<Key, nimbra::MonotonicClock::TimePoint> m_lastKeyFrameRequestAt;
    QSet<Key> m_keyFrameRequestInFlight;
    // Cleared by the destructor so a resolution finishing later leaves the registry alone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

size_t qHash(const OnvifStreamRegistry::Key& key, size_t seed = 0);
size_t qHash(const OnvifStreamRegistry::ClientKey& key, size_t seed = 0);

} // namespace orlentis
