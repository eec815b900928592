#include "CameraEvents/CameraEventMediaCapture.h"

#include "CameraCapture/PhotoCaptureLibrary.h"
#include "CameraEvents/EventCaptureCancellation.h"
#include "CameraEvents/EventCaptureList.h"
#include "CameraEvents/EventMediaStream.h"
#include "CameraEvents/EventRecordingJob.h"
#include "CameraSupport/AppLog.h"
#include "LiveStreaming/OneShot.h"
#include "NimbraCore/NimbraLogger.h"
#include "NimbraCore/QueuedCall.h"

#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QMetaObject>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <stop_token>
#include <utility>

namespace orlentis {

namespace {

using Outcome = CameraEventMediaCapture::Outcome;

CameraActionFailure sentence(const QString& text)
{
    return CameraAutomationError(text);
}

CameraActionFailure sentence(const char* text)
{
    return sentence(QString::fromUtf8(text));
}

// How a capture that waits for the Pictures folder ends its sentence.
const QString kWaitsInCaptures = QStringLiteral(" The file waits in Captures, in Settings.");

// A capture's sentence reaches the history unchanged; a given-up wait counts as a cancellation.
CameraActionFailure fromCapture(const CaptureFailure& failure)
{
    if (failure.isCancellation)
        return CameraActionFailure::cancelled();
    return CameraAutomationError(failure.message);
}

// Runs `work` on the main thread later; stops arrive on any thread.
void postToMainThread(std::function<void()> work)
{
    nimbra::queueCall(QCoreApplication::instance(), std::move(work));
}

std::chrono::milliseconds milliseconds(double seconds)
{
    const double bounded = std::isfinite(seconds) ? std::clamp(seconds, 0.0, 1.0e7) : 0.0;
    return std::chrono::milliseconds(std::llround(bounded * 1000.0));
}

QString urlText(const CaptureAsset& asset)
{
    return asset.url.toString(QUrl::FullyEncoded);
}

struct OpenedSession {
    std::shared_ptr<LiveStreamSession> session;
};
using OpenOutcome = std::expected<OpenedSession, CameraActionFailure>;

struct OpenedStream {
    std::shared_ptr<EventMediaStream> stream;
};
using StreamOutcome = std::expected<OpenedStream, CameraActionFailure>;

using RecordingOutcome = std::expected<RecordedMovie, CameraActionFailure>;

// Asks for the session; when the capture went on without it (time-out, cancellation), a session
// made this late is stopped at once.
QCoro::Task<> createSession(CameraEventMediaCapture::SessionMaker maker, CameraRecord camera, OneShot<OpenOutcome> race)
{
    auto made = co_await maker(std::move(camera));
    if (!made) {
        race.resolve(std::unexpected(CameraActionFailure(made.error())));
        co_return;
    }
    const auto session = made->session;
    if (!session) {
        race.resolve(std::unexpected(sentence(CameraEventMediaCapture::kOpenTimeoutText)));
        co_return;
    }
    if (!race.resolve(OpenedSession{session})) {
        co_await session->stop();
        session->cancelImmediately(QString::fromUtf8(EventMediaStream::kFinishedText));
    }
}

QCoro::Task<> stopSession(std::shared_ptr<LiveStreamSession> session)
{
    co_await session->stop();
    session->cancelImmediately(QString::fromUtf8(EventMediaStream::kFinishedText));
}

} // namespace

class CameraEventMediaCapture::Core : public std::enable_shared_from_this<Core> {
public:
    explicit Core(Options options)
        : options(std::move(options))
        , files(this->options.files ? *this->options.files : CaptureFiles::shared())
    {
        if (!this->options.saveToPhotos) {
            this->options.saveToPhotos = [files = &files](CaptureAsset asset) {
                return CameraEventMediaCapture::importToPhotos(std::move(asset), EventPictureLibrary::standard(), *files);
            };
        }
    }

    CameraActionDestination destination(const CameraActionDefinition& action) const
    {
        return options.keepsFiles ? action.destination : CameraActionDestination::photos;
    }

