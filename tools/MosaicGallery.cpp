// orlentis-mosaic-gallery: the group window's mosaic in its states (4×4, five tiles, a selected
// tile with its panel, a drag in progress, a tile growing to full screen and full screen, the Group
// Options menu, a tile stopped with its "Camera Error", the messages of saved snapshots), light and
// dark, at device-pixel ratios 1, 2 and 1.25, as PNG files in the folder given on the command line.
// Each ratio runs in a child process of its own (Qt takes the scale factor at start-up), so the
// layout rounds to that ratio's pixel grid as it does on such a screen. Nothing plays: every tile
// shows a still picture of its own colour. For people to look at; no test depends on it.

#include "CameraPlayback/LiveMediaRenderPipeline.h"
#include "CameraPlayback/LivePlaybackAudioOutput.h"
#include "CameraPlayback/LivePlaybackViewModel.h"
#include "CameraVideo/LatestFrameSlot.h"
#include "LiveStreaming/LiveStreamSession.h"
#include "Models/CameraGroupRecord.h"
#include "NimbraCore/Clock.h"
#include "Models/CameraRecord.h"
#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/DesignStyle.h"
#include "OrlentisPlayback/CameraCaptureController.h"
#include "OrlentisPlayback/CameraGroupPlaybackView.h"
#include "OrlentisPlayback/CameraGroupPlaybackViewModel.h"
#include "OrlentisPlayback/CameraMosaicSurface.h"
#include "OrlentisPlayback/CameraMosaicTile.h"
#include "OrlentisPlayback/CameraMosaicVideoLayer.h"
#include "OrlentisPlayback/CameraPlaybackSessionModel.h"

#include "GalleryFolder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QTextStream>
#include <QTimer>

#include <cmath>

using namespace orlentis;
using namespace std::chrono_literals;

namespace {

constexpr QSize kViewport(1280, 720);

// A source that is streaming at once and never sends a frame: the pictures are published by hand.
// With a failure it fails at once instead, as a camera refusing its login does.
class StillSession final : public LiveStreamSession {
public:
    std::shared_ptr<LiveEventStream> events() const override { return m_stream; }
    QCoro::Task<> start() override
    {
        if (m_failure)
            m_stream->yield(LiveStreamEvent{LiveStreamStatus::failed(*m_failure)});
        else if (m_streams)
            m_stream->yield(LiveStreamEvent{LiveStreamStatus::streaming()});
        co_return;
    }
    QCoro::Task<> stop() override
    {
        m_stream->yield(LiveStreamEvent{LiveStreamStatus::stopped()});
        m_stream->finish();
        co_return;
    }
    void cancelImmediately(const QString&) override { m_stream->finish(); }

    StillSession(bool streams, std::optional<QString> failure) : m_streams(streams), m_failure(std::move(failure)) {}

private:
    bool m_streams;
    std::optional<QString> m_failure;
    std::shared_ptr<LiveEventStream> m_stream = std::make_shared<LiveEventStream>(16);
};

class StillCapture final : public CameraCaptureController {
public:
    StillCapture(QString name, RecordingState state) : m_name(std::move(name)), m_state(state) {}
    RecordingState recordingState() const override { return m_state; }
    bool snapshotInProgress() const override { return false; }
    // A snapshot "saved" by the gallery shows its message with the buttons under it.
    std::optional<QString> message() const override
    {
        return m_saved ? std::optional(QStringLiteral("Snapshot saved to Pictures/Orlentis.")) : std::nullopt;
    }
    std::optional<QString> savedFile() const override
    {
        return m_saved ? std::optional(QStringLiteral("/tmp/Orlentis/Snapshot.jpg")) : std::nullopt;
    }
    QString cameraName() const override { return m_name; }
    QCoro::Task<bool> takeSnapshot() override
    {
        m_saved = true;
        Q_EMIT changed();
        co_return true;
    }
    void startRecording() override {}
    void stopRecording(const std::optional<QString>&) override {}

private:
    QString m_name;
    RecordingState m_state;
    bool m_saved = false;
};

const char* const kNames[] = {"Front Door", "Driveway", "Garage", "Back Yard", "Loading Dock", "Lobby",
                              "Side Gate", "Warehouse North", "Warehouse South", "Parking East", "Parking West",
                              "Roof", "Office", "Server Room", "Reception", "Mail Room"};

void wait(std::chrono::milliseconds duration)
{
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

// The distinct colour of tile n of `count`: hues around the wheel, light enough for white chrome.
QColor tileColour(int n, int count)
{
    return QColor::fromHsvF(std::fmod(double(n) / std::max(count, 1) + 0.02, 1.0), 0.55, 0.62);
}

QImage stillPicture(QSize pixels, QColor colour, const QString& name, qreal ratio)
{
    QImage image(pixels, QImage::Format_RGB32);
    image.fill(colour);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // A lighter frame on the picture's edges shows where it is cropped; a cross marks its centre.
    const int edge = std::max(2, int(std::lround(3 * ratio)));
    painter.setPen(QPen(colour.lighter(150), edge));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(image.rect()).adjusted(edge / 2.0, edge / 2.0, -edge / 2.0, -edge / 2.0));
    const QPointF centre = QRectF(image.rect()).center();
    const double arm = std::min(pixels.width(), pixels.height()) * 0.08;
    painter.drawLine(centre - QPointF(arm, 0), centre + QPointF(arm, 0));
    painter.drawLine(centre - QPointF(0, arm), centre + QPointF(0, arm));
    QFont font = QApplication::font();
    font.setPixelSize(std::max(10, pixels.height() / 9));
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(255, 255, 255, 210));
    painter.drawText(QRectF(image.rect()).adjusted(0, pixels.height() * 0.55, 0, 0), Qt::AlignHCenter | Qt::AlignTop, name);
    return image;
}

