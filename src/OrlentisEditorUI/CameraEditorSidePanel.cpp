#include "OrlentisEditorUI/CameraEditorSidePanel.h"

#include "AttachedCameras/AttachedCameraDiscovery.h"
#include "CameraPersistence/RhombusOrganizationCatalog.h"
#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisDesign/PageFocus.h"
#include "OrlentisDesign/WidgetRetirement.h"
#include "OrlentisDesign/WorkspacePanel.h"
#include "OrlentisEditorUI/EditorSection.h"
#include "OrlentisEditor/CameraEditorModel.h"
#include "OrlentisEditorUI/CameraStreamPicker.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace orlentis {

namespace {

const QString kRhombusFooter = QStringLiteral(
    "Rhombus cameras publish a high and a low quality raw H.264 stream on your local network. Orlentis opens each "
    "briefly, one at a time, to show what it carries. Both are video only.");
const QString kUniFiUsableFooter =
    QStringLiteral("Select an RTSP-enabled quality. Orlentis is read-only and will not enable RTSP in UniFi Protect.");
const QString kUniFiNoneFooter = QStringLiteral("No RTSP-enabled qualities are available. Enable RTSP for a camera "
                                                "quality in UniFi Protect, then reload this list.");
const QString kAttachedAuthorizedFooter =
    QStringLiteral("Choose a camera. Orlentis opens each one briefly, one at a time, to show its picture.");
const QString kAttachedDeniedFooter = QStringLiteral("Choose a camera. Previews appear once Orlentis may use the camera.");

// An indeterminate progress indicator with "Loading streams" beside it.
class LoadingRow : public QWidget {
public:
    explicit LoadingRow(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("loadingStreams"));
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        m_spinner = new QWidget(this);
        m_spinner->setFixedSize(20, 20);
        m_spinner->installEventFilter(this);
        layout->addWidget(m_spinner);
        auto* label = new DesignLabel(QStringLiteral("Loading streams"), TextStyle::body, this);
        label->setForeground(Foreground::secondary);
        layout->addWidget(label);
        layout->addStretch(1);
        m_timer.setInterval(50);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_angle = (m_angle + 30) % 360;
            m_spinner->update();
        });
        m_timer.start();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_spinner && event->type() == QEvent::Paint) {
            QPainter p(m_spinner);
            p.setRenderHint(QPainter::Antialiasing);
            const QColor base = Appearance::shared().foreground(Foreground::secondary);
            p.translate(QRectF(m_spinner->rect()).center());
            p.rotate(m_angle);
            for (int spoke = 0; spoke < 12; ++spoke) {
                QColor color = base;
                color.setAlphaF(float(base.alphaF() * (1.0 - spoke / 14.0)));
                p.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap));
                p.drawLine(QPointF(0, -4.5), QPointF(0, -8.5));
                p.rotate(-30);
            }
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    QWidget* m_spinner = nullptr;
    QTimer m_timer;
    int m_angle = 0;
};

DesignLabel* statusLabel(const QString& text, QWidget* parent)
{
    auto* label = new DesignLabel(text, TextStyle::body, parent);
    label->setObjectName(QStringLiteral("streamsText"));
    label->setForeground(Foreground::secondary);
    label->setWrapping(true);
    return label;
}

} // namespace

struct CameraEditorSidePanel::Section {
    QString objectName;
    QString header;
    std::optional<QString> footer{};
    std::optional<CameraDeviceDetails::Content> details{};
    bool loading = false;
    bool picker = false;
    std::optional<QString> text{}; // stands in place of the picker
    bool operator==(const Section&) const = default;
};

struct CameraEditorSidePanel::Description {
    Content content = Content::none;
    CameraConnectionKind kind = CameraConnectionKind::onvif;
    QList<Section> sections;
    QList<CameraStreamOption> options;
    std::optional<QString> selection;
    bool sameLayout(const Description& other) const
    {
        return content == other.content && kind == other.kind && sections == other.sections;
    }
};

