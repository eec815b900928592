#pragma once

#include "CameraProtect/UniFiProtectCameraListFeed.h"
#include "CameraProtect/UniFiProtectClient.h"
#include "CameraProtect/UniFiProtectPTZController.h"
#include "Models/CameraRecord.h"
#include "Models/UniFiProtectSystemRecord.h"
#include "NimbraCore/Clock.h"
#include "NimbraCore/NimbraLogger.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QList>
#include <QSet>
#include <QUuid>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace orlentis {

enum class UniFiProtectCameraLookupKind { cached, refresh, reload };

// Tells playback which cameras a console has just listed, whichever client read them.
class UniFiProtectListedCameras : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void listed(const QUuid& systemID, const QStringList& cameraIDs);
};

// At most one client per configured console, keyed by the record id; a catalog edit reaches the
// same client through update(). Resolves camera records to their console for playback and PTZ.
// Main thread only.
class UniFiProtectSessionRegistry {
public:
    template <typename T>
    using Result = std::expected<T, OrlentisError>;
    // Wrapped: GCC 12 cannot instantiate a coroutine returning std::expected of a bare smart pointer.
    struct MadeController {
        std::shared_ptr<PTZController> controller;
    };

    explicit UniFiProtectSessionRegistry(UniFiProtectClient::Options options);
    ~UniFiProtectSessionRegistry();

    // Over the shared camera cache and certificate pins.
    static UniFiProtectSessionRegistry& shared();

    UniFiProtectClient* client(const UniFiProtectSystemRecord& system);
    // Drops clients of consoles not listed, then restores each listed console's cache and starts
    // the loads that are due.
    void prewarm(const QList<UniFiProtectSystemRecord>& systems);
    void invalidate(const QUuid& systemID);
    void prune(const QSet<QUuid>& keeping);
    // Deletes every client now, as at a fresh start. Their network objects must go while the
    // application object lives (no event loop runs after it to delete them later): the application
    // calls this before it ends.
    void reset();

    // The camera lists of `systems`, one client each, as they change; the consumer starts the
    // feed once connected and destroys it to stop listening.
    std::unique_ptr<UniFiProtectCameraListFeed> cameraLists(QList<UniFiProtectSystemRecord> systems, bool forceRefresh,
                                                            bool retryAuthentication);
    QCoro::Task<Result<std::optional<UniFiProtectCameraCandidate>>> cameraCandidate(UniFiProtectCameraReference reference,
                                                                                      UniFiProtectSystemRecord system,
                                                                                      UniFiProtectCameraLookupKind lookup);
    void expireStreams(const CameraRecord& camera, const QList<UniFiProtectSystemRecord>& systems);
    // The person's Retry: a camera that could not play is read at once, not at the down pace.
    void readAgainNow(const CameraRecord& camera, const QList<UniFiProtectSystemRecord>& systems);
    // Playback was refused the camera's stream by the console / plays it (UniFiProtectClient::streamRefused).
    void streamRefused(const CameraRecord& camera, const QList<UniFiProtectSystemRecord>& systems);
    void streamPlays(const CameraRecord& camera, const QList<UniFiProtectSystemRecord>& systems);
    // How many successful reads of its console have named the camera (0 without its console).
    int streamReadCount(const CameraRecord& camera, const QList<UniFiProtectSystemRecord>& systems);
    // Every successful list read of every console, as its client reports it.
    UniFiProtectListedCameras* listedCameras() const { return m_listedCameras.get(); }
    // The wait until the console's next shared retry: cameras of one console that keep failing
    // retry together, so that one read of the console serves them all. A camera joins the retry
    // already set when it comes within its interval, else sets the next one `interval` from now.
    std::chrono::nanoseconds sharedRetryDelay(const CameraRecord& camera, const QList<UniFiProtectSystemRecord>& systems,
                                              nimbra::MonotonicClock::TimePoint now, std::chrono::nanoseconds interval);
    // Reads the camera's console list when it is not fresh (a camera that stopped because the list
    // lacked it waits for a list that names it again).
    void refreshList(const CameraRecord& camera, const QList<UniFiProtectSystemRecord>& systems);
    // Whether a playback failure means the console's list lacked the camera or its stream: a list
    // that names the camera again may end it.
    static bool isListFailure(const QString& message);
    QCoro::Task<Result<UniFiProtectStreamEndpoint>> streamEndpoint(CameraRecord camera, QList<UniFiProtectSystemRecord> systems);
    // Told when a camera record's stream resolves to another alias or address than the record keeps
    // (the console restarted, or RTSP was switched off and on): the record follows the console.
    using ReferenceFollower = std::function<void(QUuid cameraID, UniFiProtectCameraReference reference)>;
    void setReferenceFollower(ReferenceFollower follower) { m_referenceFollower = std::move(follower); }
    // No controller for a camera the console lists as fixed; a system without its local account
    // fails with ptzNeedsLocalAccountText, which the camera window shows as the reason.
    QCoro::Task<Result<MadeController>> ptzController(CameraRecord camera, QList<UniFiProtectSystemRecord> systems);
    static QString ptzNeedsLocalAccountText(const QString& systemName);

    // The configured console of a camera record: by record id, else by console identity.
    static std::optional<UniFiProtectSystemRecord> system(const CameraRecord& camera,
                                                          const QList<UniFiProtectSystemRecord>& systems);

private:
    Result<UniFiProtectSystemRecord> requireSystem(const CameraRecord& camera,
                                                   const QList<UniFiProtectSystemRecord>& systems) const;

    nimbra::NimbraLogger m_logger{QStringLiteral("UniFiProtectRegistry")};
    UniFiProtectClient::Options m_options;
    std::unique_ptr<UniFiProtectListedCameras> m_listedCameras = std::make_unique<UniFiProtectListedCameras>();
    QHash<QUuid, UniFiProtectClient*> m_clients;
    QHash<QUuid, UniFiProtectSystemRecord> m_records;
    QHash<QUuid, nimbra::MonotonicClock::TimePoint> m_sharedRetries;
    ReferenceFollower m_referenceFollower;
};

} // namespace orlentis