struct Mosaic {
    std::unique_ptr<CameraGroupPlaybackView> view;
    CameraGroupRecord group;
};

// A group of `count` cameras in a group view of the gallery's size. Tile 1 records, tile 2 plays
// its audio, with `connecting` the last tile is still connecting, and with `refused` the tile of
// that index stopped for good on a refused login.
Mosaic makeMosaic(int count, bool connecting, std::optional<int> refused = std::nullopt)
{
    QList<CameraRecord> cameras;
    QList<QUuid> ids;
    for (int n = 0; n < count; ++n) {
        CameraRecord camera;
        camera.id = QUuid::createUuid();
        camera.name = QString::fromUtf8(kNames[n % std::size(kNames)]);
        camera.kind = CameraConnectionKind::rtsp;
        camera.endpoint = QStringLiteral("rtsp://127.0.0.1:9/gallery");
        cameras.append(camera);
        ids.append(camera.id);
    }
    CameraGroupRecord group;
    group.id = QUuid::createUuid();
    group.name = QStringLiteral("Gallery");
    group.setCameraIDs(ids);
    if (count > 2)
        group.entries[2].audioPlaybackEnabled = true;

    const QUuid stillConnecting = connecting ? cameras.last().id : QUuid();
    const QUuid refusing = refused ? cameras.value(*refused).id : QUuid();
    const QUuid recording = cameras.size() > 1 ? cameras[1].id : QUuid();
    auto audio = LivePlaybackAudioOutput::makeStandard();
    CameraGroupPlaybackViewModel::Environment environment;
    environment.makeSession = [=](const QUuid& id, const CameraRecord& camera, const CameraOrientation& orientation) {
        CameraPlaybackSessionModel::Environment session;
        session.playback.audioOutput = audio;
        session.playback.takesSnapshots = false;
        const bool streams = camera.id != stillConnecting;
        const auto failure = camera.id == refusing && !refusing.isNull()
                                 ? std::optional(QStringLiteral("Authentication failed. Check the camera's user name and password."))
                                 : std::nullopt;
        session.playback.makeSession = [streams, failure](CameraRecord, QList<UniFiProtectSystemRecord>)
            -> QCoro::Task<LiveSessionFactory::SessionResult> {
            co_return LiveSessionFactory::MadeSession{std::make_shared<StillSession>(streams, failure)};
        };
        session.ptz.makeController = [](CameraRecord, QList<UniFiProtectSystemRecord>) -> QCoro::Task<PTZControllerFactory::Result> {
            co_return std::unexpected(OrlentisError::failed(QStringLiteral("No PTZ in the gallery.")));
        };
        session.ptz.permits = [] { return true; };
        const bool records = camera.id == recording;
        session.makeCapture = [records](const CameraRecord& camera) -> std::shared_ptr<CameraCaptureController> {
            CameraCaptureController::RecordingState state;
            if (records)
                state = {CameraCaptureController::RecordingKind::recording, std::chrono::steady_clock::now() - 65s};
            return std::make_shared<StillCapture>(camera.name, state);
        };
        session.permits = [](ManagedFeature) { return true; };
        return std::make_unique<CameraPlaybackSessionModel>(id, camera, orientation, 16.0 / 9.0, session);
    };
    environment.clock = nimbra::MonotonicClock::system();
    environment.wallClock = nimbra::WallClock::system();
    environment.latestSnapshot = [](CameraPlaybackSessionModel&) { return std::optional<CameraSnapshot>(); };
    environment.compose = [](std::vector<GroupSnapshotTile>, QSizeF, nimbra::Date) -> QCoro::Task<std::optional<CameraSnapshot>> {
        co_return std::nullopt;
    };
    environment.saveSnapshot = [](const CameraSnapshot&, const QUuid&) {};
    auto model = std::make_unique<CameraGroupPlaybackViewModel>(group, cameras, nullptr, nullptr, environment);
    Mosaic mosaic{std::make_unique<CameraGroupPlaybackView>(std::move(model)), group};
    mosaic.view->setAttribute(Qt::WA_DontShowOnScreen);
    mosaic.view->resize(kViewport);
    mosaic.view->show();
    wait(150ms);
    return mosaic;
}