CameraEditorSidePanel::CameraEditorSidePanel(CameraEditorModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("camera.sidePanel"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(WorkspacePanel::kSpacing);
    m_picker = new CameraStreamPicker(&m_model.streamProbes(), this);
    m_picker->hide();
    connect(m_picker, &CameraStreamPicker::selectionChosen, this, &CameraEditorSidePanel::choose);
    connect(&m_model, &CameraEditorModel::changed, this, &CameraEditorSidePanel::refresh);
    if (auto* organizations = m_model.inputs().rhombusCatalog)
        connect(organizations, &RhombusOrganizationCatalog::organizationsChanged, this, &CameraEditorSidePanel::refresh);
    refresh();
}

CameraEditorSidePanel::~CameraEditorSidePanel() = default;

bool CameraEditorSidePanel::hasONVIFDetails(const CameraEditorModel& model)
{
    return model.onvifConnectionError() || model.onvifInspection() || model.deviceIdentity()
           || model.isConnectingONVIF() || !model.onvifProfiles().isEmpty() || model.selectedProfileToken();
}

CameraEditorSidePanel::Content CameraEditorSidePanel::content(const CameraEditorModel& model)
{
    const Content discoveryOrNone = model.usesDiscoveryPanel() ? Content::discovery : Content::none;
    switch (model.kind()) {
    case CameraConnectionKind::onvif:
        if (hasONVIFDetails(model) && !model.showsDiscoveryPanel())
            return Content::onvifDetails;
        return model.isNewCamera() ? discoveryOrNone : Content::none;
    case CameraConnectionKind::rtsp:
        return model.isNewCamera() ? discoveryOrNone : Content::none;
    case CameraConnectionKind::uniFiProtect:
        if (!model.uniFiProtectReference() || model.showsDiscoveryPanel())
            return discoveryOrNone;
        return Content::uniFiProtectDetails;
    case CameraConnectionKind::rhombus:
        if (!model.rhombusReference() || model.showsDiscoveryPanel())
            return discoveryOrNone;
        return Content::rhombusDetails;
    case CameraConnectionKind::attached:
        return model.attachedDevices().empty() ? Content::none : Content::attachedCameras;
    }
    return Content::none;
}

CameraStreamOption CameraEditorSidePanel::attachedStreamOption(const CameraEditorModel& model,
                                                               const AttachedCameraDevice& device)
{
    CameraStreamOption option;
    option.id = device.id;
    option.title = device.name;
    if (model.attachedHost())
        option.subtitle = model.attachedHost()->name;
    option.codec = QStringLiteral("H.264");
    const auto& reference = model.attachedReference();
    const bool referencesDevice = reference && reference->captureDeviceID == device.id;
    std::optional<AttachedCameraFormat> format =
        referencesDevice && reference->format ? reference->format : device.defaultFormat();
    if (format) {
        option.width = format->width;
        option.height = format->height;
        option.frameRate = format->frameRate;
    }
    if (referencesDevice && reference->audioEnabled)
        option.audio = CameraStreamOption::Audio{QStringLiteral("Microphone"), std::nullopt, std::nullopt};
    option.audioAdvertised = true;
    return option;
}

void CameraEditorSidePanel::setDiscoveryViewFactory(DiscoveryViewFactory factory)
{
    m_discoveryFactory = std::move(factory);
    delete m_discoveryView;
    m_discoveryKind.reset();
    m_described.reset();
    refresh();
}

CameraEditorSidePanel::Description CameraEditorSidePanel::describe() const
{
    Description description;
    description.content = content(m_model);
    description.kind = m_model.kind();
    switch (description.content) {
    case Content::none:
    case Content::discovery:
        break;
    case Content::onvifDetails: {
        if (m_model.onvifConnectionError() || m_model.onvifInspection() || m_model.deviceIdentity())
            description.sections.append(
                {QStringLiteral("details"), QStringLiteral("Details"), std::nullopt, CameraDeviceDetails::onvifContent(m_model)});
        if (!m_model.isNewCamera() || m_model.isConnectingONVIF() || !m_model.onvifProfiles().isEmpty()
            || m_model.selectedProfileToken()) {
            Section streams{QStringLiteral("streams"), QStringLiteral("Streams"), m_model.onvifStreamsFooterText()};
            if (m_model.isConnectingONVIF()) {
                streams.loading = true;
            } else if (!m_model.onvifProfiles().isEmpty()) {
                streams.picker = true;
                description.options = m_model.onvifStreamOptions();
                description.selection = m_model.onvifSelection();
            } else if (m_model.onvifConnectionError()) {
                streams.text = QStringLiteral("Could not load streams. Check the connection details and try again.");
            } else {
                streams.text = QStringLiteral("No streams are available. Connect to reload the list.");
            }
            description.sections.append(streams);
        }
        break;
    }
    case Content::uniFiProtectDetails: {
        description.sections.append({QStringLiteral("details"), QStringLiteral("Details"), std::nullopt,
                                     CameraDeviceDetails::uniFiProtectContent(m_model)});
        const auto& streamsList = m_model.uniFiProtectStreams();
        const bool usable = std::any_of(streamsList.begin(), streamsList.end(),
                                        [](const auto& stream) { return stream.channel.isUsableRTSPStream(); });
        Section streams{QStringLiteral("streams"), QStringLiteral("Streams"), usable ? kUniFiUsableFooter : kUniFiNoneFooter};
        streams.loading = m_model.isLoadingUniFiProtectStreams();
        if (!streamsList.isEmpty()) {
            streams.picker = true;
            description.options = m_model.uniFiProtectStreamOptions();
            description.selection = m_model.uniFiProtectSelection();
        } else {
            streams.text = m_model.isLoadingUniFiProtectStreams()
                               ? QStringLiteral("Checking the camera for available streams.")
                               : QStringLiteral("No streams are available. Use Reload Streams to try again.");
        }
        description.sections.append(streams);
        break;
    }
    case Content::rhombusDetails: {
        description.sections.append({QStringLiteral("details"), QStringLiteral("Details"), std::nullopt,
                                     CameraDeviceDetails::rhombusContent(m_model, m_model.inputs().rhombusCatalog)});
        Section streams{QStringLiteral("streams"), QStringLiteral("Streams"), kRhombusFooter};
        if (!m_model.rhombusStreams().isEmpty()) {
            streams.picker = true;
            description.options = m_model.rhombusStreamOptions();
            description.selection = m_model.rhombusSelection();
        } else {
            streams.text = QStringLiteral("Reload the Rhombus camera list to view available streams.");
        }
        description.sections.append(streams);
        break;
    }
    case Content::attachedCameras: {
        Section cameras{QStringLiteral("attachedCameras"), QStringLiteral("Cameras on this device"),
                        AttachedCameraDiscovery::isVideoAccessAuthorized() ? kAttachedAuthorizedFooter
                                                                           : kAttachedDeniedFooter};
        cameras.picker = true;
        for (const auto& device : m_model.attachedDevices())
            description.options.append(attachedStreamOption(m_model, device));
        if (m_model.attachedReference())
            description.selection = m_model.attachedReference()->captureDeviceID;
        description.sections.append(cameras);
        break;
    }
    }
    return description;
}

void CameraEditorSidePanel::refresh()
{
    Description description = describe();
    if (!m_described || !m_described->sameLayout(description))
        rebuild(description);
    m_picker->setProbes(&m_model.streamProbes());
    m_picker->setOptions(description.options);
    m_picker->setSelection(description.selection);
    m_described = std::make_unique<Description>(std::move(description));
}

void CameraEditorSidePanel::rebuild(const Description& description)
{
    // The content that goes may hold the focus (a camera chosen from the list): hidden with it,
    // Qt would hand the focus along the window to the toolbar. The panel keeps it until the new
    // content's first control takes it.
    const bool carriesFocus = PageFocus::isWithin(this);
    if (carriesFocus)
        PageFocus::hold(this, this);
    // The picker and the discovery view outlive the sections that frame them.
    m_picker->hide();
    m_picker->setParent(this);
    const bool keepsDiscovery = description.content == Content::discovery && m_discoveryKind == description.kind;
    if (m_discoveryView) {
        m_discoveryView->setParent(this);
        m_discoveryView->hide();
        // Retired from the event loop: a pick in the old content may have led here.
        if (!keepsDiscovery) {
            retireWidget(m_discoveryView);
            m_discoveryView = nullptr;
            m_discoveryKind.reset();
        }
    }
    while (QLayoutItem* item = m_layout->takeAt(0)) {
        if (QWidget* widget = item->widget(); widget && widget != m_discoveryView)
            retireWidget(widget);
        delete item;
    }

    if (description.content == Content::discovery) {
        if (!m_discoveryView && m_discoveryFactory && description.kind != CameraConnectionKind::attached) {
            m_discoveryView = m_discoveryFactory(description.kind, this);
            if (m_discoveryView)
                m_discoveryKind = description.kind;
        }
        if (m_discoveryView) {
            m_layout->addWidget(m_discoveryView);
            m_discoveryView->show();
        }
    }
    for (const Section& section : description.sections) {
        auto* panel = new EditorSection(section.header, this);
        panel->setObjectName(QStringLiteral("section.") + section.objectName);
        if (section.details) {
            auto* details = new CameraDeviceDetails(panel);
            details->setContent(*section.details);
            // A trusted ONVIF certificate connects again; a Protect one serves the next load.
            if (section.objectName == QStringLiteral("details") && m_model.kind() == CameraConnectionKind::onvif)
                connect(details, &CameraDeviceDetails::certificateTrusted, this, [this] { m_model.connectONVIF(); });
            panel->addRow(details);
        }
        if (section.loading)
            panel->addRow(new LoadingRow(panel));
        if (section.picker) {
            panel->addRow(m_picker);
            m_picker->show();
        }
        if (section.text)
            panel->addRow(statusLabel(*section.text, panel));
        if (section.footer)
            panel->setFooter(*section.footer);
        m_layout->addWidget(panel);
    }
    m_layout->addStretch(1);
    if (carriesFocus)
        PageFocus::enter(this);

    if (m_shown != description.content) {
        m_shown = description.content;
        Q_EMIT contentChanged(m_shown);
    }
}

void CameraEditorSidePanel::choose(const QString& id)
{
    switch (m_shown) {
    case Content::onvifDetails: m_model.selectONVIFStream(id); break;
    case Content::uniFiProtectDetails: m_model.selectUniFiProtectStream(id); break;
    case Content::rhombusDetails: m_model.selectRhombusStream(id); break;
    case Content::attachedCameras:
        for (const auto& device : m_model.attachedDevices()) {
            if (device.id == id) {
                m_model.selectAttachedDevice(device);
                break;
            }
        }
        break;
    case Content::none:
    case Content::discovery: break;
    }
}

} // namespace orlentis
