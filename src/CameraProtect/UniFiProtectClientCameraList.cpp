// UniFiProtectClient's camera list: the shared load, bootstrap and integration listing, cache and list observers.
#include "CameraProtect/UniFiProtectClient.h"

#include "CameraProtect/UniFiProtectCameraLookup.h"
#include "CameraProtect/UniFiProtectClientInternal.h"
#include "CameraSupport/AppLog.h"

#include <QCoro/QCoroSignal>

namespace orlentis {

namespace {

const QString kBootstrapPath = QStringLiteral("/proxy/protect/api/bootstrap");

} // namespace

void UniFiProtectClient::waitForRestore()
{
    if (m_restored)
        return;
    m_restored = true;
    if (!m_options.cache || m_cachedBootstrap)
        return;
    const auto entry = m_options.cache->entry(m_system);
    if (!entry)
        return;
    m_cachedBootstrap = entry->bootstrap;
    m_restoredListDate = entry->listDate;
    m_streamDates = entry->streamDates;
    m_logger.info(QStringLiteral("Restored cached Protect cameras system=") + systemText(m_system) + QStringLiteral(" count=")
                  + QString::number(entry->bootstrap.cameras.size()) + QStringLiteral(" age=")
                  + QString::number(qint64(m_options.clock->now().secondsSince(entry->listDate))) + QStringLiteral("s"));
    publishListState(true);
}

bool UniFiProtectClient::hasFreshBootstrap() const
{
    if (!m_cachedBootstrap || !m_bootstrapDate || m_options.clock->now().secondsSince(*m_bootstrapDate) >= kFreshness)
        return false;
    if (m_system.usesAPIKey()) {
        for (const auto& camera : m_cachedBootstrap->cameras) {
            if (!m_streamDates.contains(camera.id))
                return false;
        }
    }
    return true;
}

bool UniFiProtectClient::needsRefresh() const
{
    if (!m_cachedBootstrap || !hasFreshBootstrap())
        return true;
    if (!m_system.usesAPIKey())
        return false;
    const auto now = m_options.clock->now();
    for (const auto& camera : m_cachedBootstrap->cameras) {
        const auto date = m_streamDates.constFind(camera.id);
        if (date == m_streamDates.constEnd() || now.secondsSince(*date) >= kStreamLifetime)
            return true;
    }
    return false;
}

QCoro::Task<UniFiProtectClient::Result<UniFiProtectBootstrap>> UniFiProtectClient::bootstrap(bool forceRefresh)
{
    auto alive = m_alive;
    auto work = m_workFinished;
    if (auto cooling = throwIfCoolingDown(); !cooling)
        co_return std::unexpected(cooling.error());
    if (m_authenticationFailure)
        co_return std::unexpected(UniFiProtectError(*m_authenticationFailure));
    waitForRestore();
    // Copied explicitly: QCoro moves from a co_returned lvalue of another type than the result.
    if (!forceRefresh && m_cachedBootstrap && hasFreshBootstrap())
        co_return Result<UniFiProtectBootstrap>(*m_cachedBootstrap);
    const int generation = m_generation;
    std::shared_ptr<Load> load = m_load;
    if (load && load->generation == generation && !load->done) {
        if (forceRefresh && !load->refetchesStreams) {
            while (!load->done) {
                co_await qCoro(work.get(), &UniFiProtectWorkSignal::finished);
                if (!*alive)
                    co_return std::unexpected(UniFiProtectError::cancelled());
            }
            co_return co_await bootstrap(true);
        }
    } else {
        load = std::make_shared<Load>();
        load->id = ++m_nextLoadID;
        load->generation = generation;
        load->refetchesStreams = forceRefresh;
        m_load = load;
        runLoad(load);
    }
    while (!load->done) {
        co_await qCoro(work.get(), &UniFiProtectWorkSignal::finished);
        if (!*alive)
            co_return std::unexpected(UniFiProtectError::cancelled());
    }
    if (m_generation != generation)
        co_return std::unexpected(UniFiProtectError::cancelled());
    const auto result = *load->result;
    if (result)
        updateRealtime();
    co_return result;
}

QCoro::Task<> UniFiProtectClient::runLoad(std::shared_ptr<Load> load)
{
    auto alive = m_alive;
    const int generation = load->generation;
    m_isRefreshing = true;
    publishListState(true);
    auto result = co_await requestBootstrap(generation, load->refetchesStreams);
    if (!*alive)
        co_return;
    if (result) {
        m_refreshError.reset();
        scheduleCacheSave();
        m_logger.info(QStringLiteral("Loaded Protect cameras system=") + systemText(m_system) + QStringLiteral(" count=")
                      + QString::number(result->cameras.size()) + QStringLiteral(" apiKey=")
                      + (m_system.usesAPIKey() ? QStringLiteral("true") : QStringLiteral("false")));
    } else if (generation == m_generation) {
        recordRefreshFailure(result.error());
        scheduleCacheSave();
    }
    if (generation == m_generation) {
        m_isRefreshing = false;
        m_streamProgress.reset();
        publishListState(true);
    }
    load->result = std::move(result);
    load->done = true;
    if (m_load == load)
        m_load.reset();
    // Wakes every caller waiting on a load; each checks its own.
    Q_EMIT m_workFinished->finished();
}

QCoro::Task<UniFiProtectClient::Result<UniFiProtectBootstrap>> UniFiProtectClient::requestBootstrap(int generation,
                                                                                                   bool refetchStreams)
{
    auto alive = m_alive;
    if (generation != m_generation)
        co_return std::unexpected(UniFiProtectError::cancelled());
    if (m_system.usesAPIKey())
        co_return co_await loadIntegrationCameras(generation, refetchStreams);
    const auto signedIn = co_await login(generation);
    if (!signedIn)
        co_return std::unexpected(signedIn.error());
    if (!*alive)
        co_return std::unexpected(UniFiProtectError::cancelled());
    // A 401 on the list means the console dropped the session (it restarted, or signed it out):
    // sign in again once, unless the console answered a login moments ago. Only the console
    // refusing the login itself is final.
    Request request{.path = kBootstrapPath, .generation = generation, .latchUnauthorized = false,
                    .maximumBytes = kMaximumBootstrapBytes};
    auto answer = co_await send(request);
    if (!*alive)
        co_return std::unexpected(UniFiProtectError::cancelled());
    const auto refused = [&] { return !answer && answer.error().is(OrlentisError::Case::authenticationTokenExpired); };
    if (refused()) {
        m_loginDate.reset();
        if (mayLogInNow()) {
            const auto signedIn = co_await login(generation);
            if (!signedIn)
                co_return std::unexpected(signedIn.error());
            if (!*alive)
                co_return std::unexpected(UniFiProtectError::cancelled());
            answer = co_await send(request);
            if (!*alive)
                co_return std::unexpected(UniFiProtectError::cancelled());
        }
        if (refused()) {
            // Signed in, yet the list is refused: a console still starting does so. It waits as
            // a failed request does, and the next login waits for its turn.
            m_loginDate.reset();
            const auto error = OrlentisError::failed(
                m_system.displayEndpoint()
                + QStringLiteral(" accepted the sign-in but not yet the camera list: the console may still be starting. "
                                 "Orlentis keeps trying."));
            coolDown(kServerErrorCooldown, error);
            m_signInFailure = error;
            co_return std::unexpected(UniFiProtectError(error));
        }
    }
    if (!answer)
        co_return std::unexpected(answer.error());
    auto decoded = UniFiProtectBootstrap::decode(answer->body);
    if (!decoded)
        co_return std::unexpected(decodeFailure(answer->body, kBootstrapPath, decoded.error().message()));
    if (generation != m_generation)
        co_return std::unexpected(UniFiProtectError::cancelled());
    m_cachedBootstrap = *decoded;
    m_bootstrapDate = m_options.clock->now();
    m_restoredListDate.reset();
    m_expiredCameraIDs.clear();
    QStringList listed;
    for (const auto& camera : decoded->cameras) {
        if (camera.isAdopted != false)
            listed.append(camera.id);
    }
    reportListed(listed);
    co_return *decoded;
}

QCoro::Task<UniFiProtectClient::Result<UniFiProtectBootstrap>> UniFiProtectClient::loadIntegrationCameras(int generation,
                                                                                                         bool refetchStreams)
{
    auto alive = m_alive;
    const Request listRequest{.path = kCamerasPath, .generation = generation, .maximumBytes = kMaximumListBytes};
    const auto answer = co_await send(listRequest);
    if (!*alive)
        co_return std::unexpected(UniFiProtectError::cancelled());
    if (!answer)
        co_return std::unexpected(answer.error());
    const auto document = nimbra::json::parse(answer->body);
    auto listed = document ? UniFiProtectCameraConfig::listFromJson(*document)
                           : nimbra::json::Decoded<QList<UniFiProtectCameraConfig>>(std::unexpected(document.error()));
    if (!listed)
        co_return std::unexpected(decodeFailure(answer->body, kCamerasPath, listed.error().message()));
    if (generation != m_generation)
        co_return std::unexpected(UniFiProtectError::cancelled());
    QHash<QString, UniFiProtectCameraConfig> cached;
    if (m_cachedBootstrap) {
        for (const auto& camera : m_cachedBootstrap->cameras)
            cached.insert(camera.id, camera);
    }
    QSet<QString> ids;
    for (auto& camera : *listed) {
        camera.isAdopted = true;
        if (const auto previous = cached.constFind(camera.id); previous != cached.constEnd()) {
            camera.channels = previous->channels;
            camera.streamIssue = previous->streamIssue;
        }
        ids.insert(camera.id);
    }
    const auto start = m_options.clock->now();
    m_streamDates = UniFiProtectCameraLookup::pruneStreamDates(m_streamDates, ids);
    UniFiProtectBootstrap assembled;
    assembled.cameras = *listed;
    m_cachedBootstrap = assembled;
    m_bootstrapDate = start;
    m_restoredListDate.reset();

    QList<UniFiProtectCameraConfig> due;
    for (const auto& camera : std::as_const(*listed)) {
        const auto date = m_streamDates.constFind(camera.id);
        if (refetchStreams || m_streamDates.isEmpty() || date == m_streamDates.constEnd()
            || start.secondsSince(*date) >= kStreamLifetime)
            due.append(camera);
    }
    UniFiProtectCameraLookup::sortByDisplayName(due);
    m_streamProgress = due.isEmpty() ? std::nullopt
                                     : std::optional(UniFiProtectStreamProgress{0, std::int64_t(due.size())});
    publishListState(true);
    std::int64_t completed = 0;
    for (const auto& camera : due) {
        if (generation != m_generation)
            co_return std::unexpected(UniFiProtectError::cancelled());
        const auto date = m_streamDates.constFind(camera.id);
        if (date != m_streamDates.constEnd() && *date > start)
            continue;
        const auto fetched = co_await fetchStreams(camera.id, generation, UniFiProtectRequestPriority::background);
        if (!*alive || generation != m_generation)
            co_return std::unexpected(UniFiProtectError::cancelled());
        if (!fetched)
            co_return std::unexpected(fetched.error());
        m_streamDates.insert(camera.id, m_options.clock->now());
        m_expiredCameraIDs.remove(camera.id);
        if (m_cachedBootstrap) {
            for (auto& stored : m_cachedBootstrap->cameras) {
                if (stored.id == camera.id) {
                    stored.channels = fetched->first;
                    stored.streamIssue = fetched->second;
                    break;
                }
            }
        }
        m_streamProgress = UniFiProtectStreamProgress{++completed, std::int64_t(due.size())};
        publishListState(false);
    }
    reportListed(QStringList(ids.begin(), ids.end()));
    co_return Result<UniFiProtectBootstrap>(m_cachedBootstrap ? *m_cachedBootstrap : assembled);
}

void UniFiProtectClient::refreshIfNeeded(bool force)
{
    waitForRestore();
    if (!force && !needsRefresh())
        return;
    [](UniFiProtectClient* client, bool force, std::shared_ptr<bool> alive) -> QCoro::Task<> {
        const auto result = co_await client->bootstrap(force);
        if (*alive && !result)
            client->recordRefreshFailure(result.error());
    }(this, force, m_alive);
}

void UniFiProtectClient::recordRefreshFailure(const UniFiProtectError& error)
{
    if (error.isCancelled())
        return;
    const QString text = error.sentence();
    if (m_refreshError != text)
        m_logger.warning(QStringLiteral("Protect camera refresh failed system=") + systemText(m_system) + QStringLiteral(" host=")
                         + m_system.displayEndpoint() + QStringLiteral(": ") + AppLog::describe(error.asOrlentisError()));
    m_refreshError = text;
    publishListState(true);
}

QCoro::Task<UniFiProtectClient::Result<QList<UniFiProtectCameraCandidate>>> UniFiProtectClient::cameraCandidates(bool forceRefresh)
{
    noteAsked();
    const auto loaded = co_await bootstrap(forceRefresh);
    if (!loaded)
        co_return std::unexpected(loaded.error());
    const auto system = refinedSystemRecord(*loaded);
    QList<UniFiProtectCameraCandidate> candidates;
    for (const auto& camera : loaded->cameras)
        candidates.append(UniFiProtectCameraCandidate::make(system, camera));
    UniFiProtectCameraLookup::sortByDisplayName(candidates);
    co_return candidates;
}

QCoro::Task<UniFiProtectClient::Result<UniFiProtectSystemRecord>> UniFiProtectClient::currentSystemRecord()
{
    const auto loaded = co_await bootstrap(false);
    if (!loaded)
        co_return std::unexpected(loaded.error());
    co_return refinedSystemRecord(*loaded);
}

UniFiProtectSystemRecord UniFiProtectClient::refinedSystemRecord(const UniFiProtectBootstrap& bootstrap) const
{
    UniFiProtectSystemRecord record = m_system;
    const UniFiProtectSystemIdentity learned = bootstrap.nvr.identity();
    const UniFiProtectSystemIdentity merged = m_system.identity.value_or(UniFiProtectSystemIdentity{}).merged(learned);
    record.identity = merged.isEmpty() ? std::nullopt : std::optional(merged);
    return record;
}

UniFiProtectCameraListState UniFiProtectClient::currentListState() const
{
    UniFiProtectCameraListState state;
    state.system = m_cachedBootstrap ? refinedSystemRecord(*m_cachedBootstrap) : m_system;
    if (m_cachedBootstrap) {
        QList<UniFiProtectCameraCandidate> candidates;
        for (const auto& camera : m_cachedBootstrap->cameras)
            candidates.append(UniFiProtectCameraCandidate::make(state.system, camera));
        UniFiProtectCameraLookup::sortByDisplayName(candidates);
        state.cameras = candidates;
        if (m_system.usesAPIKey()) {
            for (const auto& camera : m_cachedBootstrap->cameras) {
                if (!m_streamDates.contains(camera.id))
                    state.camerasAwaitingStreams.insert(camera.id);
            }
        }
    }
    state.updatedAt = m_bootstrapDate ? m_bootstrapDate : m_restoredListDate;
    state.isRefreshing = m_isRefreshing;
    state.streamProgress = m_streamProgress;
    state.error = m_refreshError;
    return state;
}

void UniFiProtectClient::reportListed(const QStringList& cameraIDs)
{
    for (const QString& id : cameraIDs)
        ++m_streamReads[id];
    Q_EMIT camerasListed(cameraIDs);
}

void UniFiProtectClient::publishListState(bool force)
{
    if (m_listObservers == 0)
        return;
    const auto now = nimbra::MonotonicClock::system()->now();
    if (!force && m_lastPublish && now - *m_lastPublish < std::chrono::milliseconds(500))
        return;
    m_lastPublish = now;
    Q_EMIT listStateChanged(currentListState());
}

void UniFiProtectClient::scheduleCacheSave()
{
    if (!m_options.cache || !m_cachedBootstrap)
        return;
    const auto listDate = m_bootstrapDate ? m_bootstrapDate : m_restoredListDate;
    if (!listDate)
        return;
    UniFiProtectCameraCache::Entry entry;
    entry.connection = UniFiProtectCameraCache::connectionFingerprint(m_system);
    entry.listDate = *listDate;
    entry.streamDates = m_streamDates;
    entry.bootstrap = *m_cachedBootstrap;
    // Small files: written in call order on this thread, so the newest list always wins.
    m_options.cache->save(entry, m_system.id);
}

void UniFiProtectClient::addListObserver()
{
    ++m_listObservers;
    waitForRestore();
    Q_EMIT listStateChanged(currentListState());
    updateRealtime();
}

void UniFiProtectClient::removeListObserver()
{
    if (m_listObservers > 0)
        --m_listObservers;
    updateRealtime();
}

} // namespace orlentis
