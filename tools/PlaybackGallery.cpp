// The playback controls' scenes of orlentis-gallery: the chrome over a picture, the control panel
// in its states, the PTZ pad (regular and compact) and the recording badge. Nothing plays: the
// playback is idle and the PTZ and capture states come from stand-ins.
#include "PlaybackGallery.h"

#include "CameraPlayback/LivePlaybackAudioOutput.h"
#include "CameraPlayback/LivePlaybackViewModel.h"
#include "OrlentisPlayback/CameraAudioHistogramOverlay.h"
#include "OrlentisPlayback/CameraCaptureController.h"
#include "OrlentisPlayback/CameraPTZControlPad.h"
#include "OrlentisPlayback/CameraPTZController.h"
#include "OrlentisPlayback/CameraPlaybackControlPanel.h"
#include "OrlentisPlayback/CameraRecordingBadge.h"
#include "OrlentisPlayback/CameraSnapshotPreview.h"
#include "OrlentisPlayback/PlaybackChromeButton.h"
#include "OrlentisPlayback/PlaybackIssueButton.h"
#include "OrlentisPlayback/PlaybackTopControlOverlay.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

using namespace orlentis;

namespace {

using namespace std::chrono_literals;

class StillPTZ final : public PTZController {
public:
    QCoro::Task<PTZResult<PTZCapabilities>> capabilities() override { co_return m_offered; }
    QCoro::Task<PTZResult<void>> move(PTZVector) override { co_return PTZResult<void>(); }
    QCoro::Task<PTZResult<void>> stop() override { co_return PTZResult<void>(); }
    QCoro::Task<PTZResult<QList<PTZPreset>>> presets() override { co_return QList<PTZPreset>{}; }
    QCoro::Task<PTZResult<void>> goToPreset(PTZPreset) override { co_return PTZResult<void>(); }
    QCoro::Task<PTZResult<void>> goHome() override { co_return PTZResult<void>(); }
    QCoro::Task<PTZResult<PTZPreset>> savePreset(QString) override { co_return std::unexpected(PTZError::unsupported()); }
    QCoro::Task<PTZResult<void>> removePreset(PTZPreset) override { co_return std::unexpected(PTZError::unsupported()); }
    QCoro::Task<double> continuousMoveTimeout() override { co_return 10.0; }

    explicit StillPTZ(PTZCapabilities offered) : m_offered(offered) {}

private:
    PTZCapabilities m_offered;
};

class StillCapture final : public CameraCaptureController {
public:
    StillCapture(RecordingState state, std::optional<QString> message) : m_state(state), m_message(std::move(message)) {}
    RecordingState recordingState() const override { return m_state; }
    bool snapshotInProgress() const override { return false; }
    std::optional<QString> message() const override { return m_message; }
    QString cameraName() const override { return QStringLiteral("Front Door"); }
    QCoro::Task<bool> takeSnapshot() override { co_return false; }
    void startRecording() override {}
    void stopRecording(const std::optional<QString>&) override {}

private:
    RecordingState m_state;
    std::optional<QString> m_message;
};

CameraRecord galleryCamera(const QString& name)
{
    CameraRecord camera;
    camera.id = QUuid::createUuid();
    camera.name = name;
    camera.kind = CameraConnectionKind::onvif;
    return camera;
}

LivePlaybackViewModel* idlePlayback(const CameraRecord& camera, QObject* owner, bool histogram)
{
    LivePlaybackViewModel::Dependencies dependencies;
    dependencies.audioOutput = LivePlaybackAudioOutput::makeStandard();
    dependencies.takesSnapshots = false;
    dependencies.makeSession = [](CameraRecord, QList<UniFiProtectSystemRecord>) -> QCoro::Task<LiveSessionFactory::SessionResult> {
        co_return std::unexpected(OrlentisError::failed(QStringLiteral("Nothing plays in the gallery.")));
    };
    auto* playback = new LivePlaybackViewModel(camera, 16.0 / 9.0, dependencies, owner);
    playback->setAudioHistogramEnabled(histogram);
    return playback;
}

CameraPTZController* readyPTZ(const CameraRecord& camera, QObject* owner, PTZCapabilities offered, bool enabled = true)
{
    auto service = std::make_shared<StillPTZ>(offered);
    CameraPTZController::Dependencies dependencies;
    dependencies.makeController = [service](CameraRecord, QList<UniFiProtectSystemRecord>)
        -> QCoro::Task<PTZControllerFactory::Result> { co_return PTZControllerFactory::MadeController{service}; };
    dependencies.permits = [] { return true; };
    auto* ptz = new CameraPTZController(camera, CameraOrientation::identity(), dependencies, owner);
    ptz->setEnabled(enabled);
    ptz->prepare();
    return ptz;
}

// A stand-in picture: colour bars like the test camera's.
class Picture : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QColor bars[] = {QColor(192, 192, 192), QColor(192, 192, 0), QColor(0, 192, 192), QColor(0, 192, 0),
                               QColor(192, 0, 192), QColor(192, 0, 0), QColor(0, 0, 192)};
        const double w = width() / 7.0;
        for (int index = 0; index < 7; ++index)
            painter.fillRect(QRectF(index * w, 0, w + 1, height() * 0.7), bars[index]);
        QLinearGradient ramp(0, 0, width(), 0);
        ramp.setColorAt(0, Qt::black);
        ramp.setColorAt(1, Qt::white);
        painter.fillRect(QRectF(0, height() * 0.7, width(), height() * 0.3), ramp);
    }
};

