#include "CameraPersistence/CameraCatalog.h"

#include "CameraPersistence/CameraSnapshotStore.h"
#include "CameraPersistence/CatalogRecords.h"
#include "CameraPersistence/LibraryKeys.h"
#include "CameraPersistence/LocalNetworkAddress.h"
#include "CameraPersistence/ManagedSpaceWriteLock.h"
#include "CameraSupport/AppLog.h"
#include "Models/CameraEndpointNormalizer.h"
#include "NimbraCore/QueuedCall.h"
#include "NimbraCore/UnicodeText.h"
#include "NimbraCore/UrlComponents.h"
#include "NimbraCore/UuidText.h"

#include <algorithm>

namespace orlentis {

namespace {

QString describeCamera(const CameraRecord& record)
{
    return QStringLiteral("id=") + nimbra::uuidText(record.id) + QStringLiteral(" kind=") + rawValue(record.kind);
}

bool isOnvifDevice(const CameraRecord& record, const std::optional<QString>& matchKey,
                   const std::optional<CameraDeviceIdentity>& identity)
{
    if (record.kind != CameraConnectionKind::onvif)
        return false;
    if (matchKey && CameraEndpointNormalizer::onvifMatchKey(record.endpoint) == matchKey)
        return true;
    return record.deviceIdentity && record.deviceIdentity->matches(identity);
}

std::optional<QString> lowercasedHost(const QString& address)
{
    const auto components = nimbra::UrlComponents::parse(address);
    const auto host = components ? components->host() : std::nullopt;
    return host ? std::optional(nimbra::lowercasedText(*host)) : std::nullopt;
}

} // namespace

CameraCatalog::CameraCatalog(SpaceStore store, CameraSnapshotStore* snapshotStore,
                             std::shared_ptr<nimbra::WallClock> clock, QObject* parent)
    : QObject(parent)
    , m_store(std::move(store))
    , m_snapshotStore(snapshotStore)
    , m_clock(std::move(clock))
{
    reloadFromStore();
    m_logger.info(QStringLiteral("Initialized with %1 cached camera record(s) space=%2")
                      .arg(m_cameras.size())
                      .arg(m_store.spaceID.rawValue));
}

CameraCatalog::~CameraCatalog() = default;

void CameraCatalog::rebind(const SpaceStore& store)
{
    if (!m_generations.rebind(m_store, store))
        return;
    // Nothing shown now rests on a write still under way for the Space left.
    m_revertedThrough = m_writeSequence;
    reloadFromStore();
    m_logger.info(QStringLiteral("Rebound to space=%1 with %2 camera record(s)")
                      .arg(m_store.spaceID.rawValue)
                      .arg(m_cameras.size()));
}

void CameraCatalog::reloadFromStore()
{
    publishCameras(m_store.arrayReadSynchronously(LibraryKeys::cameraRecords(), SpaceTier::shared));
    m_storedSizes = m_store.valueSynchronously(LibraryKeys::cameraVideoSizes(), SpaceTier::local);
    publishVideoSizes(m_storedSizes);
}

QFuture<void> CameraCatalog::load()
{
    return m_generations.load(
        this, m_queue,
        [store = m_store] {
            return std::pair(store.arrayReadSynchronously(LibraryKeys::cameraRecords(), SpaceTier::shared),
                             store.valueSynchronously(LibraryKeys::cameraVideoSizes(), SpaceTier::local));
        },
        [this](auto read) {
            publishCameras(std::move(read.first));
            m_storedSizes = read.second;
            publishVideoSizes(std::move(read.second));
            m_logger.info(QStringLiteral("Loaded %1 camera record(s)").arg(m_cameras.size()));
        });
}

void CameraCatalog::publishCameras(OfflineDefaultsStore::ArrayRead<CameraRecord> read)
{
    const bool changed = read.complete == m_loadFailed;
    m_loadFailed = !read.complete;
    const QList<CameraRecord> before = m_cameras;
    std::sort(read.elements.begin(), read.elements.end(), CameraRecord::alphabeticalOrder);
    m_storedCameras = read.elements;
    publishCameras(std::move(read.elements));
    // Readers of `loadFailed` listen to `camerasChanged`.
    if (changed && before == m_cameras)
        Q_EMIT camerasChanged();
}

void CameraCatalog::publishCameras(QList<CameraRecord> cameras)
{
    std::sort(cameras.begin(), cameras.end(), CameraRecord::alphabeticalOrder);
    // A camera in the list takes pictures again, also one removed earlier and now restored.
    if (m_snapshotStore) {
        for (const CameraRecord& camera : cameras)
            m_snapshotStore->reinstate(camera.id);
    }
    if (cameras == m_cameras)
        return;
    m_cameras = std::move(cameras);
    Q_EMIT camerasChanged();
}

void CameraCatalog::publishVideoSizes(VideoSizes sizes)
{
    if (sizes == m_videoSizes)
        return;
    m_videoSizes = std::move(sizes);
    Q_EMIT videoSizesChanged();
}

QFuture<CameraCatalog::WriteResult> CameraCatalog::upsert(const CameraRecord& record)
{
    CameraRecord updated = record;
    updated.updatedAt = m_clock->now();
    const bool added = catalogRecords::replaceOrAppend(m_cameras, updated);
    if (m_snapshotStore)
        m_snapshotStore->reinstate(record.id);
    touched();
    Q_EMIT camerasChanged();
    m_logger.info((added ? QStringLiteral("Added camera ") : QStringLiteral("Updated camera ")) + describeCamera(updated)
                  + QStringLiteral(" endpoint=") + updated.redactedEndpoint());
    return persist(true, false);
}

QFuture<CameraCatalog::WriteResult> CameraCatalog::remove(const CameraRecord& record)
{
    const qsizetype removed = m_cameras.removeIf([&](const CameraRecord& camera) { return camera.id == record.id; });
    if (m_snapshotStore)
        m_snapshotStore->remove(record.id);
    m_logger.info(QStringLiteral("Deleted camera ") + describeCamera(record));
    const bool hadSize = m_videoSizes.remove(record.id) > 0;
    touched();
    if (removed > 0)
        Q_EMIT camerasChanged();
    if (hadSize)
        Q_EMIT videoSizesChanged();
    return persist(true, hadSize);
}

QFuture<CameraCatalog::WriteResult> CameraCatalog::updateOrientation(const CameraOrientation& orientation,
                                                                     const QUuid& cameraID)
{
    const auto camera = std::find_if(m_cameras.begin(), m_cameras.end(),
                                     [&](const CameraRecord& record) { return record.id == cameraID; });
    if (camera == m_cameras.end() || camera->orientation == orientation)
        return QtFuture::makeReadyFuture(WriteResult());
    camera->orientation = orientation;
    camera->updatedAt = m_clock->now();
    touched();
    Q_EMIT camerasChanged();
    return persist(true, false);
}

QFuture<CameraCatalog::WriteResult> CameraCatalog::updatePTZSpeeds(const PTZSpeeds& speeds, const QUuid& cameraID)
{
    const auto camera = std::find_if(m_cameras.begin(), m_cameras.end(),
                                     [&](const CameraRecord& record) { return record.id == cameraID; });
    if (camera == m_cameras.end() || camera->ptzSpeeds == speeds)
        return QtFuture::makeReadyFuture(WriteResult());
    camera->ptzSpeeds = speeds;
    camera->updatedAt = m_clock->now();
    touched();
    Q_EMIT camerasChanged();
    return persist(true, false);
}

std::optional<CameraVideoSize> CameraCatalog::videoSize(const QUuid& cameraID) const
{
    const auto found = m_videoSizes.constFind(cameraID);
    return found == m_videoSizes.cend() ? std::nullopt : std::optional(*found);
}

double CameraCatalog::videoAspectRatio(const QUuid& cameraID) const
{
    return videoSize(cameraID).value_or(CameraVideoSize{}).aspectRatio();
}

QFuture<CameraCatalog::WriteResult> CameraCatalog::updateVideoSizeIfNeeded(const QUuid& cameraID, std::int64_t width,
                                                                           std::int64_t height)
{
    const CameraVideoSize size{width, height};
    const bool known = std::any_of(m_cameras.cbegin(), m_cameras.cend(),
                                   [&](const CameraRecord& camera) { return camera.id == cameraID; });
    if (width <= 0 || height <= 0 || !known || videoSize(cameraID) == size)
        return QtFuture::makeReadyFuture(WriteResult());
    m_videoSizes.insert(cameraID, size);
    touched();
    Q_EMIT videoSizesChanged();
    m_logger.info(QStringLiteral("Observed camera video size id=%1 width=%2 height=%3")
                      .arg(nimbra::uuidText(cameraID))
                      .arg(width)
                      .arg(height));
    return persist(false, true);
}

QFuture<CameraCatalog::WriteResult> CameraCatalog::removeVideoSize(const QUuid& cameraID)
{
    if (m_videoSizes.remove(cameraID) == 0)
        return QtFuture::makeReadyFuture(WriteResult());
    touched();
    Q_EMIT videoSizesChanged();
    return persist(false, true);
}

QList<CameraRecord> CameraCatalog::onvifCameras(const QString& endpoint,
                                                const std::optional<CameraDeviceIdentity>& identity) const
{
    const auto matchKey = CameraEndpointNormalizer::onvifMatchKey(endpoint);
    QList<CameraRecord> cameras;
    for (const CameraRecord& record : m_cameras) {
        if (isOnvifDevice(record, matchKey, identity))
            cameras.append(record);
    }
    return cameras;
}

QString CameraCatalog::mergedOnvifEndpoint(const QString& discovered, const QString& current)
{
    auto components = nimbra::UrlComponents::parse(current);
    if (!components || components->scheme.value_or(QString()).toLower() != u"https")
        return discovered;
    const auto found = nimbra::UrlComponents::parse(discovered);
    if (!found || found->scheme.value_or(QString()).toLower() != u"http")
        return discovered;
    components->percentEncodedHost = found->percentEncodedHost;
    const QString merged = components->toString();
    return QUrl(merged, QUrl::StrictMode).isValid() ? merged : current;
}

QFuture<QList<CameraRecord>> CameraCatalog::refreshOnvifCameras(const QList<CameraDeviceObservation>& observations)
{
    if (observations.isEmpty())
        return QtFuture::makeReadyFuture(QList<CameraRecord>());

    QList<CameraRecord> working = m_cameras;
    for (const CameraDeviceObservation& observation : observations) {
        const auto url = CameraEndpointNormalizer::onvifURL(observation.endpoint);
        if (!url) {
            m_logger.warning(QStringLiteral("Ignoring ONVIF discovery observation with invalid endpoint=")
                             + AppLog::redactedURL(observation.endpoint));
            continue;
        }
        const QString discovered = url->toString();
        const bool mayMove = LocalNetworkAddress::isLocalNetworkHost(url->host().value_or(QString()));
        const auto matchKey = CameraEndpointNormalizer::onvifMatchKey(observation.endpoint);
        for (CameraRecord& record : working) {
            if (!isOnvifDevice(record, matchKey, observation.identity))
                continue;
            QString endpoint = mergedOnvifEndpoint(discovered, record.endpoint);
            if (!mayMove && lowercasedHost(endpoint) != lowercasedHost(record.endpoint)) {
                // Anyone on the network can answer discovery: a public address there must not
                // take a camera, and its credentials, elsewhere.
                m_logger.warning(QStringLiteral("Ignoring ONVIF discovery address outside the local network id=")
                                 + nimbra::uuidText(record.id) + QStringLiteral(" endpoint=")
                                 + AppLog::redactedURL(discovered));
                endpoint = record.endpoint;
            }
            const CameraDeviceIdentity identity =
                record.deviceIdentity.value_or(CameraDeviceIdentity()).merged(observation.identity);
            record.endpoint = endpoint;
            record.deviceIdentity = identity.isEmpty() ? std::nullopt : std::optional(identity);
        }
    }

    QList<CameraRecord> changed;
    for (qsizetype i = 0; i < working.size(); ++i) {
        CameraRecord& record = working[i];
        const CameraRecord& previous = m_cameras[i];
        const bool endpointChanged = record.endpoint != previous.endpoint;
        if (!endpointChanged && record.deviceIdentity == previous.deviceIdentity)
            continue;
        record.updatedAt = m_clock->now();
        changed.append(record);
        if (endpointChanged) {
            const bool byIdentity = record.deviceIdentity && record.deviceIdentity->matches(previous.deviceIdentity);
            m_logger.info(QStringLiteral("Updated ONVIF camera endpoint id=%1 old=%2 new=%3 matchedBy=%4")
                              .arg(nimbra::uuidText(record.id), AppLog::redactedURL(previous.endpoint),
                                   AppLog::redactedURL(record.endpoint),
                                   byIdentity ? QStringLiteral("identity") : QStringLiteral("endpoint")));
        } else {
            m_logger.info(QStringLiteral("Updated ONVIF camera identity id=%1 endpoint=%2")
                              .arg(nimbra::uuidText(record.id), AppLog::redactedURL(record.endpoint)));
        }
    }
    if (changed.isEmpty())
        return QtFuture::makeReadyFuture(QList<CameraRecord>());

    touched();
    publishCameras(std::move(working));
    return persist(true, false).then(this, [changed](const WriteResult&) { return changed; });
}

QFuture<CameraCatalog::WriteResult> CameraCatalog::persist(bool records, bool sizes)
{
    Write write;
    std::optional<StoreError> refused;
    if (records && !ManagedSpaceWriteLock::allowsSharedWrite(m_store.spaceID)) {
        // The managed deployment owns this Space: the stored list stands, and the caller learns
        // that the change was not kept.
        const VideoSizes keptSizes = m_videoSizes;
        reloadFromStore();
        publishVideoSizes(keptSizes);
        refused = StoreError::managedSpaceReadOnly();
    } else if (records) {
        std::sort(m_cameras.begin(), m_cameras.end(), CameraRecord::alphabeticalOrder);
        Q_EMIT camerasChanged();
        write.records = m_cameras;
    }
    if (sizes)
        write.sizes = m_videoSizes;

    auto promise = std::make_shared<QPromise<WriteResult>>();
    promise->start();
    const std::uint64_t bind = m_generations.bindGeneration();
    const std::uint64_t sequence = ++m_writeSequence;
    m_queue.async([this, promise, bind, sequence, base = m_revertedThrough, refused, write = std::move(write),
                   store = m_store] {
        std::optional<WriteResult> recordsResult;
        std::optional<WriteResult> sizesResult;
        // Called before an earlier failure put the catalog back: this list still holds that change.
        const bool carriesFailed = m_lastFailedWrite > base && m_lastFailure;
        if (refused)
            recordsResult = std::unexpected(*refused);
        else if (write.records)
            recordsResult = carriesFailed ? WriteResult(std::unexpected(*m_lastFailure))
                                          : store.setSynchronously(*write.records, LibraryKeys::cameraRecords(), SpaceTier::shared);
        if (write.sizes)
            sizesResult = carriesFailed ? WriteResult(std::unexpected(*m_lastFailure))
                                        : store.setSynchronously(*write.sizes, LibraryKeys::cameraVideoSizes(), SpaceTier::local);
        const bool failed = !carriesFailed && ((write.records && !*recordsResult) || (sizesResult && !*sizesResult));
        if (failed) {
            m_lastFailedWrite = sequence;
            m_lastFailure = write.records && !*recordsResult ? recordsResult->error() : sizesResult->error();
        }
        nimbra::queueCall(
            this,
            [this, promise, bind, sequence, failed, recordsResult, sizesResult, records = write.records,
             sizes = write.sizes] {
                // An outcome for a Space no longer bound is logged but not published.
                const bool current = m_generations.isBound(bind);
                const qsizetype recordCount = records ? records->size() : 0;
                const qsizetype sizeCount = sizes ? sizes->size() : 0;
                if (recordsResult && *recordsResult) {
                    m_logger.debug(QStringLiteral("Persisted %1 camera record(s)").arg(recordCount));
                    if (current) {
                        m_generations.setLastError(std::nullopt);
                        if (records)
                            m_storedCameras = *records;
                    }
                } else if (recordsResult) {
                    m_logger.error(QStringLiteral("Failed to persist camera records: ")
                                       + AppLog::describe(recordsResult->error()),
                                   recordsResult->error().errorInfo());
                    if (current)
                        m_generations.setLastError(recordsResult->error());
                }
                if (sizesResult && *sizesResult) {
                    m_logger.debug(QStringLiteral("Persisted %1 camera video size(s)").arg(sizeCount));
                    if (current && sizes)
                        m_storedSizes = *sizes;
                } else if (sizesResult) {
                    m_logger.error(QStringLiteral("Failed to persist camera video sizes: ")
                                       + AppLog::describe(sizesResult->error()),
                                   sizesResult->error().errorInfo());
                    if (current)
                        m_generations.setLastError(sizesResult->error());
                }
                if (failed && current) {
                    // The change that failed, and every change made on top of it since, are undone:
                    // the catalog shows what is stored, and no later write saves them.
                    m_revertedThrough = sequence;
                    touched();
                    m_logger.info(QStringLiteral("Put the cameras back to what is stored after a failed save"));
                    const VideoSizes storedSizes = m_storedSizes;
                    publishCameras(QList<CameraRecord>(m_storedCameras));
                    publishVideoSizes(storedSizes);
                }
                WriteResult result;
                if (recordsResult && !*recordsResult)
                    result = *recordsResult;
                else if (sizesResult && !*sizesResult)
                    result = *sizesResult;
                promise->addResult(result);
                promise->finish();
            });
    });
    return promise->future();
}

} // namespace orlentis
