#pragma once

#include "AttachedCameras/AttachedCameraDevice.h"
#include "CameraNetwork/LocalPortScanResult.h"
#include "CameraONVIF/OnvifDiscoveryReader.h"
#include "CameraONVIF/OnvifInspection.h"
#include "CameraPlayback/CameraStreamProbeQueue.h"
#include "CameraProtect/UniFiProtectCameraCandidate.h"
#include "CameraRhombus/RhombusCameraCandidate.h"
#include "Models/CameraRecord.h"
#include "NimbraCore/NimbraLogger.h"
#include "OrlentisAccounts/DeviceDescription.h"
#include "OrlentisEditor/CameraSetupConnections.h"
#include "OrlentisEditor/CameraStreamOption.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace orlentis {

class CameraCatalog;
class OnvifDiscoveryStore;
class UniFiProtectDiscoveryStore;
class OnvifClient;
class RhombusOrganizationCatalog;
class UniFiProtectSystemCatalog;

// The state and rules of the camera editor, without widgets: what the user entered, what the
// editor learnt from devices and camera systems, the stream previews, and saving into the
// camera catalog. Main thread only.
//
// Every public operation is one update: it changes the state, then runs the reactions to the
// watched values (kind, username, password, attached devices, attached reference, focus) that
// differ from before the update, in that order, repeating while a reaction changes a watched
// value, and finally emits `changed()` once. Waiting work (ONVIF connect, Protect and Rhombus
// lookups, attached-camera finds) resumes as its own update; a result that a newer request, a
// reset or `disappear()` has superseded changes nothing.
class CameraEditorModel : public QObject {
    Q_OBJECT

public:
    enum class EditingField { name, endpoint, username };
    // How the last ONVIF connect failed: the device refused the login, the address answered but
    // not as an ONVIF device, or anything else (unreachable, a changed certificate, a fault).
    enum class ONVIFConnectFailure { refusedLogin, notONVIF, other };
    enum class EndpointDiscoverySheet { onvif, rtsp, uniFiProtect, rhombus };

    // The example addresses: greyed hints in an empty address field, never an address of their own.
    static inline const QString kONVIFPlaceholder = QStringLiteral("http://10.11.12.13:80/onvif/device_service");
    static inline const QString kRTSPPlaceholder = QStringLiteral("rtsp://10.11.12.13:554/stream1");
    static inline const QString kUniFiProtectPlaceholder = QStringLiteral("Select a UniFi Protect camera");
    static inline const QString kRhombusPlaceholder = QStringLiteral("Select a Rhombus camera");
    // Devices choose their profile tokens and channel ids: every one is a card and a probe of up
    // to 15 s, so the lists are bounded.
    static constexpr qsizetype kMaximumStreams = 32;
    static constexpr qsizetype kMaximumProfileTokenLength = 64;
    // Reactions that keep changing watched values stop after this many passes.
    static constexpr int kMaximumReactionPasses = 8;

    struct Inputs {
        CameraCatalog* catalog = nullptr; // required
        UniFiProtectSystemCatalog* uniFiSystemCatalog = nullptr;
        RhombusOrganizationCatalog* rhombusCatalog = nullptr;
        OnvifDiscoveryStore* onvifDiscovery = nullptr;
        // UniFi Protect consoles found on the network; without it the Protect page lists the
        // configured consoles only.
        UniFiProtectDiscoveryStore* uniFiDiscovery = nullptr;
        // Starts UniFi Protect console discovery when the user opens it.
        std::function<void()> startUniFiProtectDiscovery;
        std::optional<CameraRecord> camera; // none: a new camera
        std::function<void(const QUuid&)> onSaved;
        // Present when the editor is a page of the workspace: called with true after a save, with
        // false when the user closes it. Without it the editor is a dialog that closes itself
        // (`dismissRequested`).
        std::function<void(bool)> onClose;
        CameraSetupConnections connections = CameraSetupConnections::standard();
        // Stands in for the real stream probe in tests.
        CameraStreamProbeQueue::Prober prober;
    };