QWidget* holder(int width, int spacing = 16)
{
    auto* widget = new QWidget;
    widget->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(spacing);
    widget->setFixedWidth(width);
    return widget;
}

QWidget* chromeScene()
{
    auto* scene = new Picture;
    scene->setFixedSize(960, 540);
    auto* bar = new QWidget;
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(0, 0, 0, 0);
    barLayout->setSpacing(8);
    barLayout->addWidget(new PlaybackChromeButton(QStringLiteral("square.grid.2x2"), QStringLiteral("Layout"), QStringLiteral("Layout"), {}));
    barLayout->addWidget(new PlaybackChromeButton(QStringLiteral("slider.horizontal.3"), QStringLiteral("Group Options"),
                                                  QStringLiteral("Group Options"), {}));
    auto* top = new PlaybackTopControlOverlay(bar, true, scene);
    top->setGeometry(0, 0, 960, 120);
    LivePlaybackIssue issue;
    issue.kind = LivePlaybackIssueKind::network;
    issue.message = QStringLiteral("The camera stopped answering; reconnecting.");
    auto* warning = new PlaybackIssueButton(issue, scene);
    warning->move(960 - 42 - 24, 540 - 42 - 24);
    auto* capture = new StillCapture({CameraCaptureController::RecordingKind::recording, std::chrono::steady_clock::now() - 65s}, {});
    capture->setParent(scene);
    auto* badge = new CameraRecordingBadge(*capture, true, scene);
    badge->adjustSize();
    badge->move(16, 16);
    const auto camera = galleryCamera(QStringLiteral("Front Door"));
    auto* playback = idlePlayback(camera, scene, true);
    auto* histogram = new CameraAudioHistogramOverlay(*playback, true, scene);
    histogram->setGeometry(16, 540 - 16 - histogram->sizeHint().height(), 260, histogram->sizeHint().height());
    return scene;
}

QWidget* panelScene(bool audio, bool group, bool withPTZ, CameraCaptureController::RecordingKind recording, bool histogram)
{
    auto* scene = holder(608);
    // A muted picture colour behind the panel; a palette, not a style sheet, so nothing cascades.
    QPalette palette = scene->palette();
    palette.setColor(QPalette::Window, QColor(58, 63, 71));
    scene->setPalette(palette);
    const auto camera = galleryCamera(QStringLiteral("Warehouse loading dock, north side entrance"));
    auto* playback = idlePlayback(camera, scene, histogram);
    auto* capture = new StillCapture({recording, std::chrono::steady_clock::now() - 7s},
                                     recording == CameraCaptureController::RecordingKind::idle
                                         ? std::optional<QString>()
                                         : std::optional<QString>(QStringLiteral("Saved snapshot to Pictures.")));
    capture->setParent(scene);
    CameraPlaybackControlPanel::Fields fields;
    fields.cameraName = camera.name;
    fields.audioEnabled = audio;
    fields.orientation = group ? CameraOrientation::make(1, true) : CameraOrientation::identity();
    if (group) {
        fields.scale = 2;
        fields.maxScale = 4;
    }
    if (withPTZ)
        fields.ptz = readyPTZ(camera, scene, {true, true, true, true, false});
    auto* panel = new CameraPlaybackControlPanel(*playback, *capture, fields);
    scene->layout()->addWidget(panel);
    return scene;
}