    // A capture that stays in the captures folder is kept there from its reservation on: the
    // Captures page lists only those still on their way to Pictures.
    CaptureFiles::Destination fileDestination(const CameraActionDefinition& action) const
    {
        return destination(action) == CameraActionDestination::local ? CaptureFiles::Destination::folder
                                                                     : CaptureFiles::Destination::pictures;
    }

    std::size_t inProgress() const { return std::size_t(snapshots.size()) + recordings.size(); }

    std::shared_ptr<EventRecordingJob> recording(const RecordingKey& key) const
    {
        for (const auto& [entryKey, job] : recordings) {
            if (entryKey == key)
                return job;
        }
        return nullptr;
    }

    void storeRecording(const RecordingKey& key, std::shared_ptr<EventRecordingJob> job)
    {
        for (auto& entry : recordings) {
            if (entry.first == key) {
                entry.second = std::move(job); // the older job runs on to its own end
                return;
            }
        }
        recordings.emplace_back(key, std::move(job));
    }

    // Only this very job leaves: a newer one under the same key stays.
    void removeRecording(const RecordingKey& key, const std::shared_ptr<EventRecordingJob>& job)
    {
        std::erase_if(recordings, [&](const auto& entry) { return entry.first == key && entry.second == job; });
    }

    static QCoro::Task<Outcome> execute(std::shared_ptr<Core> self, CameraActionDefinition action, CameraEvent event,
                                        CameraRecord camera, std::stop_token stop);
    static QCoro::Task<> runJob(std::shared_ptr<Core> self, RecordingKey key, std::shared_ptr<EventRecordingJob> job,
                                CameraActionDefinition action, CameraRecord camera);
    static QCoro::Task<Outcome> record(std::shared_ptr<Core> self, std::shared_ptr<EventRecordingJob> job,
                                       CameraActionDefinition action, CameraRecord camera);
    static QCoro::Task<Outcome> snapshot(std::shared_ptr<Core> self, CameraActionDefinition action, CameraEvent event,
                                         CameraRecord camera, std::shared_ptr<EventCaptureCancellation> cancellation);
    static QCoro::Task<Outcome> finish(std::shared_ptr<Core> self, CaptureAsset asset, CameraActionDestination destination,
                                       bool cancelled);
    static QCoro::Task<StreamOutcome> openStream(std::shared_ptr<Core> self, CameraRecord camera, bool includeAudio,
                                                 std::shared_ptr<EventCaptureCancellation> cancellation);
    static QCoro::Task<> beginRecording(std::shared_ptr<Core> self, std::shared_ptr<EventRecordingJob> job,
                                        std::shared_ptr<EventMediaStream> stream, CaptureAsset asset,
                                        OneShot<RecordingOutcome> done);
    static QCoro::Task<> watchRecording(std::shared_ptr<EventRecordingJob> job, std::shared_ptr<LiveCameraCapture> capture,
                                        double firstFrameSeconds);

    void cancelAll()
    {
        for (const auto& cancellation : snapshots)
            cancellation->cancel();
        for (const auto& entry : recordings)
            entry.second->cancel();
    }

