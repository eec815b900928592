// orlentis-stream: plays one RTSP/RTSPS stream through RtspVideoSession and prints what arrived as
// one JSON object. A diagnostics and benchmark driver, not part of the application.

#include "CameraONVIF/OnvifClient.h"
#include "CameraONVIF/OnvifEventStream.h"
#include "CameraONVIF/OnvifPTZController.h"
#include "CameraProtect/UniFiProtectClient.h"
#include "CameraProtect/UniFiProtectSessionRegistry.h"
#include "CameraRhombus/RhombusEventStream.h"
#include "CameraRTSP/RtspVideoSession.h"
#include "CameraSupport/PeerText.h"
#include "CameraSupport/StreamAddressLog.h"
#ifdef ORLENTIS_STREAM_PLAY
#include "StreamPlayback.h"
#endif
#include "LiveStreaming/LiveStreamEvent.h"
#include "NimbraCore/Json.h"
#include "NimbraCore/UrlComponents.h"

#ifdef ORLENTIS_STREAM_PLAY
#include <QApplication>
#endif
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSslCertificate>
#include "CameraONVIF/OnvifDiscoveryService.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QTimer>
#include <QJsonObject>
#include <QLocale>
#include <QTimer>

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>

#include <cmath>
#include <expected>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <unistd.h>

using namespace orlentis;