    explicit CameraEditorModel(Inputs inputs, QObject* parent = nullptr);
    ~CameraEditorModel() override;

    // Inputs.
    const Inputs& inputs() const { return m_inputs; }
    const std::optional<CameraRecord>& camera() const { return m_inputs.camera; }
    bool isNewCamera() const { return !m_inputs.camera.has_value(); }
    bool isEmbedded() const { return static_cast<bool>(m_inputs.onClose); }
    CameraStreamProbeQueue& streamProbes() { return *m_streamProbes; }
    const CameraStreamProbeQueue& streamProbes() const { return *m_streamProbes; }

    // State.
    const QString& name() const { return m_name; }
    CameraConnectionKind kind() const { return m_kind; }
    const QString& endpoint() const { return m_endpoint; }
    const QString& endpointDraft() const { return m_endpointDraft; }
    const QString& username() const { return m_username; }
    const QString& password() const { return m_password; }
    const std::optional<QString>& selectedProfileToken() const { return m_selectedProfileToken; }
    CameraTransportMode transport() const { return m_transport; }
    bool useSRTP() const { return m_useSRTP; }
    const PTZSpeeds& ptzSpeeds() const { return m_ptzSpeeds; }
    const std::optional<CameraDeviceIdentity>& deviceIdentity() const { return m_deviceIdentity; }
    const std::optional<AttachedCameraReference>& attachedReference() const { return m_attachedReference; }
    const std::optional<UniFiProtectCameraReference>& uniFiProtectReference() const { return m_uniFiProtectReference; }
    const QList<UniFiProtectStreamOption>& uniFiProtectStreams() const { return m_uniFiProtectStreams; }
    const std::optional<std::int64_t>& selectedUniFiProtectChannelID() const { return m_selectedUniFiProtectChannelID; }
    const std::optional<QString>& uniFiProtectConnectionError() const { return m_uniFiProtectConnectionError; }
    bool isLoadingUniFiProtectStreams() const { return m_isLoadingUniFiProtectStreams; }
    bool hasLoadedUniFiProtectStreams() const { return m_hasLoadedUniFiProtectStreams; }
    const std::optional<RhombusCameraReference>& rhombusReference() const { return m_rhombusReference; }
    const QList<RhombusStreamOption>& rhombusStreams() const { return m_rhombusStreams; }
    const std::optional<RhombusStreamQuality>& selectedRhombusQuality() const { return m_selectedRhombusQuality; }
    const std::optional<QString>& rhombusConnectionError() const { return m_rhombusConnectionError; }
    const std::optional<OnvifInspection>& onvifInspection() const { return m_onvifInspection; }
    const QList<OnvifProfile>& onvifProfiles() const { return m_onvifProfiles; }
    bool isConnectingONVIF() const { return m_isConnectingONVIF; }
    const std::optional<QString>& onvifConnectionError() const { return m_onvifConnectionError; }
    // Set with the error of a failed connect, cleared with it.
    const std::optional<ONVIFConnectFailure>& onvifConnectFailure() const { return m_onvifConnectFailure; }
    const std::optional<EndpointDiscoverySheet>& endpointDiscoverySheet() const { return m_endpointDiscoverySheet; }
    bool hasEditedName() const { return m_hasEditedName; }
    const std::shared_ptr<OnvifClient>& onvifClient() const { return m_onvifClient; }
    bool showsDiscoveryPanel() const { return m_showsDiscoveryPanel; }
    const std::optional<EditingField>& focusedField() const { return m_focusedField; }
    const std::vector<AttachedCameraDevice>& attachedDevices() const { return m_attachedDevices; }
    const std::optional<DeviceDescription>& attachedHost() const { return m_attachedHost; }
    // The status of the last attached-camera find, and whether one runs.
    const std::optional<QString>& attachedCamerasMessage() const { return m_attachedCamerasMessage; }
    bool isFindingAttachedCameras() const { return m_isFindingAttachedCameras; }
    bool isSaving() const { return m_isSaving; }
    // Why the last save did not store the camera; cleared when a save starts.
    const std::optional<QString>& saveError() const { return m_saveError; }
    // "Using the credentials of ‹camera›" while the credentials copied from a camera of the same
    // device are still in use.
    std::optional<QString> credentialsNote() const;

