#include "tools/StreamPlayback.h"

#include "CameraPlayback/LivePlaybackViewModel.h"
#include "CameraPlayback/LiveVideoSurface.h"
#include "NimbraCore/UrlComponents.h"

#include <QCoro/QCoroTask>
#include <QEvent>
#include <QEventLoop>
#include <QImage>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTimer>
#include <QUuid>

#include <algorithm>

namespace orlentis {

namespace {

QString statusText(LiveStreamStatus::Kind kind)
{
    switch (kind) {
    case LiveStreamStatus::Kind::idle:
        return QStringLiteral("idle");
    case LiveStreamStatus::Kind::connecting:
        return QStringLiteral("connecting");
    case LiveStreamStatus::Kind::streaming:
        return QStringLiteral("streaming");
    case LiveStreamStatus::Kind::stopped:
        return QStringLiteral("stopped");
    case LiveStreamStatus::Kind::failed:
        return QStringLiteral("failed");
    }
    return QStringLiteral("idle");
}

// Counts paints that show a picture the view has not shown before.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(LiveVideoDisplayView& view)
        : m_slot(view.mediaRenderer()->videoSink().latestFrame())
    {
        view.installEventFilter(this);
    }

    int painted() const { return m_painted; }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            const auto sequence = m_slot->sequence();
            if (sequence != m_lastSequence && !m_slot->image().isNull())
                ++m_painted;
            m_lastSequence = sequence;
        }
        return false;
    }

private:
    std::shared_ptr<LatestFrameSlot> m_slot;
    std::uint64_t m_lastSequence = 0;
    int m_painted = 0;
};

qint64 counter(const QString& diagnostics, const QString& name)
{
    const QRegularExpression pattern(QStringLiteral("\\b%1=(\\d+)").arg(name));
    const auto match = pattern.match(diagnostics);
    return match.hasMatch() ? match.captured(1).toLongLong() : 0;
}

} // namespace

std::expected<QJsonObject, QString> playStream(const StreamPlaybackRequest& request)
{
    auto components = nimbra::UrlComponents::parse(request.url);
    if (!components || !components->scheme || !components->hasAuthority()
        || (components->scheme != u"rtsp" && components->scheme != u"rtsps")) {
        return std::unexpected(QStringLiteral("The address is not an rtsp:// or rtsps:// address."));
    }
    if (request.seconds < 1)
        return std::unexpected(QStringLiteral("The playing time must be at least one second."));

    // Credentials travel in the record, never in the address the session requests.
    CameraRecord camera;
    camera.id = QUuid::createUuid();
    camera.name = QStringLiteral("orlentis-stream");
    camera.kind = CameraConnectionKind::rtsp;
    camera.username = components->user().value_or(QString());
    camera.password = components->password().value_or(QString());
    components->setUser(std::nullopt);
    components->setPassword(std::nullopt);
    camera.endpoint = components->toString();

    auto dependencies = LivePlaybackViewModel::standardDependencies(nullptr, {});
    dependencies.takesSnapshots = false;
    LivePlaybackViewModel viewModel(camera, 16.0 / 9.0, dependencies);

    QJsonArray issues;
    int recoveries = 0;
    std::int64_t lastAttempt = 0;
    QObject::connect(&viewModel, &LivePlaybackViewModel::currentIssueChanged, [&] {
        if (const auto& issue = viewModel.currentIssue(); issue && (issues.isEmpty() || issues.last() != issue->message))
            issues.append(issue->message);
    });
    // The attempt counter rises with each recovery scheduled and returns to 0 after a success.
    const auto noteAttempt = [&] {
        const auto attempt = viewModel.recoveryAttempt();
        if (attempt > lastAttempt)
            recoveries += int(attempt - lastAttempt);
        lastAttempt = attempt;
    };
    QObject::connect(&viewModel, &LivePlaybackViewModel::statusChanged, noteAttempt);
    QObject::connect(&viewModel, &LivePlaybackViewModel::currentIssueChanged, noteAttempt);

    LiveVideoSurface surface(viewModel, CameraOrientation::identity(), true);
    surface.resize(request.viewSize);
    PaintCounter paints(surface.displayView());
    surface.show();

    viewModel.start();
    QEventLoop loop;
    QTimer::singleShot(std::chrono::seconds(request.seconds), &loop, &QEventLoop::quit);
    loop.exec();

    const auto slot = surface.displayView().mediaRenderer()->videoSink().latestFrame();
    const QImage lastPicture = slot->image();
    const QString diagnostics = surface.displayView().diagnostics();
    const auto finalStatus = viewModel.status();
    const auto errorMessage = viewModel.errorMessage();
    QCoro::waitFor(viewModel.stop(false, QStringLiteral("diagnostics playback finished")));

    QJsonObject result;
    result[QStringLiteral("framesPainted")] = paints.painted();
    // Frames the sink handed to its renderer; a picture replaced before a paint is decoded, not painted.
    result[QStringLiteral("framesDecoded")] = counter(diagnostics, QStringLiteral("enqueuedFrames"));
    result[QStringLiteral("framesDropped")] =
        counter(diagnostics, QStringLiteral("droppedBehind")) + counter(diagnostics, QStringLiteral("droppedAwaitingKeyFrame"))
        + counter(diagnostics, QStringLiteral("droppedFrames"));
    result[QStringLiteral("issues")] = issues;
    result[QStringLiteral("recoveries")] = recoveries;
    result[QStringLiteral("status")] = statusText(finalStatus.kind);
    if (errorMessage)
        result[QStringLiteral("statusMessage")] = *errorMessage;
    else if (!finalStatus.message.isEmpty())
        result[QStringLiteral("statusMessage")] = finalStatus.message;

    if (request.snapshotPath) {
        if (lastPicture.isNull())
            result[QStringLiteral("snapshotError")] = QStringLiteral("No picture was shown, so no snapshot was written.");
        else if (!lastPicture.save(*request.snapshotPath, "JPEG", 90))
            result[QStringLiteral("snapshotError")] = QStringLiteral("The snapshot could not be written to that path.");
        else
            result[QStringLiteral("snapshot")] = *request.snapshotPath;
    }
    return result;
}

} // namespace orlentis