namespace {

// Arguments that were not understood: said on standard error, and as the one JSON object every
// run prints, so a script reads this outcome as any other. Exit 2.
int usageError(const QString& sentence)
{
    std::fprintf(stderr, "orlentis-stream: %s\n", sentence.toUtf8().constData());
    const QJsonObject report{{QStringLiteral("error"), sentence}, {QStringLiteral("status"), QStringLiteral("failed")}};
    const QByteArray json = nimbra::json::write(report, {.sortKeys = true, .escapeSlashes = false}).value_or("{}");
    std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    return 2;
}

int usageError(const char* sentence)
{
    return usageError(QString::fromUtf8(sentence));
}

QString statusName(LiveStreamStatus::Kind kind)
{
    switch (kind) {
    case LiveStreamStatus::Kind::idle: return QStringLiteral("idle");
    case LiveStreamStatus::Kind::connecting: return QStringLiteral("connecting");
    case LiveStreamStatus::Kind::streaming: return QStringLiteral("streaming");
    case LiveStreamStatus::Kind::stopped: return QStringLiteral("stopped");
    case LiveStreamStatus::Kind::failed: return QStringLiteral("failed");
    }
    return {};
}

struct Tally {
    QJsonObject video;
    QJsonObject audio;
    qint64 videoFrames = 0;
    qint64 keyFrames = 0;
    qint64 audioFrames = 0;
    std::optional<qint64> firstVideoFrameMs;
    std::optional<qint64> firstKeyFrameMs;
    QString finalStatus = QStringLiteral("idle");
    QString failure;
    QStringList audioErrors;
    bool markFirstFrame = false; // a line on stderr the moment the first picture arrives
    std::optional<qint64> frameLimit; // --frames: the run ends when this many video frames arrived
    QTimer* wake = nullptr; // fired at once when the frame limit is reached or the session fails
};

// The process's own CPU seconds so far, user and system.
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

QCoro::Task<> consume(std::shared_ptr<LiveEventStream> events, Tally& tally, const QElapsedTimer& clock)
{
    while (auto event = co_await events->next()) {
        std::visit(
            [&](const auto& payload) {
                using T = std::decay_t<decltype(payload)>;
                if constexpr (std::is_same_v<T, LiveStreamStatus>) {
                    // A failure stays the outcome even when the clean-up reports "stopped" after it.
                    if (tally.failure.isEmpty())
                        tally.finalStatus = statusName(payload.kind);
                    if (payload.kind == LiveStreamStatus::Kind::failed && tally.failure.isEmpty())
                        tally.failure = payload.message;
                    if (payload.kind == LiveStreamStatus::Kind::failed && tally.wake)
                        tally.wake->start(0);
                } else if constexpr (std::is_same_v<T, LiveVideoFormat>) {
                    tally.video.insert(QStringLiteral("codec"), rawValue(payload.codec));
                    if (payload.dimensions) {
                        tally.video.insert(QStringLiteral("width"), payload.dimensions->width);
                        tally.video.insert(QStringLiteral("height"), payload.dimensions->height);
                    }
                } else if constexpr (std::is_same_v<T, LiveVideoFrame>) {
                    if (!tally.firstVideoFrameMs) {
                        tally.firstVideoFrameMs = clock.elapsed();
                        if (tally.markFirstFrame) {
                            std::fputs("first video frame\n", stderr);
                            std::fflush(stderr);
                        }
                    }
                    ++tally.videoFrames;
                    if (tally.frameLimit && tally.videoFrames == *tally.frameLimit && tally.wake)
                        tally.wake->start(0);
                    if (payload.isKeyFrame) {
                        ++tally.keyFrames;
                        if (!tally.firstKeyFrameMs)
                            tally.firstKeyFrameMs = clock.elapsed();
                    }
                } else if constexpr (std::is_same_v<T, LiveAudioFormat>) {
                    tally.audio.insert(QStringLiteral("codec"), payload.codec.description());
                    tally.audio.insert(QStringLiteral("sampleRate"), double(payload.sampleRate));
                    tally.audio.insert(QStringLiteral("channels"), double(payload.channels));
                } else if constexpr (std::is_same_v<T, LiveAudioFrame>) {
                    ++tally.audioFrames;
                } else if constexpr (std::is_same_v<T, LiveAudioError>) {
                    tally.audioErrors.append(payload.message);
                }
            },
            event->payload);
    }
}

// The ONVIF leg of --onvif: the stream the device names for the profile, and what it took to find it.
struct OnvifResolution {
    QString streamURL;
    QJsonObject report; // profile, streamURL as scheme://host:port, clockOffsetMs, calls
};

// The Protect leg of --protect: the camera's RTSPS address and the console's certificate, and
// what it took to find them. The address path is a bearer token, so the report names only
// scheme, host and port.
struct ProtectResolution {
    QString streamURL;
    std::optional<QByteArray> certificate;
    QJsonObject report;
    UniFiProtectSystemRecord system;
    UniFiProtectCameraReference camera;
};

// The console as the application keeps it: one id per console address, so the camera cache and
// the certificate pins of this profile are the ones the application reads.
UniFiProtectSystemRecord protectSystem(const QUrl& console, const QString& apiKey, const QString& user, const QString& password)
{
    const QString address = console.host().toLower() + u':' + QString::number(console.port(443));
    return UniFiProtectSystemRecord::make(
        QUuid::createUuidV5(QUuid(QStringLiteral("{5b0f3d1e-8c4a-4e6b-9f2d-7a1c3e5b9d40}")), address),
        QStringLiteral("UniFi Protect"), console.host(), console.port(443), user, password,
        apiKey.isEmpty() ? std::nullopt : std::optional(apiKey), std::nullopt, nimbra::Date::now(), nimbra::Date::now());
}

// A failure carries the report so far, which --protect prints with the error.
std::expected<ProtectResolution, std::pair<QString, QJsonObject>>
resolveProtect(const QString& consoleURL, const QString& cameraID, const QString& apiKey, const QString& user,
               const QString& password)
{
    QJsonObject report{{QStringLiteral("camera"), PeerText::plain(cameraID)},
                       {QStringLiteral("authentication"), apiKey.isEmpty() ? QStringLiteral("localAccount") : QStringLiteral("apiKey")}};
    const QUrl console(consoleURL, QUrl::StrictMode);
    if (!console.isValid() || console.scheme() != u"https" || console.host().isEmpty() || console.path().length() > 1)
        return std::unexpected(std::pair(QStringLiteral("--protect takes the console's https://host[:port] address"), report));
    if (cameraID.isEmpty())
        return std::unexpected(std::pair(QStringLiteral("--protect needs --camera with the Protect camera id"), report));
    const UniFiProtectSystemRecord system = protectSystem(console, apiKey, user, password);
    // The application's client for the console, over the pins stored in this profile: a console
    // whose certificate changed since is refused here as in the application.
    UniFiProtectClient* client = UniFiProtectSessionRegistry::shared().client(system);
    UniFiProtectCameraReference reference;
    reference.systemID = system.id;
    reference.cameraID = cameraID;
    std::optional<UniFiProtectClient::Result<UniFiProtectStreamEndpoint>> resolved;
    QCoro::waitFor([&]() -> QCoro::Task<> { resolved = co_await client->streamEndpoint(reference, false); }());
    if (!*resolved)
        return std::unexpected(std::pair(PeerText::plain(resolved->error().sentence()), report));
    const QUrl& url = (*resolved)->url;
    report.insert(QStringLiteral("streamAddress"), StreamAddressLog::text(url));
    report.insert(QStringLiteral("pinnedCertificate"), (*resolved)->serverCertificate.has_value());
    return ProtectResolution{url.toString(QUrl::FullyEncoded), (*resolved)->serverCertificate, report, system, reference};
}

std::expected<OnvifResolution, QString> resolveOnvif(const QString& deviceServiceURL, const std::optional<QString>& profile,
                                                     const QString& user, const QString& password)
{
    const QUrl endpoint(deviceServiceURL, QUrl::StrictMode);
    if (!endpoint.isValid() || (endpoint.scheme() != u"http" && endpoint.scheme() != u"https") || endpoint.host().isEmpty())
        return std::unexpected(QStringLiteral("not an http:// or https:// device service address"));
    // The application's stored pins of this profile.
    OnvifClient client(endpoint, user, password, OnvifClient::Options());
    std::optional<std::expected<OnvifResolvedStream, OrlentisError>> resolved;
    QCoro::waitFor([&]() -> QCoro::Task<> { resolved = co_await client.resolveStream(profile); }());
    QJsonObject report;
    report.insert(QStringLiteral("calls"), QJsonArray::fromStringList(client.callsMade()));
    report.insert(QStringLiteral("clockOffsetMs"), double(std::llround(client.dateTimeDelta() * 1000)));
    if (!*resolved) {
        report.insert(QStringLiteral("error"), PeerText::plain(resolved->error().errorDescription()));
        const QByteArray json = nimbra::json::write(QJsonObject{{QStringLiteral("onvif"), report},
                                                                {QStringLiteral("status"), QStringLiteral("failed")}},
                                                    {.sortKeys = true, .escapeSlashes = false})
                                    .value_or("{}");
        std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
        std::fputc('\n', stdout);
        return std::unexpected(PeerText::plain(resolved->error().errorDescription()));
    }
    // The stream's path may be the key to the camera: the report names scheme://host:port only.
    report.insert(QStringLiteral("profile"), (*resolved)->profileToken);
    report.insert(QStringLiteral("streamURL"), StreamAddressLog::text((*resolved)->streamURL));
    report.insert(QStringLiteral("mediaURL"), (*resolved)->mediaURL);
    return OnvifResolution{(*resolved)->streamURL, report};
}

// --ptz-move: reads the capabilities, moves at the velocity for `seconds`, stops, and prints the
// SOAP calls it took. Exit status 1 when any step failed.
int moveOnvifPTZ(const QString& deviceServiceURL, const std::optional<QString>& profile, const QString& user,
                 const QString& password, PTZVector velocity, int seconds)
{
    const QUrl endpoint(deviceServiceURL, QUrl::StrictMode);
    if (!endpoint.isValid() || (endpoint.scheme() != u"http" && endpoint.scheme() != u"https") || endpoint.host().isEmpty()) {
        return usageError("not an http:// or https:// device service address");
    }
    OnvifPTZController controller(endpoint, user, password, profile, OnvifClient::Options());
    QJsonObject report;
    QJsonArray steps;
    bool failed = false;
    const auto record = [&](const QString& step, const std::optional<PTZError>& error) {
        QJsonObject entry{{QStringLiteral("step"), step}};
        if (error) {
            entry.insert(QStringLiteral("error"), PeerText::plain(error->errorDescription()));
            failed = true;
        }
        steps.append(entry);
    };
    QCoro::waitFor([&]() -> QCoro::Task<> {
        const auto capabilities = co_await controller.capabilities();
        record(QStringLiteral("capabilities"), capabilities ? std::nullopt : std::optional(capabilities.error()));
        if (!capabilities)
            co_return;
        report.insert(QStringLiteral("capabilities"),
                      QJsonObject{{QStringLiteral("canPanTilt"), capabilities->canPanTilt},
                                  {QStringLiteral("canZoom"), capabilities->canZoom},
                                  {QStringLiteral("hasPresets"), capabilities->hasPresets},
                                  {QStringLiteral("hasHome"), capabilities->hasHome}});
        const auto moved = co_await controller.move(velocity);
        record(QStringLiteral("move"), moved ? std::nullopt : std::optional(moved.error()));
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(seconds * 1000);
        co_await timer;
        const auto stopped = co_await controller.stop();
        record(QStringLiteral("stop"), stopped ? std::nullopt : std::optional(stopped.error()));
    }());
    report.insert(QStringLiteral("steps"), steps);
    report.insert(QStringLiteral("calls"), QJsonArray::fromStringList(controller.callsMade()));
    report.insert(QStringLiteral("status"), failed ? QStringLiteral("failed") : QStringLiteral("ok"));
    const QByteArray json = nimbra::json::write(QJsonObject{{QStringLiteral("ptz"), report}},
                                                {.sortKeys = true, .escapeSlashes = false})
                                .value_or("{}");
    std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
    std::fputc('\n', stdout);
    return failed ? 1 : 0;
}

QCoro::Task<int> run(const QString& url, const QString& user, const QString& password, CameraTransportMode transport,
                     std::optional<QByteArray> pin, int seconds, std::optional<qint64> frames, bool markFirstFrame,
                     QJsonObject onvif, QJsonObject protect = {})
{
    // A Protect stream plays as the application's session factory plays it: Protect's RTP
    // behaviour, over the control connection.
    const bool viaProtect = !protect.isEmpty();
    RtspVideoSession session(url, user, password, viaProtect ? RtspRtpBehavior::uniFiProtect : RtspRtpBehavior::standard, pin,
                             false, viaProtect ? CameraTransportMode::tcp : transport, std::chrono::milliseconds(4000));
    Tally tally;
    tally.markFirstFrame = markFirstFrame;
    tally.frameLimit = frames;
    // A precise timer: a coarse one may fire 5 % early, and a run compared with another client
    // must do the same work. It fires at the end of the time, or at once on the frame limit or a
    // failure: no periodic wake-ups on our side of a CPU comparison.
    QTimer wake;
    wake.setTimerType(Qt::PreciseTimer);
    wake.setSingleShot(true);
    tally.wake = &wake;
    QElapsedTimer clock;
    clock.start();
    auto consumer = consume(session.events(), tally, clock);
    // The time bounds the whole run: a camera that never answers a request of the start must not
    // hold the tool for the session's request timeout.
    auto starting = session.start();

    // Stop early when the session fails or the frame limit is reached; otherwise play for the whole time.
    const auto limitReached = [&] { return frames && tally.videoFrames >= *frames; };
    while (clock.elapsed() < qint64(seconds) * 1000 && tally.finalStatus != QStringLiteral("failed") && !limitReached()) {
        wake.start(int(std::max<qint64>(0, qint64(seconds) * 1000 - clock.elapsed())));
        co_await wake;
    }
    tally.wake = nullptr;
    const double playedSeconds = double(clock.nsecsElapsed()) / 1e9;
    if (tally.finalStatus != QStringLiteral("failed"))
        co_await session.stop();
    co_await starting;
    co_await consumer;

    QJsonObject out;
    if (!onvif.isEmpty())
        out.insert(QStringLiteral("onvif"), onvif);
    if (!protect.isEmpty())
        out.insert(QStringLiteral("protect"), protect);
    out.insert(QStringLiteral("status"), tally.finalStatus);
    out.insert(QStringLiteral("playedSeconds"), playedSeconds);
    out.insert(QStringLiteral("cpuSeconds"), cpuSeconds());
    if (const auto negotiated = session.negotiatedTransport())
        out.insert(QStringLiteral("transport"), rawValue(*negotiated));
    if (!tally.failure.isEmpty())
        out.insert(QStringLiteral("error"), PeerText::plain(tally.failure));
    if (!tally.video.isEmpty()) {
        QJsonObject video = tally.video;
        video.insert(QStringLiteral("frames"), double(tally.videoFrames));
        video.insert(QStringLiteral("keyFrames"), double(tally.keyFrames));
        if (tally.videoFrames > 0)
            video.insert(QStringLiteral("cpuMsPerFrame"), cpuSeconds() * 1000 / double(tally.videoFrames));
        if (tally.firstVideoFrameMs)
            video.insert(QStringLiteral("firstFrameMs"), double(*tally.firstVideoFrameMs));
        if (tally.firstKeyFrameMs)
            video.insert(QStringLiteral("firstKeyFrameMs"), double(*tally.firstKeyFrameMs));
        out.insert(QStringLiteral("video"), video);
    }
    if (!tally.audio.isEmpty()) {
        QJsonObject audio = tally.audio;
        audio.insert(QStringLiteral("frames"), double(tally.audioFrames));
        if (!tally.audioErrors.isEmpty())
            audio.insert(QStringLiteral("errors"), QJsonArray::fromStringList(tally.audioErrors));
        out.insert(QStringLiteral("audio"), audio);
    }
    const QByteArray json = nimbra::json::write(out, {.sortKeys = true, .escapeSlashes = false}).value_or("{}");
    std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
    std::fputc('\n', stdout);
    if (tally.finalStatus == QStringLiteral("failed")) {
        std::fprintf(stderr, "%s\n", PeerText::plain(tally.failure).toUtf8().constData());
        co_return 1;
    }
    co_return tally.videoFrames > 0 ? 0 : 1;
}

} // namespace

