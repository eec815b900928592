#pragma once

#include "AttachedCameras/AttachedCameraDevice.h"
#include "Models/CameraConnectionKind.h"
#include "OrlentisEditor/CameraStreamOption.h"
#include "OrlentisEditorUI/CameraDeviceDetails.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace orlentis {

class CameraEditorModel;
class CameraStreamPicker;

// What the camera editor shows beside (or below) its sections, rebuilt from the editor's model
// on every change: the discovery view of the kind, the details and streams of a connected ONVIF
// camera or a chosen UniFi Protect or Rhombus camera, or the cameras attached to this computer.
// Sections are cards with a header and, where they have one, a footer. The stream cards are kept
// by one CameraStreamPicker for the panel's lifetime, so their previews survive every rebuild.
//
// Use: construct it over the page's model; hide it while `content()` is `none` (`contentChanged`
// tells when that changes); give it `setDiscoveryViewFactory` where discovery views exist.
class CameraEditorSidePanel : public QWidget {
    Q_OBJECT
public:
    enum class Content { none, discovery, onvifDetails, uniFiProtectDetails, rhombusDetails, attachedCameras };

    // Makes the embedded discovery view of a kind (onvif, rtsp, uniFiProtect or rhombus); none
    // leaves the discovery case empty.
    using DiscoveryViewFactory = std::function<QWidget*(CameraConnectionKind kind, QWidget* parent)>;

    explicit CameraEditorSidePanel(CameraEditorModel& model, QWidget* parent = nullptr);
    ~CameraEditorSidePanel() override;

    // The case the model's state asks for now.
    static Content content(const CameraEditorModel& model);
    // An ONVIF connection has started, answered or failed, or a stream is known.
    static bool hasONVIFDetails(const CameraEditorModel& model);
    // One attached camera as a stream option: its format (the referenced one when the reference
    // names this device, else the device's default), "Microphone" audio while the reference of
    // this device has its microphone on.
    static CameraStreamOption attachedStreamOption(const CameraEditorModel& model, const AttachedCameraDevice& device);

    Content shownContent() const { return m_shown; }
    void setDiscoveryViewFactory(DiscoveryViewFactory factory);
    // The one stream picker of the panel (the ONVIF, Protect, Rhombus or attached list).
    CameraStreamPicker* picker() const { return m_picker; }

Q_SIGNALS:
    void contentChanged(CameraEditorSidePanel::Content content);

private:
    struct Section;
    struct Description;

    Description describe() const;
    void refresh();
    void rebuild(const Description& description);
    void choose(const QString& id);

    CameraEditorModel& m_model;
    DiscoveryViewFactory m_discoveryFactory;
    Content m_shown = Content::none;
    std::unique_ptr<Description> m_described;
    QVBoxLayout* m_layout = nullptr;
    CameraStreamPicker* m_picker = nullptr;
    QPointer<QWidget> m_discoveryView;
    std::optional<CameraConnectionKind> m_discoveryKind;
    bool m_refreshQueued = false;
};

} // namespace orlentis