    // Derived values.
    bool usesDiscoveryPanel() const { return isEmbedded(); }
    std::optional<QString> normalizedEndpoint(const QString& text, CameraConnectionKind kind) const;
    QString onvifGuidanceText() const;
    QString uniFiProtectGuidanceText() const;
    QString rhombusGuidanceText() const;
    // The guidance under the connection section for the current kind: for rtsp only why its
    // address cannot be saved, none for attached.
    std::optional<QString> guidanceText() const;
    // The address as its field shows it: for ONVIF and RTSP the text being typed, judged as typed
    // (Connect and Save commit it first).
    const QString& typedEndpoint() const;
    // The typed ONVIF address is the example, written out or in a shorter form.
    bool isPlaceholderONVIFEndpoint() const;
    // An example address, or text that stands for one: entered, it is still nothing entered.
    static bool isExampleAddress(const QString& text);
    // Why Connect cannot start, the sentence the connection section's footer shows; none when it can.
    std::optional<QString> connectBlocker() const;
    std::optional<UniFiProtectStreamOption> selectedUniFiProtectStream() const;
    std::optional<RhombusStreamOption> selectedRhombusStream() const;
    bool canSave() const;
    // Why the name cannot be saved ("Enter a name for the camera." when blank); none when it can.
    std::optional<QString> nameProblem() const;
    // Why the user name cannot be used in a request or saved; none when it can.
    std::optional<QString> usernameProblem() const;
    // Why an RTSP address cannot be saved, in words a person can act on; none when it can.
    std::optional<QString> rtspAddressProblem() const;
    // Why Save is disabled, pointing at the field to change; none while `canSave`.
    std::optional<QString> saveBlocker() const;
    bool isSaveEnabled() const { return canSave() && !m_isSaving && !m_isClosed; }
    bool hasUnsavedChanges() const;
    int rtspScanPort() const;
    QList<CameraRecord> otherCamerasOnDevice() const;

    // Stream lists and their selection values (the option id).
    QList<CameraStreamOption> onvifStreamOptions() const;
    QList<CameraStreamOption> uniFiProtectStreamOptions() const;
    QList<CameraStreamOption> rhombusStreamOptions() const;
    QString onvifStreamsFooterText() const;
    std::optional<QString> onvifSelection() const;
    std::optional<QString> uniFiProtectSelection() const;
    std::optional<QString> rhombusSelection() const;

    // Edits.
    void setName(const QString& name);
    void setKind(CameraConnectionKind kind);
    void setEndpointDraft(const QString& draft);
    void setUsername(const QString& username);
    void setPassword(const QString& password);
    void setTransport(CameraTransportMode transport);
    void setUseSRTP(bool useSRTP);
    void setPTZSpeeds(const PTZSpeeds& speeds);
    void setFocusedField(std::optional<EditingField> field);
    void setAttachedReference(std::optional<AttachedCameraReference> reference);
    // Chooses a listed attached camera: its reference keeps the format and audio switch when the
    // device is already the chosen one; the name follows the camera for a new camera.
    void selectAttachedDevice(const AttachedCameraDevice& device);
    void setEndpointDiscoverySheet(std::optional<EndpointDiscoverySheet> sheet);
    void setShowsDiscoveryPanel(bool shows);
    void selectONVIFStream(std::optional<QString> id);
    void selectUniFiProtectStream(std::optional<QString> id);
    void selectRhombusStream(std::optional<QString> id);