// --discover: runs the real discovery service and sockets for `seconds` and prints every camera
// found. The path counts as satisfied: the tool searches wherever it is run, also with only loopback.
int discoverCameras(int seconds)
{
    OnvifDiscoveryService service(new OnvifFixedPathSource(true));
    QString failure;
    QObject::connect(&service, &OnvifDiscoveryService::error, [&](const QString& text) { failure = text; });
    service.start();
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    QJsonArray cameras;
    for (const DiscoveredOnvifCamera& camera : service.table().snapshot()) {
        const auto entry = service.table().entries().value(camera.id);
        cameras.append(QJsonObject{{QStringLiteral("name"), camera.name},
                                   {QStringLiteral("id"), camera.id},
                                   {QStringLiteral("serviceURL"), camera.serviceURL.toString()},
                                   {QStringLiteral("xaddrs"), QJsonArray{camera.serviceURL.toString()}},
                                   {QStringLiteral("endpointReference"),
                                    camera.deviceIdentity.onvifEndpointReference.value_or(QString())},
                                   {QStringLiteral("scopes"), QJsonArray::fromStringList(camera.scopes)},
                                   {QStringLiteral("source"), entry.source.toString()}});
    }
    QJsonObject report{{QStringLiteral("cameras"), cameras},
                       {QStringLiteral("announcements"), service.hasAnnouncementSocket()},
                       {QStringLiteral("status"), failure.isEmpty() ? QStringLiteral("ok") : QStringLiteral("failed")}};
    if (!failure.isEmpty())
        report.insert(QStringLiteral("error"), failure);
    service.stop();
    const QByteArray json = nimbra::json::write(QJsonObject{{QStringLiteral("discovery"), report}},
                                                {.sortKeys = true, .escapeSlashes = false})
                                .value_or("{}");
    std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
    std::fputc('\n', stdout);
    return failure.isEmpty() ? 0 : 1;
}

