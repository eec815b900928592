// The camera editor's scenes of orlentis-gallery: every state of a stream card, and the side panel
// over a real editor model whose device and probes are stand-ins (nothing leaves the process).
#include "EditorSidePanelGallery.h"

#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/CameraSnapshotStore.h"
#include "CameraPersistence/OfflineDefaultsStore.h"
#include "CameraPersistence/RhombusOrganizationCatalog.h"
#include "OrlentisDesign/LibraryPalette.h"
#include "OrlentisEditor/CameraEditorModel.h"
#include "OrlentisEditorUI/CameraEditorSidePanel.h"
#include "OrlentisEditorUI/CameraStreamCard.h"
#include "Platform/DefaultsDatabase.h"

#include <QBuffer>
#include <QCoro/QCoroTimer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>
#include <QVBoxLayout>

#include <memory>

using namespace orlentis;

namespace {

using Kind = CameraStreamProbeQueue::StateKind;

void settleUntil(const std::function<bool()>& done, int milliseconds = 4000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

// A test-card picture: a sky-to-street gradient with a few coloured blocks, as a JPEG.
CameraSnapshot picture(int variant, double capturedAt)
{
    QImage image(640, 360, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, 360);
    sky.setColorAt(0, variant == 0 ? QColor(90, 140, 200) : QColor(40, 50, 80));
    sky.setColorAt(1, variant == 0 ? QColor(200, 190, 160) : QColor(110, 90, 70));
    p.fillRect(image.rect(), sky);
    p.fillRect(QRect(60, 180, 160, 180), QColor(170, 60, 50));
    p.fillRect(QRect(260, 120, 120, 240), QColor(220, 210, 190));
    p.fillRect(QRect(420, 200, 180, 160), QColor(70, 120, 80));
    p.end();
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return CameraSnapshot(data, nimbra::Date::fromSecondsSinceReferenceDate(capturedAt));
}

CameraStreamProbeResult probed(std::optional<CameraSnapshot> snapshot, std::optional<QString> error,
                               bool withAudio = false)
{
    CameraStreamProbeResult result;
    result.error = std::move(error);
    if (snapshot) {
        LiveVideoFormat format;
        format.dimensions = LiveVideoDimensions{1920, 1080};
        result.videoFormat = format;
        result.snapshot = std::move(snapshot);
        if (withAudio) {
            LiveAudioFormat audio;
            audio.codec = LiveAudioCodec::of(LiveAudioCodec::Kind::aac);
            audio.sampleRate = 16000;
            audio.channels = 1;
            result.audioFormat = audio;
        }
    }
    return result;
}

CameraStreamOption advertised(const QString& id, const QString& title, std::optional<QString> subtitle)
{
    CameraStreamOption option;
    option.id = id;
    option.title = title;
    option.subtitle = std::move(subtitle);
    option.codec = QStringLiteral("H.264");
    option.videoProfile = QStringLiteral("Main");
    option.width = 1920;
    option.height = 1080;
    option.frameRate = 25;
    option.bitrateKbps = 4096;
    option.govLength = 50;
    option.audioAdvertised = true;
    option.audio = CameraStreamOption::Audio{QStringLiteral("AAC"), 16000, 64};
    return option;
}

QWidget* cardsScene()
{
    auto* scene = new QWidget;
    scene->setFixedWidth(640);
    auto* layout = new QVBoxLayout(scene);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(12);
    auto add = [&](CameraStreamOption option, std::optional<CameraStreamProbeQueue::State> state, bool selected) {
        auto* card = new CameraStreamCard(std::move(option), scene);
        card->setState(state);
        card->setSelected(selected);
        layout->addWidget(card);
        return card;
    };
    auto finished = [](CameraStreamProbeResult result) {
        return CameraStreamProbeQueue::State{Kind::finished, std::move(result)};
    };

    CameraStreamOption main = advertised(QStringLiteral("Profile_1"), QStringLiteral("Main Stream"), QStringLiteral("Profile_1"));
    main.isDefault = true;
    main.encodingInterval = 2;
    QList<CameraStreamCard*> withPictures;
    withPictures.append(add(main, finished(probed(picture(0, 100), std::nullopt, true)), true));

    CameraStreamOption sub = advertised(QStringLiteral("Profile_2"), QStringLiteral("Sub Stream"), QStringLiteral("Profile_2"));
    sub.width = 640;
    sub.height = 360;
    sub.bitrateKbps = 1250;
    sub.usedBy = {QStringLiteral("Lobby"), QStringLiteral("Garage <b>East</b>")};
    add(sub, CameraStreamProbeQueue::State{Kind::loading, {}}, false);

    CameraStreamOption third = advertised(QStringLiteral("Profile_3"), QStringLiteral("Third Stream"), std::nullopt);
    third.audio.reset();
    add(third, CameraStreamProbeQueue::State{Kind::queued, {}}, false);

    CameraStreamOption failed = advertised(QStringLiteral("Profile_4"), QStringLiteral("Mobile"), std::nullopt);
    failed.codec = QStringLiteral("MJPEG");
    failed.videoProfile.reset();
    failed.audioAdvertised = false;
    add(failed, finished(probed(std::nullopt, QStringLiteral("The stream could not be opened within 15 seconds."))), false);

    CameraStreamOption both = advertised(QStringLiteral("Profile_5"), QStringLiteral("Night"), QStringLiteral("night-h265"));
    both.codec = QStringLiteral("H.265");
    withPictures.append(add(both, finished(probed(picture(1, 200), QStringLiteral("The audio of this stream cannot be played."))),
                            false));

    CameraStreamOption off;
    off.id = QStringLiteral("2");
    off.title = QStringLiteral("Low");
    off.subtitle = QStringLiteral("video2");
    off.width = 640;
    off.height = 360;
    off.frameRate = 15;
    off.unavailableReason = QStringLiteral("RTSP is off for this quality in UniFi Protect");
    add(off, std::nullopt, false);

    CameraStreamOption bare;
    bare.id = QStringLiteral("bare");
    bare.title = QStringLiteral("Stream");
    add(bare, std::nullopt, false);

    settleUntil([&] {
        for (auto* card : withPictures)
            if (!card->image())
                return false;
        return true;
    });
    return scene;
}

// The side panel over a real editor: the catalog in a temporary profile, a device that answers
// at once with four profiles, and probes whose outcomes are scripted per profile.
class SidePanelScene : public QWidget {
public:
    enum class Variant { connected, failed, attached };

    explicit SidePanelScene(Variant variant)
    {
        setFixedWidth(620);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(24, 24, 24, 24);

        CameraEditorModel::Inputs inputs;
        inputs.catalog = &m_catalog;
        inputs.rhombusCatalog = &m_rhombus;
        inputs.onClose = [](bool) {};
        inputs.connections = CameraSetupConnections::standard();
        const bool fails = variant == Variant::failed;
        inputs.connections.onvifInspect =
            [fails](std::shared_ptr<OnvifClient> client) -> QCoro::Task<OnvifClient::Result<OnvifInspection>> {
            return inspect(client->endpoint(), fails);
        };
        inputs.connections.hostDevice = []() -> std::expected<DeviceDescription, QString> {
            return DeviceDescription{QStringLiteral("host"), {}, {}, {}, QStringLiteral("Workstation")};
        };
        inputs.connections.requestVideoAccess = []() -> QCoro::Task<bool> { co_return true; };
        inputs.connections.attachedCameras = []() -> QCoro::Task<std::vector<AttachedCameraDevice>> {
            co_return std::vector<AttachedCameraDevice>{
                AttachedCameraDevice{QStringLiteral("usb-1"), QStringLiteral("Desk Camera"),
                                     {AttachedCameraFormat{1920, 1080, 30}, AttachedCameraFormat{1280, 720, 30}}},
                AttachedCameraDevice{QStringLiteral("usb-2"), QStringLiteral("Document Camera"), {}}};
        };
        inputs.prober = &probe;
        m_model = std::make_unique<CameraEditorModel>(std::move(inputs));
        m_panel = new CameraEditorSidePanel(*m_model, this);
        layout->addWidget(m_panel);

        if (variant == Variant::attached) {
            m_model->setKind(CameraConnectionKind::attached);
            m_model->attachedCamerasDidChange();
            settleUntil([&] { return m_model->attachedDevices().size() == 2; });
            m_model->selectAttachedDevice(m_model->attachedDevices()[0]);
            settleUntil([] { return false; }, 300);
            return;
        }
        const QString endpoint = QStringLiteral("http://192.168.1.40:80/onvif/device_service");
        CameraRecord other;
        other.id = QUuid::createUuid();
        other.name = QStringLiteral("Lobby");
        other.kind = CameraConnectionKind::onvif;
        other.endpoint = endpoint;
        other.profileToken = QStringLiteral("Profile_2");
        auto write = m_catalog.upsert(CameraRecord::make(other));
        settleUntil([&] { return write.isFinished(); });

        DiscoveredOnvifCamera camera;
        camera.id = QStringLiteral("urn:uuid:5f1c2a7e-0d6b-4b0e-9b7a-2f4c8e1d9a31");
        camera.name = QStringLiteral("Entrance");
        camera.serviceURL = QUrl(endpoint);
        camera.deviceIdentity = CameraDeviceIdentity::make(camera.id, std::nullopt, std::nullopt, std::nullopt,
                                                           std::nullopt, std::nullopt, {});
        m_model->applyDiscoveredONVIFCamera(camera);
        m_model->setUsername(QStringLiteral("admin"));
        m_model->setPassword(QStringLiteral("secret"));
        m_model->finishEditing([&] { m_model->connectONVIF(); });
        settleUntil([&] {
            if (m_model->isConnectingONVIF())
                return false;
            if (fails)
                return true;
            const auto state = m_model->streamProbes().state(QStringLiteral("Profile_3"));
            return state && state->kind == Kind::loading;
        });
        settleUntil([] { return false; }, 300);
    }

    ~SidePanelScene() override
    {
        delete m_panel;
        m_model.reset();
    }

private:
    static QCoro::Task<OnvifClient::Result<OnvifInspection>> inspect(QUrl endpoint, bool fails)
    {
        if (fails)
            co_return std::unexpected(OrlentisError::failed(
                QStringLiteral("The camera at 192.168.1.40 did not answer. Check that it is on and on this network.")));
        OnvifInspection inspection;
        inspection.endpoint = endpoint;
        inspection.mediaURL = endpoint;
        OnvifDeviceInformation information;
        information.manufacturer = QStringLiteral("Acme <b>Vision</b>");
        information.model = QStringLiteral("Dome 4K");
        information.firmwareVersion = QStringLiteral("5.2.1 build 2406");
        information.serialNumber = QStringLiteral("DM4K-00213");
        information.hardwareID = QStringLiteral("A1");
        inspection.information = information;
        auto profile = [](QString token, QString name, int width, int height, int bitrate) {
            OnvifProfile value;
            value.token = std::move(token);
            value.name = std::move(name);
            value.encoding = QStringLiteral("H264");
            value.videoProfile = QStringLiteral("Main");
            value.width = width;
            value.height = height;
            value.frameRate = 25;
            value.bitrate = bitrate;
            value.govLength = 50;
            return value;
        };
        inspection.profiles = {profile(QStringLiteral("Profile_1"), QStringLiteral("Main Stream"), 2560, 1440, 6144),
                               profile(QStringLiteral("Profile_2"), QStringLiteral("Sub Stream"), 640, 360, 1250),
                               profile(QStringLiteral("Profile_3"), QStringLiteral("Profile_3"), 1280, 720, 2048),
                               profile(QStringLiteral("Profile_4"), QString(), 320, 180, 256)};
        co_return inspection;
    }

    // Profile_1 shows a picture, Profile_2 fails, Profile_3 never answers (so Profile_4 waits).
    static QCoro::Task<CameraStreamProbeResult> probe(CameraStreamProbeJob job, double, std::optional<double>,
                                                      std::shared_ptr<CameraStreamProbe::Cancellation> cancellation)
    {
        if (job.key == QStringLiteral("Profile_1"))
            co_return probed(picture(0, 300), std::nullopt);
        if (job.key == QStringLiteral("Profile_2"))
            co_return probed(std::nullopt, QStringLiteral("The camera refused the stream: 401 Unauthorized."));
        while (!cancellation->isCancelled()) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(50));
        }
        co_return probed(std::nullopt, CameraStreamProbe::kCancelledText);
    }

