// UniFiProtectClient's stream addresses: per-camera stream documents, playable URLs and stream creation.
#include "CameraProtect/UniFiProtectClient.h"

#include "CameraProtect/UniFiProtectCameraLookup.h"
#include "CameraProtect/UniFiProtectClientInternal.h"
#include "CameraProtect/UniFiProtectStreamDocument.h"
#include "CameraSupport/PeerText.h"
#include "CameraSupport/StreamAddressLog.h"

#include <QCoro/QCoroSignal>

namespace orlentis {

namespace {

OrlentisError notAdopted()
{
    return OrlentisError::invalidConfiguration(UniFiProtectClient::notAdoptedText());
}

OrlentisError noEnabledStream()
{
    return OrlentisError::invalidConfiguration(UniFiProtectClient::noEnabledStreamText());
}

} // namespace

QString UniFiProtectClient::notAdoptedText()
{
    return QStringLiteral(
        "UniFi Protect does not list this camera as adopted now. Orlentis plays it again by itself as soon as the console "
        "lists it.");
}

QString UniFiProtectClient::switchedOffStreamText()
{
    return QStringLiteral("Turn on this stream in UniFi Protect, or edit this camera to play another of its streams. "
                          "Orlentis keeps checking and plays it once it is on.");
}

QString UniFiProtectClient::refusedStreamText()
{
    return QStringLiteral("The UniFi Protect console refused this camera's stream, though it lists the stream as on. "
                          "Orlentis keeps trying and plays it once the console serves it.");
}

QString UniFiProtectClient::noEnabledStreamText()
{
    return QStringLiteral(
        "No enabled stream is available for this camera. Enable a stream in Protect or in the camera discovery screen.");
}

QCoro::Task<UniFiProtectClient::Result<std::pair<QList<UniFiProtectCameraChannelConfig>, std::optional<QString>>>>
UniFiProtectClient::fetchStreams(QString cameraID, int generation, UniFiProtectRequestPriority priority)
{
    using Fetched = std::pair<QList<UniFiProtectCameraChannelConfig>, std::optional<QString>>;
    const auto segment = UniFiProtectStreamDocument::pathSegment(cameraID);
    if (!segment)
        co_return std::unexpected(UniFiProtectError(segment.error()));
    const QString path = kCamerasPath + u'/' + *segment + QStringLiteral("/rtsps-stream");
    const Request streamRequest{.path = path, .generation = generation, .priority = priority};
    const auto answer = co_await send(streamRequest);
    const auto missing = [](const UniFiProtectError& error) {
        const auto* shared = error.orlentisError();
        return shared && shared->errorCase() == OrlentisError::Case::networkRequestFailed
               && (shared->statusCode() == 400 || shared->statusCode() == 404);
    };
    if (!answer) {
        if (missing(answer.error()))
            co_return Fetched{{}, QStringLiteral("Protect did not provide streams for this camera.")};
        co_return std::unexpected(answer.error());
    }
    auto channels = UniFiProtectStreamDocument::streamChannels(answer->body);
    if (!channels) {
        if (channels.error().errorCase() == OrlentisError::Case::failed)
            co_return std::unexpected(decodeFailure(answer->body, kCamerasPath + QStringLiteral("/<id>/rtsps-stream"),
                                                    QStringLiteral("not a JSON object")));
        co_return std::unexpected(UniFiProtectError(channels.error()));
    }
    co_return Fetched{*channels, std::nullopt};
}

bool UniFiProtectClient::hasUsableCachedStreams(const QString& cameraID) const
{
    if (m_expiredCameraIDs.contains(cameraID))
        return false;
    if (!m_system.usesAPIKey())
        return true;
    return m_streamDates.contains(cameraID);
}

UniFiProtectCameraCandidate UniFiProtectClient::candidateFor(const UniFiProtectCameraConfig& camera) const
{
    return UniFiProtectCameraCandidate::make(m_cachedBootstrap ? refinedSystemRecord(*m_cachedBootstrap) : m_system, camera);
}

std::optional<UniFiProtectCameraCandidate> UniFiProtectClient::cachedCameraCandidate(const UniFiProtectCameraReference& reference)
{
    waitForRestore();
    if (!m_cachedBootstrap)
        return std::nullopt;
    const auto camera = UniFiProtectCameraLookup::camera(reference, *m_cachedBootstrap);
    if (!camera || !hasUsableCachedStreams(camera->id))
        return std::nullopt;
    refreshIfNeeded(false);
    return candidateFor(*camera);
}

QCoro::Task<UniFiProtectClient::Result<std::optional<UniFiProtectCameraCandidate>>>
UniFiProtectClient::cameraCandidate(UniFiProtectCameraReference reference, bool refresh)
{
    using Found = std::optional<UniFiProtectCameraCandidate>;
    waitForRestore();
    const auto cached = m_cachedBootstrap ? UniFiProtectCameraLookup::camera(reference, *m_cachedBootstrap) : std::nullopt;
    if (!refresh && cached && hasUsableCachedStreams(cached->id)) {
        refreshIfNeeded(false);
        co_return Found(candidateFor(*cached));
    }
    if (m_system.usesAPIKey()) {
        const QString id = cached ? cached->id : reference.cameraID;
        const auto fetched = co_await fetchCamera(id);
        if (!fetched) {
            if (refresh)
                co_return std::unexpected(fetched.error());
            // Streams that failed since they were read are no fallback: playing them again only
            // meets the same failure (an alias the console no longer serves answers 404).
            const bool usable = cached && !m_expiredCameraIDs.contains(cached->id)
                                && std::any_of(cached->channels.begin(), cached->channels.end(),
                                               [](const auto& channel) { return channel.isUsableRTSPStream(); });
            if (usable)
                co_return Found(candidateFor(*cached));
            co_return std::unexpected(fetched.error());
        }
        if (*fetched) {
            refreshIfNeeded(false);
            co_return Found(candidateFor(**fetched));
        }
        // The console has no camera of that id (any more): only a list read now tells whether
        // it is gone or listed under another id; the list in memory may still name it.
        const auto loaded = co_await bootstrap(true);
        if (!loaded)
            co_return std::unexpected(loaded.error());
        const auto camera = UniFiProtectCameraLookup::camera(reference, *loaded);
        co_return camera ? Found(candidateFor(*camera)) : Found();
    }
    const bool force = refresh || (cached && m_expiredCameraIDs.contains(cached->id));
    const auto loaded = co_await bootstrap(force);
    if (!loaded)
        co_return std::unexpected(loaded.error());
    const auto camera = UniFiProtectCameraLookup::camera(reference, *loaded);
    co_return camera ? Found(candidateFor(*camera)) : Found();
}

QCoro::Task<UniFiProtectClient::Result<std::optional<UniFiProtectCameraConfig>>> UniFiProtectClient::fetchCamera(QString id)
{
    auto alive = m_alive;
    const int generation = m_generation;
    const auto segment = UniFiProtectStreamDocument::pathSegment(id);
    if (!segment)
        co_return std::unexpected(UniFiProtectError(segment.error()));
    const QString path = kCamerasPath + u'/' + *segment;
    const Request cameraRequest{.path = path, .generation = generation, .maximumBytes = kMaximumListBytes};
    const auto answer = co_await send(cameraRequest);
    if (!*alive)
        co_return std::unexpected(UniFiProtectError::cancelled());
    if (!answer) {
        const auto* shared = answer.error().orlentisError();
        if (shared && shared->errorCase() == OrlentisError::Case::networkRequestFailed
            && (shared->statusCode() == 400 || shared->statusCode() == 404))
            co_return std::optional<UniFiProtectCameraConfig>();
        co_return std::unexpected(answer.error());
    }
    const auto object = nimbra::json::parseObject(answer->body);
    auto camera = object ? UniFiProtectCameraConfig::fromJson(*object)
                         : nimbra::json::Decoded<UniFiProtectCameraConfig>(std::unexpected(object.error()));
    if (!camera)
        co_return std::unexpected(decodeFailure(answer->body, kCamerasPath + QStringLiteral("/<id>"), camera.error().message()));
    camera->isAdopted = true;
    const auto streams = co_await fetchStreams(camera->id, generation, UniFiProtectRequestPriority::foreground);
    if (!*alive || generation != m_generation)
        co_return std::unexpected(UniFiProtectError::cancelled());
    if (!streams)
        co_return std::unexpected(streams.error());
    m_streamDates.insert(camera->id, m_options.clock->now());
    m_expiredCameraIDs.remove(camera->id);
    camera->channels = streams->first;
    camera->streamIssue = streams->second;
    if (m_cachedBootstrap) {
        bool replaced = false;
        for (auto& stored : m_cachedBootstrap->cameras) {
            if (stored.id == camera->id) {
                stored = *camera;
                replaced = true;
                break;
            }
        }
        if (!replaced)
            m_cachedBootstrap->cameras.append(*camera);
    }
    publishListState(true);
    scheduleCacheSave();
    reportListed({camera->id});
    co_return std::optional(*camera);
}

void UniFiProtectClient::expireStreams(const UniFiProtectCameraReference& reference)
{
    const auto camera = m_cachedBootstrap ? UniFiProtectCameraLookup::camera(reference, *m_cachedBootstrap) : std::nullopt;
    m_expiredCameraIDs.insert(camera ? camera->id : reference.cameraID);
}

void UniFiProtectClient::readAgainNow(const UniFiProtectCameraReference& reference)
{
    m_cannotPlayYet.remove(cameraIDOf(reference));
    expireStreams(reference);
}

void UniFiProtectClient::streamRefused(const UniFiProtectCameraReference& reference)
{
    const QString id = cameraIDOf(reference);
    const auto now = m_options.clock->now();
    const auto known = m_cannotPlayYet.constFind(id);
    // The sentence alone, without a "connection failed" title: the console answered, and refused.
    m_cannotPlayYet.insert(id, CannotPlayYet{known != m_cannotPlayYet.constEnd() ? known->since : now, now,
                                             UniFiProtectError(OrlentisError::failed(refusedStreamText())), true});
    // A console that renamed the alias refuses the old one: the next read reads the streams anew.
    m_expiredCameraIDs.insert(id);
}

void UniFiProtectClient::streamPlays(const UniFiProtectCameraReference& reference)
{
    const QString id = cameraIDOf(reference);
    if (const auto waiting = m_cannotPlayYet.constFind(id); waiting != m_cannotPlayYet.constEnd() && waiting->refused)
        m_cannotPlayYet.remove(id);
}

int UniFiProtectClient::streamReadCount(const UniFiProtectCameraReference& reference) const
{
    const auto camera = m_cachedBootstrap ? UniFiProtectCameraLookup::camera(reference, *m_cachedBootstrap) : std::nullopt;
    return m_streamReads.value(camera ? camera->id : reference.cameraID);
}

bool UniFiProtectClient::hasFreshStreams(const QString& cameraID) const
{
    if (hasFreshBootstrap())
        return true;
    // An API key reads one camera at a time; dates restored from the cache are no read of ours.
    if (!m_system.usesAPIKey() || !m_streamReads.contains(cameraID))
        return false;
    const auto date = m_streamDates.constFind(cameraID);
    return date != m_streamDates.constEnd() && m_options.clock->now().secondsSince(*date) < kFreshness;
}

QCoro::Task<UniFiProtectClient::Result<QUrl>> UniFiProtectClient::streamURL(UniFiProtectCameraReference reference, bool useSRTP)
{
    const auto resolved = co_await resolveStream(std::move(reference), useSRTP);
    if (!resolved)
        co_return std::unexpected(resolved.error());
    co_return resolved->first;
}

QString UniFiProtectClient::cameraIDOf(const UniFiProtectCameraReference& reference) const
{
    const auto camera = m_cachedBootstrap ? UniFiProtectCameraLookup::camera(reference, *m_cachedBootstrap) : std::nullopt;
    return camera ? camera->id : reference.cameraID;
}

QCoro::Task<UniFiProtectClient::Result<std::pair<QUrl, UniFiProtectCameraChannelConfig>>> UniFiProtectClient::resolveStream(
    UniFiProtectCameraReference reference, bool useSRTP)
{
    auto alive = m_alive;
    const int generation = m_generation;
    noteAsked();
    waitForRestore();
    const QString id = cameraIDOf(reference);
    if (const auto waiting = m_cannotPlayYet.find(id); waiting != m_cannotPlayYet.end()) {
        const auto now = m_options.clock->now();
        // A second under the down wait: a view retrying at that pace always finds its read due.
        if (now.secondsSince(waiting->readAt) < downWait(now.secondsSince(waiting->since)) - 1)
            co_return std::unexpected(waiting->error);
        // This read is the one of its interval: views asking meanwhile get its answer.
        waiting->readAt = now;
    }
    bool cannotPlayYet = false;
    auto resolved = co_await readStream(reference, useSRTP, cannotPlayYet);
    if (!*alive || generation != m_generation)
        co_return resolved;
    if (resolved) {
        // A refused stream stays refused until it plays: the views asking meanwhile are told so.
        if (const auto waiting = m_cannotPlayYet.constFind(id); waiting == m_cannotPlayYet.constEnd() || !waiting->refused)
            m_cannotPlayYet.remove(id);
    } else if (cannotPlayYet) {
        const auto now = m_options.clock->now();
        const auto known = m_cannotPlayYet.constFind(id);
        m_cannotPlayYet.insert(id, CannotPlayYet{known != m_cannotPlayYet.constEnd() ? known->since : now, now, resolved.error()});
    }
    co_return resolved;
}

void UniFiProtectClient::cameraChangedOnEvents(const QString& cameraID)
{
    const auto waiting = m_cannotPlayYet.find(cameraID);
    if (waiting == m_cannotPlayYet.end())
        return;
    m_logger.info(QStringLiteral("Protect events report a change of a camera that could not play system=") + systemText(m_system));
    waiting->readAt = waiting->since.addingSeconds(-kDownForLongCooldown);
    m_expiredCameraIDs.insert(cameraID);
    reportListed({cameraID});
}

QCoro::Task<UniFiProtectClient::Result<std::pair<QUrl, UniFiProtectCameraChannelConfig>>> UniFiProtectClient::readStream(
    UniFiProtectCameraReference reference, bool useSRTP, bool& cannotPlayYet)
{
    using Resolved = std::pair<QUrl, UniFiProtectCameraChannelConfig>;
    auto found = co_await cameraCandidate(reference, false);
    if (!found)
        co_return std::unexpected(found.error());
    const auto needsAnotherLook = [&](const std::optional<UniFiProtectCameraCandidate>& candidate) {
        if (!candidate)
            return false;
        const auto channel = UniFiProtectCameraLookup::channel(reference, candidate->camera);
        return candidate->camera.isAdopted == false || candidate->camera.isConnected == false || !channel
               || !channel->isUsableRTSPStream();
    };
    // Streams read moments ago (by another camera's retry) are the console's word: a second look
    // would only read them again, for every camera the read woke.
    if (*found && !hasFreshStreams((*found)->camera.id) && needsAnotherLook(*found)) {
        found = co_await cameraCandidate(reference, true);
        if (!found)
            co_return std::unexpected(found.error());
    }
    const auto& candidate = *found;
    if (!candidate || candidate->camera.isAdopted == false)
        co_return std::unexpected(UniFiProtectError(notAdopted()));
    const auto& camera = candidate->camera;
    if (camera.isConnected == false) {
        // The name and state are the console's text: plain, and cut, in a sentence the person reads.
        const QString name = camera.name ? PeerText::plain(*camera.name) : QStringLiteral("this camera");
        const QString state = camera.state ? PeerText::plain(QString(*camera.state).replace(u'_', u' ').toLower())
                                           : QStringLiteral("disconnected");
        cannotPlayYet = true;
        co_return std::unexpected(UniFiProtectError(OrlentisError::streamingConnectionFailed(
            QStringLiteral("UniFi Protect reports ") + name + QStringLiteral(" is ") + state
            + QStringLiteral(". Playback will resume when it reconnects."))));
    }
    const auto channel = UniFiProtectCameraLookup::channel(reference, camera);
    const QString streamKey = camera.id + u'/' + QString::number(reference.channelID.value_or(-1));
    if (!channel || !channel->isUsableRTSPStream()) {
        // A stream this camera played before and the console does not list now is most often a
        // console still starting (its list comes before its streams): look again at the next try.
        // Still off minutes later, someone switched it off: the person is told where to turn it on.
        // Playback marks the stream to be read again when no read has come since this failure.
        if (reference.hasUsableRTSPReference()) {
            cannotPlayYet = true;
            const auto now = m_options.clock->now();
            const auto since = m_missingStreamSince.constFind(streamKey);
            if (since == m_missingStreamSince.constEnd())
                m_missingStreamSince.insert(streamKey, now);
            else if (now.secondsSince(*since) >= kSwitchedOffStreamPatience)
                // The sentence alone, without a "connection failed" title: nothing failed to connect.
                co_return std::unexpected(UniFiProtectError(OrlentisError::failed(switchedOffStreamText())));
            co_return std::unexpected(UniFiProtectError(OrlentisError::streamingConnectionFailed(
                QStringLiteral("UniFi Protect does not offer this stream right now. Playback will resume when it does."))));
        }
        co_return std::unexpected(UniFiProtectError(noEnabledStream()));
    }
    m_missingStreamSince.remove(streamKey);
    if (channel->streamURL) {
        auto playable = UniFiProtectStreamDocument::playbackURL(*channel->streamURL, useSRTP);
        if (!playable)
            co_return std::unexpected(UniFiProtectError(playable.error()));
        // The console's pin and the API key belong to the host the person configured: an address
        // the console names on another host plays from that host, keeping scheme, port and path.
        if (playable->host().compare(m_system.host, Qt::CaseInsensitive) != 0) {
            const QUrl advertised = *playable;
            playable->setHost(m_system.host);
            m_logger.warning(QStringLiteral("Protect stream address names another host; using the configured host advertised=")
                             + StreamAddressLog::text(advertised) + QStringLiteral(" used=") + StreamAddressLog::text(*playable));
        }
        co_return Resolved{*playable, *channel};
    }
    const auto& ports = m_cachedBootstrap ? std::optional(m_cachedBootstrap->nvr.ports) : std::nullopt;
    std::optional<std::int64_t> port;
    QString scheme;
    if (ports && ports->rtsps) {
        port = ports->rtsps;
        scheme = QStringLiteral("rtsps");
    } else if (ports && ports->rtsp) {
        port = ports->rtsp;
        scheme = QStringLiteral("rtsp");
    }
    if (!port || *port < 1 || *port > 65535)
        co_return std::unexpected(UniFiProtectError(
            OrlentisError::invalidConfiguration(QStringLiteral("Protect did not report a usable streaming endpoint."))));
    const auto alias = UniFiProtectStreamDocument::pathSegment(channel->rtspAlias.value_or(QString()));
    if (!alias)
        co_return std::unexpected(UniFiProtectError(OrlentisError::networkInvalidResponse()));
    QUrl address;
    address.setScheme(scheme);
    address.setHost(m_system.host);
    address.setPort(int(*port));
    address.setPath(u'/' + *alias, QUrl::StrictMode);
    if (!address.isValid())
        co_return std::unexpected(UniFiProtectError(OrlentisError::networkInvalidResponse()));
    auto playable = UniFiProtectStreamDocument::playbackURL(address.toString(QUrl::FullyEncoded), useSRTP);
    if (!playable)
        co_return std::unexpected(UniFiProtectError(playable.error()));
    co_return Resolved{*playable, *channel};
}

QCoro::Task<UniFiProtectClient::Result<UniFiProtectStreamEndpoint>> UniFiProtectClient::streamEndpoint(
    UniFiProtectCameraReference reference, bool useSRTP)
{
    const auto resolved = co_await resolveStream(reference, useSRTP);
    if (!resolved)
        co_return std::unexpected(resolved.error());
    co_return UniFiProtectStreamEndpoint{resolved->first, serverCertificate(), resolved->second};
}

QCoro::Task<UniFiProtectClient::Result<void>> UniFiProtectClient::enableStream(QString cameraID)
{
    auto alive = m_alive;
    auto work = m_workFinished;
    if (const auto running = m_enablingStreams.value(cameraID)) {
        while (!running->done) {
            co_await qCoro(work.get(), &UniFiProtectWorkSignal::finished);
            if (!*alive)
                co_return std::unexpected(UniFiProtectError::cancelled());
        }
        co_return Result<void>(*running->voidResult);
    }
    const int generation = m_generation;
    auto task = std::make_shared<Load>();
    task->generation = generation;
    m_enablingStreams.insert(cameraID, task);
    const auto finish = [&](Result<void> result) {
        task->voidResult = result;
        task->done = true;
        if (generation == m_generation && m_enablingStreams.value(cameraID) == task)
            m_enablingStreams.remove(cameraID);
        Q_EMIT m_workFinished->finished();
        return result;
    };

    const auto loaded = co_await bootstrap(false);
    if (!*alive)
        co_return std::unexpected(UniFiProtectError::cancelled());
    if (!loaded)
        co_return finish(std::unexpected(loaded.error()));
    const auto camera = std::find_if(loaded->cameras.begin(), loaded->cameras.end(),
                                     [&](const auto& camera) { return camera.id == cameraID; });
    if (camera == loaded->cameras.end() || camera->isAdopted == false)
        co_return finish(std::unexpected(UniFiProtectError(OrlentisError::invalidConfiguration(
            QStringLiteral("Adopt this camera in Protect before enabling its stream.")))));
    if (std::any_of(camera->channels.begin(), camera->channels.end(), [](const auto& c) { return c.isUsableRTSPStream(); }))
        co_return finish({});
    if (!m_system.usesAPIKey())
        co_return finish(std::unexpected(UniFiProtectError(OrlentisError::invalidConfiguration(QStringLiteral(
            "Enable RTSP in Protect for this camera, or configure a Protect API key to enable a stream here.")))));
    const auto segment = UniFiProtectStreamDocument::pathSegment(cameraID);
    if (!segment)
        co_return finish(std::unexpected(UniFiProtectError(segment.error())));
    const Request create{.path = kCamerasPath + u'/' + *segment + QStringLiteral("/rtsps-stream"),
                         .method = "POST",
                         .body = QByteArray(R"({"qualities":["high"]})"),
                         .generation = generation};
    const auto answer = co_await send(create);
    if (!*alive)
        co_return std::unexpected(UniFiProtectError::cancelled());
    if (!answer)
        co_return finish(std::unexpected(answer.error()));
    const auto channels = UniFiProtectStreamDocument::streamChannels(answer->body);
    if (!channels)
        co_return finish(std::unexpected(UniFiProtectError(channels.error())));
    if (channels->isEmpty())
        co_return finish(std::unexpected(UniFiProtectError(OrlentisError::networkInvalidResponse())));
    if (generation != m_generation)
        co_return finish(std::unexpected(UniFiProtectError::cancelled()));
    UniFiProtectBootstrap stored = m_cachedBootstrap ? *m_cachedBootstrap : *loaded;
    for (auto& entry : stored.cameras) {
        if (entry.id == cameraID) {
            entry.channels = *channels;
            entry.streamIssue.reset();
            break;
        }
    }
    m_cachedBootstrap = stored;
    const auto now = m_options.clock->now();
    m_bootstrapDate = now;
    m_streamDates.insert(cameraID, now);
    m_expiredCameraIDs.remove(cameraID);
    publishListState(true);
    scheduleCacheSave();
    co_return finish({});
}

} // namespace orlentis