namespace {

void printLine(const QJsonObject& object)
{
    const QByteArray json = nimbra::json::write(object, {.sortKeys = true, .escapeSlashes = false}).value_or("{}");
    std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// What an event verb saw: events, type descriptors, whether a status said the stream failed, and
// the state it was in when the run's time was up.
struct EventTally {
    int events = 0;
    int descriptors = 0;
    bool failed = false;
    std::optional<EventStreamStatus::State> state;
    bool stopping = false; // the statuses of the verb's own stop leave `state` as it was
};

// One JSON line per event (type, source, state, identity) or status; type descriptors are counted.
void printEventUpdate(const EventStreamUpdate& update, EventTally& tally)
{
    if (const auto* status = std::get_if<EventStreamStatus>(&update)) {
        tally.failed = tally.failed || status->state == EventStreamStatus::State::failed;
        if (!tally.stopping)
            tally.state = status->state;
        printLine(QJsonObject{{QStringLiteral("status"),
                               QJsonObject{{QStringLiteral("state"), rawValue(status->state)},
                                           {QStringLiteral("message"), PeerText::plain(status->message)}}}});
        return;
    }
    if (const auto* event = std::get_if<CameraEvent>(&update)) {
        const auto active = event->payload[QStringLiteral("active")];
        printLine(QJsonObject{{QStringLiteral("event"),
                               QJsonObject{{QStringLiteral("type"), event->typeName},
                                           {QStringLiteral("typeID"), event->typeID},
                                           {QStringLiteral("source"), event->source.toJson().value_or(QJsonValue())},
                                           {QStringLiteral("state"), rawValue(event->phase)},
                                           {QStringLiteral("active"), active && active->boolValue()
                                                                          ? QJsonValue(*active->boolValue())
                                                                          : QJsonValue()},
                                           {QStringLiteral("identity"), event->propertyID.value_or(QString())},
                                           {QStringLiteral("sourceID"), event->sourceID},
                                           {QStringLiteral("routingValid"), event->routingValid}}}});
        ++tally.events;
        return;
    }
    ++tally.descriptors;
}

// The last line of an event verb, and its exit status: 1 when a status said the stream failed or
// the stream was not connected when the time was up (it never connected, or lost its connection).
int finishEvents(const EventTally& tally)
{
    const bool failed = tally.failed || tally.state != EventStreamStatus::State::connected;
    printLine(QJsonObject{{QStringLiteral("summary"), QJsonObject{{QStringLiteral("events"), tally.events},
                                                                 {QStringLiteral("descriptors"), tally.descriptors},
                                                                 {QStringLiteral("status"), failed ? QStringLiteral("failed")
                                                                                                   : QStringLiteral("ok")}}}});
    return failed ? 1 : 0;
}

} // namespace

// --onvif-events: subscribes to the device's events for `seconds` as one camera on its first
// profile that also takes device-wide events, then stops (unsubscribing) and prints the stop.
int watchOnvifEvents(const QString& endpoint, const QString& user, const QString& password, int seconds)
{
    const QUuid camera = QUuid::createUuid();
    OnvifEventStream stream(QUrl(endpoint), user, password, QStringLiteral("orlentis-stream"),
                            {OnvifEventCameraBinding{camera, std::nullopt, true}});
    EventTally tally;
    QObject::connect(&stream, &OnvifEventStream::changed, [&] {
        while (auto update = stream.takeUpdate())
            printEventUpdate(*update, tally);
    });
    stream.updates();
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    tally.stopping = true;
    QCoro::waitFor(stream.stop());
    while (auto update = stream.takeUpdate())
        printEventUpdate(*update, tally);
    return finishEvents(tally);
}

// Prints the events of the given Protect cameras (all of --camera, comma-separated) for --seconds.
int watchProtectEvents(const QString& consoleURL, const QString& cameraIDs, const QString& apiKey, const QString& user,
                       const QString& password, int seconds)
{
    const QUrl console(consoleURL, QUrl::StrictMode);
    if (!console.isValid() || console.scheme() != u"https" || console.host().isEmpty() || console.path().length() > 1) {
        return usageError("--protect-events takes the console's https://host[:port] address");
    }
    const QStringList ids = cameraIDs.split(u',', Qt::SkipEmptyParts);
    if (ids.isEmpty()) {
        return usageError("--protect-events needs --camera with the Protect camera ids");
    }
    const UniFiProtectSystemRecord system = protectSystem(console, apiKey, user, password);
    UniFiProtectClient& client = *UniFiProtectSessionRegistry::shared().client(system);
    std::vector<CameraRecord> cameras;
    for (const QString& id : ids) {
        CameraRecord record;
        record.id = QUuid::createUuid();
        UniFiProtectCameraReference reference;
        reference.systemID = system.id;
        reference.cameraID = id.trimmed();
        record.uniFiProtect = reference;
        cameras.push_back(record);
    }
    auto stream = client.eventUpdates(cameras);
    EventTally tally;
    QObject::connect(stream.get(), &UniFiProtectEventSubscription::changed, [&] {
        while (auto update = stream->takeUpdate())
            printEventUpdate(*update, tally);
    });
    while (auto update = stream->takeUpdate())
        printEventUpdate(*update, tally);
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    tally.stopping = true;
    stream.reset();
    return finishEvents(tally);
}

// --rhombus-events: polls the organization of the API key for the events of the given Rhombus
// cameras (each bound as one camera of ours) for `seconds`, printing each as a JSON line.
int watchRhombusEvents(const QStringList& devices, const QString& apiKey, const std::optional<QUrl>& apiURL,
                       const QList<QSslCertificate>& anchors, int seconds)
{
    RhombusClient::Options options;
    options.apiBaseURL = apiURL;
    if (!anchors.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates(tls.caCertificates() + anchors);
        options.sslConfiguration = tls;
    }
    auto client = std::make_shared<RhombusClient>(
        RhombusOrganizationRecord::make(QUuid::createUuid(), RhombusOrganizationRecord::kDefaultName, apiKey,
                                        RhombusRegion::unitedStates, std::nullopt, {}, {}),
        options);
    std::vector<RhombusEventParser::Binding> bindings;
    for (const QString& device : devices)
        bindings.push_back({QUuid::createUuid(), device});
    RhombusEventStream stream(client, QStringLiteral("orlentis-stream"), bindings);
    EventTally tally;
    QObject::connect(&stream, &RhombusEventStream::changed, [&] {
        while (auto update = stream.takeUpdate())
            printEventUpdate(*update, tally);
    });
    stream.updates();
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    QObject::connect(&stream, &RhombusEventStream::changed, &loop, [&] {
        if (!stream.isStreaming())
            loop.quit();
    });
    loop.exec();
    tally.stopping = true;
    stream.stop();
    while (auto update = stream.takeUpdate())
        printEventUpdate(*update, tally);
    return finishEvents(tally);
}

int main(int argc, char** argv)
{
    // The times of the first picture count from here, as near the start of the process as the tool gets.
    [[maybe_unused]] const auto processStart = std::chrono::steady_clock::now();
    // Only warnings and errors reach stderr unless --verbose; the logger reads this on first use.
    bool verbose = false;
    bool play = false;
    for (int i = 1; i < argc; ++i) {
        verbose = verbose || std::string_view(argv[i]) == "--verbose";
        play = play || std::string_view(argv[i]) == "--play";
    }
    if (!verbose && qEnvironmentVariableIsEmpty("ORLENTIS_LOG_LEVEL"))
        qputenv("ORLENTIS_LOG_LEVEL", "warning");
#ifdef ORLENTIS_STREAM_PLAY
    // --play paints into a display view, which needs a GUI application; offscreen needs no display.
    if (play && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QCoreApplication> application =
        play ? std::make_unique<QApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
#else
    // The plain RTSP build stays free of the GUI libraries (they would double its memory);
    // orlentis-stream starts the playback build for --play.
    if (play) {
        return usageError("--play runs in the playback build; start it through orlentis-stream");
    }
    auto application = std::make_unique<QCoreApplication>(argc, argv);
#endif
    QCoreApplication& app = *application;
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Plays an RTSP or RTSPS stream and prints what arrived as JSON."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("seconds"), QStringLiteral("How long to play (default 5)."), QStringLiteral("N"), QStringLiteral("5")});
    parser.addOption({QStringLiteral("frames"),
                      QStringLiteral("Stop once N video frames arrived (with --play: once every tile's decoder gave N pictures), "
                                     "--seconds at most; for runs that must do the same work as another client."),
                      QStringLiteral("N")});
    parser.addOption({QStringLiteral("transport"),
                      QStringLiteral("tcp (which falls back to UDP when the camera refuses interleaved media), or udp "
                                     "(which falls back to TCP when UDP is refused); auto is udp. Also with --play."),
                      QStringLiteral("tcp|udp|auto"), QStringLiteral("auto")});
    parser.addOption({QStringLiteral("pin"), QStringLiteral("DER file of the RTSPS server certificate to trust."), QStringLiteral("FILE.der")});
    parser.addOption({QStringLiteral("mark-first-frame"),
                      QStringLiteral("Write \"first video frame\" to stderr when it arrives, with --play \"first painted frame\" when "
                                     "the first picture is painted (for timing from outside).")});
    parser.addOption({QStringLiteral("verbose"), QStringLiteral("Show the session's log lines on stderr.")});
    parser.addOption({QStringLiteral("play"),
                      QStringLiteral("Play through the application's whole playback path into an offscreen view.")});
    parser.addOption({QStringLiteral("snapshot"), QStringLiteral("With --play: write the last painted picture as JPEG."),
                      QStringLiteral("FILE.jpg")});
    parser.addOption({QStringLiteral("tiles"),
                      QStringLiteral("With --play: play the stream N times at once in one 1920x1080 window, as a mosaic (default 1)."),
                      QStringLiteral("N"), QStringLiteral("1")});
    parser.addOption({QStringLiteral("size"),
                      QStringLiteral("With --play: the window's size (default 640x360, with --tiles 1920x1080)."),
                      QStringLiteral("WxH")});
    parser.addOption({QStringLiteral("onvif"),
                      QStringLiteral("Resolve the stream through this ONVIF device service, then play it (no URL argument)."),
                      QStringLiteral("DEVICE_SERVICE_URL")});
    parser.addOption({QStringLiteral("profile"), QStringLiteral("With --onvif: the media profile token (default: the first)."),
                      QStringLiteral("TOKEN")});
    parser.addOption({QStringLiteral("user"),
                      QStringLiteral("The account: of the camera at URL (unless URL names one), or with --onvif or --protect."),
                      QStringLiteral("U")});
    parser.addOption({QStringLiteral("password"), QStringLiteral("The account's password."), QStringLiteral("P")});
    parser.addOption({QStringLiteral("ptz-move"),
                      QStringLiteral("With --onvif: move at this velocity (each -1...1) for --seconds, then stop."),
                      QStringLiteral("X,Y,Z")});
    parser.addOption({QStringLiteral("protect"),
                      QStringLiteral("Resolve the stream of --camera through this UniFi Protect console, then play it "
                                     "(no URL argument); with --api-key, or --user and --password of a local account."),
                      QStringLiteral("https://HOST[:PORT]")});
    parser.addOption({QStringLiteral("api-key"), QStringLiteral("With --protect: the console's API key."), QStringLiteral("KEY")});
    parser.addOption({QStringLiteral("camera"), QStringLiteral("With --protect: the Protect camera id."), QStringLiteral("ID")});
    parser.addOption({QStringLiteral("onvif-events"),
                      QStringLiteral("Print the events of this ONVIF device service for --seconds, one JSON line each "
                                     "(no URL argument)."),
                      QStringLiteral("DEVICE_SERVICE_URL")});
    parser.addOption({QStringLiteral("protect-events"),
                      QStringLiteral("Print the events of --camera (Protect camera ids, comma-separated) of this UniFi Protect "
                                     "console for --seconds, one JSON line each (no URL argument)."),
                      QStringLiteral("https://HOST[:PORT]")});
    parser.addOption({QStringLiteral("rhombus-events"),
                      QStringLiteral("Print the events of these Rhombus cameras for --seconds, one JSON line each (no URL "
                                     "argument); the key comes from --api-key or ORLENTIS_RHOMBUS_API_KEY."),
                      QStringLiteral("CAMERA_UUID[,CAMERA_UUID...]")});
    parser.addOption({QStringLiteral("api-url"),
                      QStringLiteral("With --rhombus-events: the API address instead of the US region's (https)."),
                      QStringLiteral("https://HOST[:PORT]/api")});
    parser.addOption({QStringLiteral("ca"), QStringLiteral("With --rhombus-events: a PEM certificate to trust as well."),
                      QStringLiteral("FILE.pem")});
    parser.addOption({QStringLiteral("discover"),
                      QStringLiteral("Find ONVIF cameras with WS-Discovery for --seconds and print them (no URL argument).")});
    parser.addPositionalArgument(QStringLiteral("URL"), QStringLiteral("rtsp:// or rtsps:// address; credentials may stand in it."));
    // Options not understood are the usage error's, not QCommandLineParser's plain text and exit 1.
    if (!parser.parse(app.arguments()))
        return usageError(parser.errorText());
    parser.process(app);

    QStringList positional = parser.positionalArguments();
    if (parser.isSet(QStringLiteral("discover"))) {
        bool secondsOk = false;
        const int seconds = parser.value(QStringLiteral("seconds")).toInt(&secondsOk);
        if (!positional.isEmpty() || !secondsOk || seconds < 1) {
            return usageError("--discover takes no URL and --seconds a whole number from 1");
        }
        return discoverCameras(seconds);
    }
    if (parser.isSet(QStringLiteral("rhombus-events"))) {
        bool secondsOk = false;
        const int seconds = parser.value(QStringLiteral("seconds")).toInt(&secondsOk);
        const QStringList devices = parser.value(QStringLiteral("rhombus-events")).split(u',', Qt::SkipEmptyParts);
        QString apiKey = parser.value(QStringLiteral("api-key"));
        if (apiKey.isEmpty())
            apiKey = qEnvironmentVariable("ORLENTIS_RHOMBUS_API_KEY");
        std::optional<QUrl> apiURL;
        if (parser.isSet(QStringLiteral("api-url"))) {
            apiURL = QUrl(parser.value(QStringLiteral("api-url")), QUrl::StrictMode);
            if (!apiURL->isValid() || apiURL->scheme() != u"https" || apiURL->host().isEmpty()) {
                return usageError("--api-url takes an https address");
            }
        }
        QList<QSslCertificate> anchors;
        if (parser.isSet(QStringLiteral("ca"))) {
            anchors = QSslCertificate::fromPath(parser.value(QStringLiteral("ca")), QSsl::Pem);
            if (anchors.isEmpty()) {
                return usageError("--ca names no readable PEM certificate");
            }
        }
        if (!positional.isEmpty() || !secondsOk || seconds < 1 || devices.isEmpty() || apiKey.isEmpty()) {
            return usageError("--rhombus-events takes camera UUIDs, an API key, no URL argument and "
                                 "--seconds a whole number from 1");
        }
        return watchRhombusEvents(devices, apiKey, apiURL, anchors, seconds);
    }
    if (parser.isSet(QStringLiteral("onvif-events"))) {
        bool secondsOk = false;
        const int seconds = parser.value(QStringLiteral("seconds")).toInt(&secondsOk);
        const QUrl endpoint(parser.value(QStringLiteral("onvif-events")), QUrl::StrictMode);
        if (!positional.isEmpty() || !secondsOk || seconds < 1 || !endpoint.isValid() || endpoint.host().isEmpty()) {
            return usageError("--onvif-events takes a device service URL, no URL argument and "
                                 "--seconds a whole number from 1");
        }
        return watchOnvifEvents(endpoint.toString(), parser.value(QStringLiteral("user")),
                                parser.value(QStringLiteral("password")), seconds);
    }
    if (parser.isSet(QStringLiteral("protect-events"))) {
        bool secondsOk = false;
        const int seconds = parser.value(QStringLiteral("seconds")).toInt(&secondsOk);
        if (!positional.isEmpty() || !secondsOk || seconds < 1) {
            return usageError("--protect-events takes no URL argument and --seconds a whole number from 1");
        }
        return watchProtectEvents(parser.value(QStringLiteral("protect-events")), parser.value(QStringLiteral("camera")),
                                  parser.value(QStringLiteral("api-key")), parser.value(QStringLiteral("user")),
                                  parser.value(QStringLiteral("password")), seconds);
    }
    const bool viaOnvif = parser.isSet(QStringLiteral("onvif"));
    const bool viaProtect = parser.isSet(QStringLiteral("protect"));
    if (positional.size() != (viaOnvif || viaProtect ? 0 : 1) || (viaOnvif && viaProtect))
        return usageError(viaOnvif && viaProtect ? "--onvif and --protect resolve the stream two ways; give one"
                          : viaOnvif || viaProtect   ? "--onvif and --protect take no URL argument"
                                                     : "give one rtsp:// or rtsps:// URL, or --onvif or --protect; "
                                                       "orlentis-stream --help lists the options");
    QJsonObject protectReport;
    std::optional<QByteArray> protectCertificate;
    std::optional<ProtectResolution> protectCamera;
    if (viaProtect) {
        const auto resolution = resolveProtect(parser.value(QStringLiteral("protect")), parser.value(QStringLiteral("camera")),
                                               parser.value(QStringLiteral("api-key")), parser.value(QStringLiteral("user")),
                                               parser.value(QStringLiteral("password")));
        if (!resolution) {
            // A failure is reported as every run is: one JSON object, with the error in it.
            const auto& [error, report] = resolution.error();
            QJsonObject failed = report;
            failed.insert(QStringLiteral("error"), error);
            printLine(QJsonObject{{QStringLiteral("protect"), failed}, {QStringLiteral("error"), error},
                                  {QStringLiteral("status"), QStringLiteral("failed")}});
            std::fprintf(stderr, "orlentis-stream: %s\n", error.toUtf8().constData());
            return 1;
        }
        protectReport = resolution->report;
        protectCertificate = resolution->certificate;
        protectCamera = *resolution;
        positional = QStringList{resolution->streamURL};
    }
    // A plain address takes the account from --user and --password, as the application keeps it
    // beside the address; an address that names its own account takes neither.
    if (!viaOnvif && !viaProtect && (parser.isSet(QStringLiteral("user")) || parser.isSet(QStringLiteral("password")))) {
        auto address = nimbra::UrlComponents::parse(positional.first());
        if (address && (address->user() || address->password())) {
            return usageError("the address already names an account; give the user and password "
                                 "either in the address or with --user and --password, not both");
        }
        if (address) {
            address->setUser(parser.value(QStringLiteral("user")));
            address->setPassword(parser.value(QStringLiteral("password")));
            positional = QStringList{address->toString()};
        }
    }
    if (viaOnvif && parser.isSet(QStringLiteral("ptz-move"))) {
        const QStringList parts = parser.value(QStringLiteral("ptz-move")).split(u',');
        double components[3] = {};
        bool ok = parts.size() == 3;
        for (int i = 0; ok && i < 3; ++i)
            components[i] = QLocale::c().toDouble(parts[i].trimmed(), &ok);
        bool secondsOk = false;
        const int seconds = parser.value(QStringLiteral("seconds")).toInt(&secondsOk);
        if (!ok || !secondsOk || seconds < 1) {
            return usageError("--ptz-move takes X,Y,Z numbers and --seconds a whole number from 1");
        }
        const auto profile = parser.isSet(QStringLiteral("profile")) ? std::optional(parser.value(QStringLiteral("profile")))
                                                                     : std::nullopt;
        return moveOnvifPTZ(parser.value(QStringLiteral("onvif")), profile, parser.value(QStringLiteral("user")),
                            parser.value(QStringLiteral("password")),
                            PTZVector::make(components[0], components[1], components[2]), seconds);
    }
    QJsonObject onvifReport;
    if (viaOnvif) {
        const QString user = parser.value(QStringLiteral("user"));
        const QString password = parser.value(QStringLiteral("password"));
        const auto profile = parser.isSet(QStringLiteral("profile")) ? std::optional(parser.value(QStringLiteral("profile")))
                                                                     : std::nullopt;
        const auto resolution = resolveOnvif(parser.value(QStringLiteral("onvif")), profile, user, password);
        if (!resolution) {
            std::fprintf(stderr, "orlentis-stream: %s\n", resolution.error().toUtf8().constData());
            return 1;
        }
        onvifReport = resolution->report;
        // The device account also opens its RTSP stream, as in the application.
        auto address = nimbra::UrlComponents::parse(resolution->streamURL);
        if (!address) {
            std::fprintf(stderr, "orlentis-stream: the device named a stream address that cannot be read\n");
            return 1;
        }
        if (!address->user() && !user.isEmpty()) {
            address->setUser(user);
            address->setPassword(password);
        }
        positional = QStringList{address->toString()};
    }
    bool secondsOk = false;
    const int seconds = parser.value(QStringLiteral("seconds")).toInt(&secondsOk);
    const QString transportText = parser.value(QStringLiteral("transport"));
    if (!secondsOk || seconds < 1 || (transportText != u"tcp" && transportText != u"udp" && transportText != u"auto")) {
        return usageError("--seconds takes a whole number from 1, --transport tcp, udp or auto");
    }
    const CameraTransportMode transport = transportText == u"tcp" ? CameraTransportMode::tcp : CameraTransportMode::udp;
    std::optional<qint64> frames;
    if (parser.isSet(QStringLiteral("frames"))) {
        bool framesOk = false;
        frames = parser.value(QStringLiteral("frames")).toLongLong(&framesOk);
        if (!framesOk || *frames < 1) {
            return usageError("--frames takes a whole number from 1");
        }
    }
#ifdef ORLENTIS_STREAM_PLAY
    if (play) {
        StreamPlaybackRequest request;
        request.start = processStart;
        request.markFirstFrame = parser.isSet(QStringLiteral("mark-first-frame"));
        request.url = positional.first();
        request.seconds = seconds;
        request.frames = frames;
        request.transport = transport;
        bool tilesOk = false;
        request.tiles = parser.value(QStringLiteral("tiles")).toInt(&tilesOk);
        if (!tilesOk) {
            return usageError("--tiles takes a whole number");
        }
        if (request.tiles > 1)
            request.viewSize = QSize(1920, 1080);
        if (parser.isSet(QStringLiteral("size"))) {
            const QStringList size = parser.value(QStringLiteral("size")).split(QLatin1Char('x'));
            const QSize viewSize(size.value(0).toInt(), size.value(1).toInt());
            if (size.size() != 2 || viewSize.isEmpty()) {
                return usageError("--size takes WxH, as 1920x1080");
            }
            request.viewSize = viewSize;
        }
        if (parser.isSet(QStringLiteral("snapshot")))
            request.snapshotPath = parser.value(QStringLiteral("snapshot"));
        if (parser.isSet(QStringLiteral("pin"))) {
            QFile file(parser.value(QStringLiteral("pin")));
            if (!file.open(QIODevice::ReadOnly)) {
                return usageError("cannot read the certificate file");
            }
            request.serverCertificate = file.readAll();
        }
        // A Protect camera plays from its record through the session factory, as in the application.
        if (protectCamera)
            request.protect = StreamPlaybackProtectCamera{protectCamera->system, protectCamera->camera};
        const auto result = playStream(request);
        if (!result) {
            std::fprintf(stderr, "orlentis-stream: %s\n", result.error().toUtf8().constData());
            return 2;
        }
        QJsonObject report = *result;
        if (!onvifReport.isEmpty())
            report.insert(QStringLiteral("onvif"), onvifReport);
        if (!protectReport.isEmpty())
            report.insert(QStringLiteral("protect"), protectReport);
        const QByteArray json = nimbra::json::write(report, {.sortKeys = true, .escapeSlashes = false}).value_or("{}");
        std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
        std::fputc('\n', stdout);
        const bool failed = result->value(QStringLiteral("status")).toString() == u"failed";
        if (failed)
            std::fprintf(stderr, "%s\n", result->value(QStringLiteral("statusMessage")).toString().toUtf8().constData());
        const auto painted = [](const QJsonObject& figures) { return figures.value(QStringLiteral("framesPainted")).toDouble() > 0; };
        const QJsonArray tiles = result->value(QStringLiteral("tiles")).toArray();
        const bool allPainted = tiles.isEmpty() ? painted(*result)
                                                : std::ranges::all_of(tiles, [&](const QJsonValue& tile) { return painted(tile.toObject()); });
        return !failed && allPainted ? 0 : 1;
    }
#endif

    // Credentials travel separately from the address the session requests.
    auto components = nimbra::UrlComponents::parse(positional.first());
    if (!components || !components->scheme || !components->hasAuthority()) {
        return usageError("not an rtsp:// or rtsps:// address");
    }
    const QString user = components->user().value_or(QString());
    const QString password = components->password().value_or(QString());
    components->setUser(std::nullopt);
    components->setPassword(std::nullopt);

    std::optional<QByteArray> pin;
    if (parser.isSet(QStringLiteral("pin"))) {
        QFile file(parser.value(QStringLiteral("pin")));
        if (!file.open(QIODevice::ReadOnly)) {
            return usageError("cannot read the certificate file");
        }
        pin = file.readAll();
    }
    if (protectCertificate)
        pin = protectCertificate;

    int exitCode = 1;
    // A named lambda: the coroutine reads its captures after each resumption, so the closure must
    // outlive the run (a temporary one would be gone once the first co_await suspended).
    const auto playToTheEnd = [&]() -> QCoro::Task<> {
        exitCode = co_await run(components->toString(), user, password, transport, pin, seconds, frames,
                                 parser.isSet(QStringLiteral("mark-first-frame")), onvifReport, protectReport);
        QCoreApplication::exit(0);
    };
    auto task = playToTheEnd();
    app.exec();
    return exitCode;
}