// Publishes each streaming tile's still picture at the device pixels it covers.
void publishStills(Mosaic& mosaic, const QUuid& stillConnecting = {})
{
    auto& surface = mosaic.view->surface();
    auto& layer = surface.videoLayer();
    const qreal ratio = layer.devicePixelRatioF();
    const auto& items = mosaic.view->viewModel().items();
    for (std::size_t n = 0; n < items.size(); ++n) {
        const QUuid id = items[n]->id();
        const auto state = layer.tileState(id);
        const auto pipeline = layer.pipeline(id);
        if (!state || !pipeline || id == stillConnecting || state->frame.isEmpty())
            continue;
        CameraMosaicVideoLayer::TileState cover = *state;
        const QSizeF logical = CameraMosaicVideoLayer::pictureRect(cover).size();
        const QSize pixels = (logical * ratio).toSize();
        pipeline->videoSink().latestFrame()->publish(
            stillPicture(pixels, tileColour(int(n), int(items.size())), items[n]->camera().name, ratio));
    }
    layer.update();
    wait(80ms);
}

QImage grab(QWidget* widget)
{
    return widget->grab().toImage();
}

// The menu is a window of its own: drawn over the view where it opens, below the button.
QImage withMenu(CameraGroupPlaybackView& view)
{
    QImage image = grab(&view);
    QMenu* menu = view.groupOptionsMenu();
    QAbstractButton* button = view.groupOptionsButton();
    const QPoint at = button->mapTo(&view, QPoint(button->width() - menu->sizeHint().width(), button->height()));
    const QImage top = grab(menu);
    QPainter painter(&image);
    painter.drawImage(QRectF(at, QSizeF(top.size()) / top.devicePixelRatio()), top);
    return image;
}