    QTemporaryDir m_folder;
    std::shared_ptr<DefaultsDatabase> m_database = *DefaultsDatabase::open(m_folder.filePath(QStringLiteral("defaults.sqlite")));
    std::shared_ptr<OfflineDefaultsStore> m_store = std::make_shared<OfflineDefaultsStore>(m_database);
    CameraSnapshotStore m_snapshots{m_folder.filePath(QStringLiteral("snapshots"))};
    SpaceID m_space{QStringLiteral("3f2504e0-4f89-41d3-9a0c-0305e82c3301")};
    CameraCatalog m_catalog{SpaceStore{m_store, m_space}, &m_snapshots};
    RhombusOrganizationCatalog m_rhombus{SpaceStore{m_store, m_space}};
    std::unique_ptr<CameraEditorModel> m_model;
    CameraEditorSidePanel* m_panel = nullptr;
};

} // namespace

QList<std::pair<QString, std::function<QWidget*()>>> editorSidePanelGalleryScenes()
{
    return {
        {QStringLiteral("editor-stream-cards"), cardsScene},
        {QStringLiteral("editor-side-panel-onvif"),
         [] { return static_cast<QWidget*>(new SidePanelScene(SidePanelScene::Variant::connected)); }},
        {QStringLiteral("editor-side-panel-onvif-failed"),
         [] { return static_cast<QWidget*>(new SidePanelScene(SidePanelScene::Variant::failed)); }},
        {QStringLiteral("editor-side-panel-attached"),
         [] { return static_cast<QWidget*>(new SidePanelScene(SidePanelScene::Variant::attached)); }},
    };
}