    Options options;
    CaptureFiles& files;
    std::vector<std::pair<RecordingKey, std::shared_ptr<EventRecordingJob>>> recordings;
    QHash<QUuid, std::shared_ptr<EventCaptureCancellation>> snapshots;
};

QCoro::Task<Outcome> CameraEventMediaCapture::Core::execute(std::shared_ptr<Core> self, CameraActionDefinition action,
                                                            CameraEvent event, CameraRecord camera, std::stop_token stop)
{
    if (stop.stop_requested())
        co_return std::unexpected(CameraActionFailure::cancelled());
    if (event.cameraID != camera.id)
        co_return std::unexpected(sentence(kWrongCameraText));
    if (action.kind != CameraActionKind::snapshot && action.kind != CameraActionKind::recording)
        co_return std::unexpected(sentence(kNotMediaText));

    if (action.kind == CameraActionKind::snapshot) {
        if (self->inProgress() >= kCapacity)
            co_return std::unexpected(sentence(kQueueFullText));
        const QUuid id = QUuid::createUuid();
        const auto cancellation = std::make_shared<EventCaptureCancellation>();
        self->snapshots.insert(id, cancellation);
        // A cancelled caller waits for its snapshot's own outcome: a picture stored by then stays.
        std::optional<std::stop_callback<std::function<void()>>> onStop;
        if (stop.stop_possible())
            onStop.emplace(stop, std::function<void()>([weak = std::weak_ptr<EventCaptureCancellation>(cancellation)] {
                               postToMainThread([weak] {
                                   if (const auto cancellation = weak.lock())
                                       cancellation->cancel();
                               });
                           }));
        auto run = snapshot(self, std::move(action), std::move(event), std::move(camera), cancellation);
        Outcome outcome = co_await run;
        onStop.reset();
        self->snapshots.remove(id);
        co_return outcome;
    }

    const std::int64_t duration = action.recordingDurationSeconds;
    if (duration < 1 || duration > kLongestDuration)
        co_return std::unexpected(sentence(kDurationText));
    const RecordingKey key{camera.id, self->destination(action), action.includeAudio};
    auto job = self->recording(key);
    if (job && job->isJoinable()) {
        job->extend(duration, event, action); // a join is never counted against the capacity
    } else {
        if (self->inProgress() >= kCapacity)
            co_return std::unexpected(sentence(kQueueFullText));
        job = std::make_shared<EventRecordingJob>(duration, event, action);
        self->storeRecording(key, job);
        runJob(self, key, job, action, camera);
    }

    const QUuid id = QUuid::createUuid();
    OneShot<Outcome> waiter;
    job->addWaiter(waiter, id);
    // A cancelled caller leaves at once; the recording goes on for the others, and stops when
    // the last one has left.
    std::optional<std::stop_callback<std::function<void()>>> onStop;
    if (stop.stop_possible())
        onStop.emplace(stop, std::function<void()>([weak = std::weak_ptr<EventRecordingJob>(job), id] {
                           postToMainThread([weak, id] {
                               if (const auto job = weak.lock())
                                   job->removeWaiter(id);
                           });
                       }));
    Outcome outcome = co_await waiter;
    co_return outcome;
}

QCoro::Task<> CameraEventMediaCapture::Core::runJob(std::shared_ptr<Core> self, RecordingKey key,
                                                    std::shared_ptr<EventRecordingJob> job, CameraActionDefinition action,
                                                    CameraRecord camera)
{
    auto run = record(self, job, std::move(action), std::move(camera));
    Outcome outcome = co_await run;
    job->complete(std::move(outcome));
    self->removeRecording(key, job);
}

QCoro::Task<Outcome> CameraEventMediaCapture::Core::record(std::shared_ptr<Core> self, std::shared_ptr<EventRecordingJob> job,
                                                           CameraActionDefinition action, CameraRecord camera)
{
    std::shared_ptr<EventMediaStream> stream;
    std::optional<CaptureAsset> asset;
    std::optional<RecordedMovie> movie;
    std::optional<CameraActionFailure> failure;

    auto opening = openStream(self, camera, action.includeAudio, job->run);
    auto opened = co_await opening;
    if (!opened) {
        failure = opened.error();
    } else {
        stream = opened->stream;
        job->capture = stream->capture();
        if (job->cancelled)
            failure = CameraActionFailure::cancelled();
    }
    if (!failure) {
        auto waiting = stream->waitForVideo(self->options.startupTimeout, job->run);
        auto waited = co_await waiting;
        if (!waited)
            failure = waited.error();
        else if (job->cancelled)
            failure = CameraActionFailure::cancelled();
    }
    if (!failure) {
        auto reserved = self->files.reserve(camera.name, CaptureAsset::Kind::video, self->fileDestination(action));
        if (!reserved)
            failure = fromCapture(reserved.error());
        else
            asset = *reserved;
    }
    if (!failure) {
        OneShot<RecordingOutcome> done;
        beginRecording(self, job, stream, *asset, done);
        auto recorded = co_await done;
        if (recorded)
            movie = *recorded;
        else
            failure = recorded.error();
    }

    job->finishing = true; // ends the watch, takes no more joins
    if (failure) {
        if (stream) {
            auto stopping = stream->stop();
            co_await stopping;
        }
        if (asset)
            (void)self->files.discard(*asset);
        co_return std::unexpected(*failure);
    }

    self->files.complete(*asset);
    auto stopping = stream->stop();
    co_await stopping;
    (void)writeEventList(job->references, *asset); // a list that cannot be written changes nothing
    auto finishing = finish(self, *asset, self->destination(action), job->cancelled);
    Outcome outcome = co_await finishing;
    // Without audio asked for, the sink withholds the camera's audio: the recorder's note that
    // the camera has none would be wrong.
    if (!action.includeAudio && movie->warning == QStringLiteral("This camera does not supply an audio track."))
        movie->warning.reset();
    if (outcome && movie->warning)
        outcome->message += QLatin1Char(' ') + *movie->warning;
    co_return outcome;
}

QCoro::Task<Outcome> CameraEventMediaCapture::Core::snapshot(std::shared_ptr<Core> self, CameraActionDefinition action,
                                                             CameraEvent event, CameraRecord camera,
                                                             std::shared_ptr<EventCaptureCancellation> cancellation)
{
    auto opening = openStream(self, camera, false, cancellation);
    auto opened = co_await opening;
    if (!opened)
        co_return std::unexpected(opened.error());
    const auto stream = opened->stream;
    const auto capture = stream->capture();

    std::optional<CameraActionFailure> failure;
    std::optional<CaptureAsset> asset;
    if (cancellation->isCancelled()) {
        failure = CameraActionFailure::cancelled();
    } else if (const auto message = stream->sink()->errorMessage()) {
        failure = CameraAutomationError(*message);
    } else {
        // The request is in place once the call returns; only then can a cancellation give it up.
        auto taking = capture->takeSnapshot(self->options.startupTimeout);
        cancellation->setWake([capture] { capture->cancelSnapshot(); });
        auto picture = co_await taking;
        cancellation->clearWake();
        if (cancellation->isCancelled()) {
            failure = CameraActionFailure::cancelled();
        } else if (!picture) {
            // The stream's own failure explains a picture that never came better than the wait.
            const auto message = stream->sink()->errorMessage();
            failure = message ? CameraActionFailure(CameraAutomationError(*message)) : fromCapture(picture.error());
        } else {
            auto staged = self->files.stage(*picture, camera.name, self->fileDestination(action));
            if (!staged)
                failure = fromCapture(staged.error());
            else
                asset = *staged;
        }
    }
    auto stopping = stream->stop();
    co_await stopping;
    if (failure)
        co_return std::unexpected(*failure);

    (void)writeEventList({EventCaptureReference::make(event, action)}, *asset);
    auto finishing = finish(self, *asset, self->destination(action), cancellation->isCancelled());
    co_return co_await finishing;
}

QCoro::Task<Outcome> CameraEventMediaCapture::Core::finish(std::shared_ptr<Core> self, CaptureAsset asset,
                                                           CameraActionDestination destination, bool cancelled)
{
    if (cancelled || destination == CameraActionDestination::local) {
        if (self->options.keepsFiles) {
            // A stopped capture meant for Pictures stays here too, where its run points.
            if (destination != CameraActionDestination::local)
                (void)self->files.markKept(asset);
            co_return CameraActionResult{QString::fromUtf8(cancelled ? kStoppedText : kSavedText), {urlText(asset)}};
        }
        (void)self->files.discard(asset);
        co_return CameraActionResult{stoppedBeforePicturesText(), {}};
    }
    auto saving = self->options.saveToPhotos(asset);
    const std::optional<QString> saved = co_await saving;
    // The run points at the copy in Pictures, so Activity can open it.
    if (saved)
        co_return CameraActionResult{savedToPicturesText(),
                                     {QUrl::fromLocalFile(*saved).toString(QUrl::FullyEncoded)}};
    if (self->options.keepsFiles)
        co_return CameraActionResult{picturesWaitingText(), {urlText(asset)}};
    (void)self->files.discard(asset);
    co_return std::unexpected(sentence(picturesRefusedText()));
}

QString CameraEventMediaCapture::stoppedBeforePicturesText()
{
    return QStringLiteral("Capture stopped before it reached ") + PhotoCaptureLibrary::picturesFolderName() + u'.';
}

QString CameraEventMediaCapture::savedToPicturesText()
{
    return QStringLiteral("Capture saved to ") + PhotoCaptureLibrary::picturesFolderName() + u'.';
}

QString CameraEventMediaCapture::picturesWaitingText()
{
    return picturesRefusedText() + kWaitsInCaptures;
}

QString CameraEventMediaCapture::picturesRefusedText()
{
    return QStringLiteral("The capture could not be saved to ") + PhotoCaptureLibrary::picturesFolderName() + u'.';
}

std::optional<CameraActionExecution> CameraEventMediaCapture::followExport(const CameraActionExecution& run,
                                                                          const QUrl& capture, const QString& copyPath)
{
    const QString capturePath = capture.toLocalFile();
    if (capturePath.isEmpty() || copyPath.isEmpty())
        return std::nullopt;
    CameraActionExecution followed = run;
    bool points = false;
    for (QString& text : followed.outputURLs) {
        const QUrl url(text, QUrl::StrictMode);
        if (url.isLocalFile() && QDir::cleanPath(url.toLocalFile()) == QDir::cleanPath(capturePath)) {
            text = QUrl::fromLocalFile(copyPath).toString(QUrl::FullyEncoded);
            points = true;
        }
    }
    if (!points)
        return std::nullopt;
    // Runs recorded while the folder had another name, or under earlier wording, wait too.
    if (followed.message.endsWith(kWaitsInCaptures))
        followed.message = savedToPicturesText();
    return followed;
}

QCoro::Task<StreamOutcome> CameraEventMediaCapture::Core::openStream(std::shared_ptr<Core> self, CameraRecord camera,
                                                                     bool includeAudio,
                                                                     std::shared_ptr<EventCaptureCancellation> cancellation)
{
    // The first answer wins: the session, the maker's error, the time-out or the cancellation.
    // The time-out is reported at once; a session that still comes is stopped by its maker task.
    OneShot<OpenOutcome> race;
    createSession(self->options.makeSession, std::move(camera), race);
    auto timerOwner = std::make_unique<QObject>();
    QTimer::singleShot(milliseconds(self->options.startupTimeout), Qt::PreciseTimer, timerOwner.get(),
                       [race] { race.resolve(std::unexpected(sentence(kOpenTimeoutText))); });
    cancellation->setWake([race] { race.resolve(std::unexpected(CameraActionFailure::cancelled())); });
    auto opened = co_await race;
    cancellation->clearWake();
    timerOwner.reset();
    if (!opened)
        co_return std::unexpected(opened.error());
    if (cancellation->isCancelled()) {
        auto stopping = stopSession(opened->session);
        co_await stopping;
        co_return std::unexpected(CameraActionFailure::cancelled());
    }
    auto stream = std::make_shared<EventMediaStream>(opened->session, includeAudio, self->options.recorderEnvironment);
    stream->start();
    co_return OpenedStream{stream};
}

QCoro::Task<> CameraEventMediaCapture::Core::beginRecording(std::shared_ptr<Core> self, std::shared_ptr<EventRecordingJob> job,
                                                            std::shared_ptr<EventMediaStream> stream, CaptureAsset asset,
                                                            OneShot<RecordingOutcome> done)
{
    const auto capture = stream->capture();
    // The recorder calls back on its own queue: the job is reached on the main thread only, and
    // only while it still exists.
    const std::weak_ptr<EventRecordingJob> weak = job;
    auto onStarted = [weak] {
        postToMainThread([weak] {
            if (const auto job = weak.lock())
                job->markStarted();
        });
    };
    auto onCompletion = [weak, done](CameraMovieRecorder::Result result) {
        postToMainThread([weak] {
            if (const auto job = weak.lock())
                job->finishing = true;
        });
        if (result)
            done.resolve(*result);
        else
            done.resolve(std::unexpected(fromCapture(result.error())));
    };
    auto starting = capture->startRecording(asset.url, std::move(onStarted), std::move(onCompletion));
    auto started = co_await starting;
    if (!started) {
        done.resolve(std::unexpected(fromCapture(started.error())));
        co_return;
    }
    if (job->cancelled)
        capture->stopRecording(QString::fromUtf8(EventRecordingJob::kCancelledText));
    watchRecording(job, capture, self->options.startupTimeout);
}

QCoro::Task<> CameraEventMediaCapture::Core::watchRecording(std::shared_ptr<EventRecordingJob> job,
                                                            std::shared_ptr<LiveCameraCapture> capture,
                                                            double firstFrameSeconds)
{
    const auto firstFrameLimit = EventRecordingJob::Clock::now() + milliseconds(firstFrameSeconds);
    for (;;) {
        if (job->finishing)
            co_return;
        if (job->cancelled) {
            capture->stopRecording(QString::fromUtf8(EventRecordingJob::kCancelledText));
            co_return;
        }
        const auto now = EventRecordingJob::Clock::now();
        if (job->deadline && now >= *job->deadline) {
            job->finishing = true;
            capture->stopRecording(std::nullopt);
            co_return;
        }
        if (!job->deadline && now >= firstFrameLimit) {
            capture->stopRecording(QString::fromUtf8(kNoFirstFrameText));
            co_return;
        }
        co_await QCoro::sleepFor(std::chrono::milliseconds(100));
    }
}

CameraEventMediaCapture::CameraEventMediaCapture(std::function<QList<UniFiProtectSystemRecord>()> uniFiSystems)
    : CameraEventMediaCapture(Options{
          .makeSession = [uniFiSystems = std::move(uniFiSystems)](CameraRecord camera) {
              // The systems as they are when this capture opens.
              return LiveSessionFactory::makeSession(std::move(camera),
                                                     uniFiSystems ? uniFiSystems() : QList<UniFiProtectSystemRecord>{});
          },
      })
{
}

CameraEventMediaCapture::CameraEventMediaCapture(Options options)
    : m_core(std::make_shared<Core>(std::move(options)))
{
}

CameraEventMediaCapture::~CameraEventMediaCapture() = default;

QCoro::Task<std::expected<CameraActionResult, CameraActionFailure>>
CameraEventMediaCapture::execute(CameraActionDefinition action, CameraEvent event, CameraRecord camera, std::stop_token stop)
{
    return Core::execute(m_core, std::move(action), std::move(event), std::move(camera), std::move(stop));
}

void CameraEventMediaCapture::cancelAll()
{
    m_core->cancelAll();
}

std::size_t CameraEventMediaCapture::snapshotsInProgress() const
{
    return std::size_t(m_core->snapshots.size());
}

std::size_t CameraEventMediaCapture::recordingsInProgress() const
{
    return m_core->recordings.size();
}

std::size_t CameraEventMediaCapture::recordingsStarted() const
{
    return std::size_t(std::count_if(m_core->recordings.cbegin(), m_core->recordings.cend(),
                                     [](const auto& entry) { return entry.second->startedAt.has_value(); }));
}

std::expected<void, CaptureFailure> CameraEventMediaCapture::writeEventList(const std::vector<EventCaptureReference>& references,
                                                                            const CaptureAsset& asset)
{
    return EventCaptureList::write(references, asset);
}

QCoro::Task<std::optional<QString>> CameraEventMediaCapture::importToPhotos(CaptureAsset asset, EventPictureLibrary library,
                                                                           CaptureFiles& files)
{
    std::optional<CaptureFailure> failure;
    QString copy;
    auto authorizing = library.authorize();
    auto authorized = co_await authorizing;
    if (!authorized) {
        failure = authorized.error();
    } else {
        auto importing = library.importAsset(asset);
        auto imported = co_await importing;
        if (imported)
            copy = *imported;
        else
            failure = imported.error();
    }
    if (failure) {
        static const nimbra::NimbraLogger logger(QStringLiteral("Orlentis"));
        logger.error(QStringLiteral("Pictures did not take the automatic capture kind=")
                     + (asset.kind == CaptureAsset::Kind::video ? QStringLiteral("video") : QStringLiteral("photo"))
                     + QStringLiteral(" error=") + AppLog::describe(*failure));
        auto reloading = library.reload();
        co_await reloading;
        co_return std::nullopt;
    }
    // It is in Pictures: the folder's bookkeeping may fail without undoing that.
    (void)files.markExported(asset);
    (void)files.discard(asset);
    auto reloading = library.reload();
    co_await reloading;
    co_return copy;
}

} // namespace orlentis