QWidget* padScene()
{
    auto* scene = new Picture;
    scene->setFixedSize(760, 300);
    auto* row = new QHBoxLayout(scene);
    row->setContentsMargins(12, 12, 12, 12);
    const auto camera = galleryCamera(QStringLiteral("PTZ"));
    auto* full = readyPTZ(camera, scene, {true, true, true, true, false});
    auto* noHome = readyPTZ(camera, scene, {true, false, false, false, false});
    auto* zoomOnly = readyPTZ(camera, scene, {false, true, true, false, false});
    row->addWidget(new CameraPTZControlPad(*full, false), 0, Qt::AlignBottom);
    row->addStretch();
    row->addWidget(new CameraPTZControlPad(*noHome, true), 0, Qt::AlignBottom);
    row->addStretch();
    row->addWidget(new CameraPTZControlPad(*zoomOnly, true), 0, Qt::AlignBottom);
    row->addStretch();
    row->addWidget(new CameraPTZControlPad(*full, true), 0, Qt::AlignBottom);
    return scene;
}

QWidget* badgeScene()
{
    auto* scene = new Picture;
    scene->setFixedSize(560, 200);
    auto* column = new QVBoxLayout(scene);
    column->setContentsMargins(16, 16, 16, 16);
    auto* row = new QHBoxLayout;
    const std::pair<CameraCaptureController::RecordingKind, std::chrono::seconds> states[] = {
        {CameraCaptureController::RecordingKind::starting, 0s},
        {CameraCaptureController::RecordingKind::recording, 65s},
        {CameraCaptureController::RecordingKind::recording, 3723s},
        {CameraCaptureController::RecordingKind::saving, 0s}};
    for (const auto& [kind, elapsed] : states) {
        auto* capture = new StillCapture({kind, std::chrono::steady_clock::now() - elapsed}, {});
        capture->setParent(scene);
        row->addWidget(new CameraRecordingBadge(*capture, false));
    }
    row->addStretch();
    column->addLayout(row);
    auto* message = new StillCapture({}, QStringLiteral("Could not save the recording: the Pictures folder is full."));
    message->setParent(scene);
    auto* messageBadge = new CameraRecordingBadge(*message, true);
    column->addWidget(messageBadge, 0, Qt::AlignLeft);
    auto* previews = new QHBoxLayout;
    auto* preview = new CameraSnapshotPreview(QUuid::createUuid());
    preview->setFixedSize(64, 36);
    previews->addWidget(preview);
    auto* large = new CameraSnapshotPreview(QUuid::createUuid());
    large->setFixedSize(140, 80);
    previews->addWidget(large);
    previews->addStretch();
    column->addLayout(previews);
    column->addStretch();
    return scene;
}

} // namespace

QList<std::pair<QString, std::function<QWidget*()>>> playbackGalleryScenes()
{
    using Kind = CameraCaptureController::RecordingKind;
    return {
        {QStringLiteral("playback-chrome"), chromeScene},
        {QStringLiteral("playback-panel"), [] { return panelScene(false, false, false, Kind::idle, false); }},
        {QStringLiteral("playback-panel-audio-ptz-meter"), [] { return panelScene(true, false, true, Kind::recording, true); }},
        {QStringLiteral("playback-panel-group-tile"), [] { return panelScene(true, true, false, Kind::saving, false); }},
        {QStringLiteral("playback-ptz-pad"), padScene},
        {QStringLiteral("playback-badge-preview"), badgeScene},
    };
}