void send(QWidget* target, QEvent::Type type, QPoint local, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(local), QPointF(target->mapToGlobal(local)), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

int renderRatio(const QString& folder, const QString& ratioName, QTextStream& err)
{
    QApplication::setStyle(new DesignStyle);
    auto& look = Appearance::shared();
    // Every state is drawn at its end; the animations are checked by the tests.
    look.setReduceMotion(true);
    int written = 0;
    bool ok = true;
    auto save = [&](const QImage& image, const QString& name) {
        const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
        if (!image.save(path)) {
            err << "could not write " << path << "\n";
            ok = false;
        }
        ++written;
    };
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        QApplication::setPalette(Appearance::standardPalette(scheme));
        look.setColorSchemeOverride(scheme);
        const QString suffix = QStringLiteral("-%1@%2x").arg(scheme == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light"), ratioName);
        {
            auto mosaic = makeMosaic(16, false);
            publishStills(mosaic);
            save(grab(mosaic.view.get()), QStringLiteral("mosaic-4x4") + suffix);
        }
        {
            auto mosaic = makeMosaic(5, true);
            const QUuid connecting = mosaic.group.entries.last().id;
            publishStills(mosaic, connecting);
            save(grab(mosaic.view.get()), QStringLiteral("mosaic-five") + suffix);

            mosaic.view->setSelectedEntryID(mosaic.group.entries[1].id);
            wait(50ms);
            save(grab(mosaic.view.get()), QStringLiteral("mosaic-selected") + suffix);
            mosaic.view->setSelectedEntryID(std::nullopt);

            // Long press on the first tile, then a drag towards the fourth.
            auto* tile = mosaic.view->surface().tile(mosaic.group.entries[0].id);
            const QPoint start = tile->rect().center();
            send(tile, QEvent::MouseButtonPress, start, Qt::LeftButton);
            wait(CameraMosaicTile::kLongPress + 150ms);
            send(tile, QEvent::MouseMove, start + QPoint(12, 8), Qt::LeftButton);
            send(tile, QEvent::MouseMove, start + QPoint(150, 190), Qt::LeftButton);
            publishStills(mosaic, connecting);
            save(grab(mosaic.view.get()), QStringLiteral("mosaic-drag") + suffix);
            send(tile, QEvent::MouseButtonRelease, start + QPoint(150, 190) - QPoint(1000, 1000), Qt::NoButton);

            // A quarter into the spring of the second tile growing to full screen, then at its end.
            look.setReduceMotion(false);
            auto& spring = mosaic.view->surface().fullScreenAnimation();
            mosaic.view->toggleFullScreen(mosaic.group.entries[1].id);
            spring.pause();
            spring.setCurrentTime(spring.duration() / 4);
            publishStills(mosaic, connecting);
            save(grab(mosaic.view.get()), QStringLiteral("mosaic-fullscreen-entering") + suffix);
            spring.setCurrentTime(spring.duration());
            mosaic.view->toggleFullScreen(mosaic.group.entries[1].id);
            spring.finish();
            look.setReduceMotion(true);

            mosaic.view->toggleFullScreen(mosaic.group.entries[0].id);
            publishStills(mosaic, connecting);
            save(grab(mosaic.view.get()), QStringLiteral("mosaic-fullscreen") + suffix);
            mosaic.view->toggleFullScreen(mosaic.group.entries[0].id);
            publishStills(mosaic, connecting);

            mosaic.view->groupOptionsButton()->click();
            wait(50ms);
            save(withMenu(*mosaic.view), QStringLiteral("mosaic-menu") + suffix);
            mosaic.view->groupOptionsMenu()->close();
        }
        {
            // A tile stopped on a refused login shows "Camera Error" and why; the group's saved
            // snapshots and the selected tile's own show their buttons under their messages.
            auto mosaic = makeMosaic(5, false, 3);
            publishStills(mosaic);
            save(grab(mosaic.view.get()), QStringLiteral("mosaic-stopped") + suffix);
            [](CameraGroupPlaybackViewModel& model) -> QCoro::Task<> { co_await model.saveAllSnapshots(); }(
                mosaic.view->viewModel());
            wait(50ms);
            mosaic.view->setSelectedEntryID(mosaic.group.entries[0].id);
            wait(50ms);
            publishStills(mosaic);
            save(grab(mosaic.view.get()), QStringLiteral("mosaic-saved-snapshots") + suffix);
        }
    }
    QTextStream(stdout) << "{\"folder\":\"" << QDir(folder).absolutePath() << "\",\"ratio\":" << ratioName
                        << ",\"images\":" << written << "}\n";
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    tools::drawOffscreenWithoutDisplay();
    QApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = QCoreApplication::arguments();
    int status = 0;
    const auto output = tools::galleryFolder(args, 3, "orlentis-mosaic-gallery", err, status);
    if (!output)
        return status;
    const QString folder = *output;
    // A child renders one ratio; the parent starts one child per ratio.
    if (args.size() == 4 && args[2] == QLatin1String("--ratio"))
        return renderRatio(folder, args[3], err);
    for (const QString& ratio : {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("1.25")}) {
        QProcess child;
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_SCALE_FACTOR"), ratio);
        environment.insert(QStringLiteral("QT_ENABLE_HIGHDPI_SCALING"), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {folder, QStringLiteral("--ratio"), ratio});
        if (!child.waitForFinished(120000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
            status = 1;
    }
    return status;
}