    // Operations.
    bool commitEndpointDraft(bool resetsConnection);
    void presentDiscovery(EndpointDiscoverySheet sheet, const std::function<void()>& start);
    void finishEditing(const std::function<void()>& action);
    void resetONVIFConnection(bool clearingIdentity);
    void resetUniFiProtectSelection();
    void resetRhombusSelection();
    void probeAttachedCameras();
    void connectONVIF();
    void cancelONVIFConnect();
    void loadONVIFProfileProbes();
    void openONVIFDiscovery();
    void openRTSPScan();
    void openUniFiProtectDiscovery();
    void openRhombusDiscovery();
    // The discovery action of the connection section: the one of the current kind.
    void openDiscovery();
    void applyDiscoveredONVIFCamera(const DiscoveredOnvifCamera& camera);
    void applyScannedRTSPService(const LocalPortScanResult& result);
    void applyUniFiProtectCamera(const UniFiProtectCameraCandidate& candidate);
    void applyRhombusCamera(const RhombusCameraCandidate& candidate);
    void loadUniFiProtectStreamsForCurrentCamera(bool forceReload);
    void cancelUniFiProtectLoad();
    void applyLoadedUniFiProtectStreams(const UniFiProtectCameraCandidate& candidate);
    QCoro::Task<void> loadRhombusStreamsForCurrentCameraIfNeeded();
    void loadUniFiProtectStreamProbes();
    void loadRhombusStreamProbes();
    void applySelectedUniFiProtectStream();
    void applySelectedRhombusStream();
    // Lists this computer's cameras. A request while a find runs is remembered and run once the
    // find ends, so a camera plugged in meanwhile still shows.
    QCoro::Task<void> findAttachedCameras(bool requestAccess);
    // A capture device was connected or disconnected.
    void attachedCamerasDidChange();
    // The page appeared: connects a saved ONVIF camera, loads a saved Protect or Rhombus camera.
    QCoro::Task<void> appear();
    // The page went away: running work is abandoned and pending probes dropped.
    void disappear();
    // Validates and stores the camera; `onSaved` and the close follow once the catalog has
    // written it. Ignored while a save runs.
    void save();
    // The user cancels: no save starts afterwards.
    void close();

    // The sheet's identity: "onvif", "rtsp", "uniFiProtect" or "rhombus"; only these four read back.
    static QString rawValue(EndpointDiscoverySheet sheet);
    static std::optional<EndpointDiscoverySheet> endpointDiscoverySheet(QStringView rawValue);

Q_SIGNALS:
    // Any state changed (emitted once per update).
    void changed();
    // The dialog form closes itself: after a save (true) or a cancel (false).
    void dismissRequested(bool saved);
    // A save ended, stored or not.
    void saveFinished(bool stored);

private:
    struct Watched {
        CameraConnectionKind kind = CameraConnectionKind::onvif;
        QString name;
        QString username;
        QString password;
        std::vector<AttachedCameraDevice> attachedDevices;
        std::optional<AttachedCameraReference> attachedReference;
        std::optional<EditingField> focusedField;
        bool operator==(const Watched&) const = default;
    };
    struct CredentialSource {
        QString cameraName;
        QString username;
        QString password;
        QString endpoint;
    };
    class Update;
    friend class Update;

    Watched watched() const;
    void beginUpdate();
    void endUpdate();
    void runReactions();
    void switchKind(CameraConnectionKind oldKind, CameraConnectionKind newKind);
    void focusChanged(std::optional<EditingField> oldField, std::optional<EditingField> newField);
    void applyNameRule(const QString& suggested);
    CameraRecord probeRecord(CameraConnectionKind kind) const;
    QString endpointForLog(const QString& text) const;
    static QList<OnvifProfile> boundedProfiles(const QList<OnvifProfile>& profiles, const nimbra::NimbraLogger& logger);
    static QList<UniFiProtectStreamOption> boundedStreams(const QList<UniFiProtectStreamOption>& streams,
                                                          const nimbra::NimbraLogger& logger);
    std::optional<CredentialSource> credentialSource() const;

    static QCoro::Task<void> runONVIFConnect(QPointer<CameraEditorModel> self, QUrl url, QString username,
                                             QString password, std::uint64_t generation);
    static QCoro::Task<void> runUniFiProtectLoad(QPointer<CameraEditorModel> self, std::uint64_t generation,
                                                 bool forceReload, UniFiProtectCameraReference reference,
                                                 UniFiProtectSystemRecord system);
    static QCoro::Task<void> runSave(QPointer<CameraEditorModel> self, CameraRecord record, QString endpointText);

    Inputs m_inputs;
    nimbra::NimbraLogger m_logger{QStringLiteral("CameraEditor")};
    std::unique_ptr<CameraStreamProbeQueue> m_streamProbes;

    QString m_name;
    CameraConnectionKind m_kind = CameraConnectionKind::onvif;
    QString m_endpoint;
    QString m_endpointDraft;
    // The saved record's endpoint as the editor shows it (credentials taken out), for the
    // unsaved-changes test.
    QString m_savedEndpoint;
    QString m_username;
    QString m_password;
    std::optional<QString> m_selectedProfileToken;
    CameraTransportMode m_transport = CameraTransportMode::tcp;
    bool m_useSRTP = false;
    PTZSpeeds m_ptzSpeeds;
    std::optional<CameraDeviceIdentity> m_deviceIdentity;
    std::optional<AttachedCameraReference> m_attachedReference;
    std::optional<UniFiProtectCameraReference> m_uniFiProtectReference;
    QList<UniFiProtectStreamOption> m_uniFiProtectStreams;
    std::optional<std::int64_t> m_selectedUniFiProtectChannelID;
    std::optional<QString> m_uniFiProtectConnectionError;
    bool m_isLoadingUniFiProtectStreams = false;
    bool m_hasLoadedUniFiProtectStreams = false;
    std::uint64_t m_uniFiProtectLoadGeneration = 0;
    std::optional<RhombusCameraReference> m_rhombusReference;
    QList<RhombusStreamOption> m_rhombusStreams;
    std::optional<RhombusStreamQuality> m_selectedRhombusQuality;
    std::optional<QString> m_rhombusConnectionError;
    std::uint64_t m_rhombusLoadGeneration = 0;
    std::optional<OnvifInspection> m_onvifInspection;
    QList<OnvifProfile> m_onvifProfiles;
    bool m_isConnectingONVIF = false;
    std::optional<QString> m_onvifConnectionError;
    std::optional<ONVIFConnectFailure> m_onvifConnectFailure;
    std::uint64_t m_onvifConnectGeneration = 0;
    std::shared_ptr<OnvifClient> m_onvifClient;
    std::optional<EndpointDiscoverySheet> m_endpointDiscoverySheet;
    bool m_hasEditedName = false;
    // The name the editor last put in the field itself: until the person types another, a camera
    // picked next may replace it.
    std::optional<QString> m_suggestedName;
    bool m_showsDiscoveryPanel = false;
    std::optional<EditingField> m_focusedField;
    std::vector<AttachedCameraDevice> m_attachedDevices;
    std::optional<DeviceDescription> m_attachedHost;
    std::optional<QString> m_attachedCamerasMessage;
    bool m_isFindingAttachedCameras = false;
    bool m_attachedFindRequested = false;
    std::uint64_t m_attachedFindGeneration = 0;
    std::optional<CredentialSource> m_credentialSource;
    bool m_isSaving = false;
    bool m_isClosed = false;
    std::optional<QString> m_saveError;

    int m_updateDepth = 0;
    bool m_reacting = false;
    Watched m_watched;
};

} // namespace orlentis
