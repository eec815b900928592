#pragma once

#include "CameraLANSync/LANSyncBrowser.h"
#include "CameraLANSync/LANSyncDevice.h"
#include "CameraLANSync/LANSyncIncomingOffer.h"
#include "CameraLANSync/LANSyncPusher.h"
#include "CameraLANSync/LANSyncReceiver.h"
#include "CameraLANSync/LANSyncScheduler.h"
#include "CameraPersistence/SpaceConfigurationBackup.h"
#include "CameraPersistence/SpaceConfigurationFingerprint.h"
#include "CameraPersistence/SpaceConfigurationOrigin.h"
#include "Models/CameraRecord.h"
#include "NimbraCore/ErrorInfo.h"

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <QCoro/QCoroTask>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace orlentis {

class CameraCatalog;
class SpaceRegistry;

// The application side of LAN sync: owns the browser, the pusher and the receiver; decides when
// they run (managed write lock, read-only hosted Space, scene state); keeps the
// active Space's configuration fingerprint advertised; pushes the active Space; mirrors the
// pending offer for the main window; and applies an accepted configuration or puts the previous
// one back. Replacements run one at a time. Main thread.
class LANSyncCoordinator final : public QObject {
    Q_OBJECT
public:
    struct Environment {
        std::shared_ptr<LANSyncScheduler> scheduler = LANSyncScheduler::system();
        QHostAddress listenAddress = QHostAddress::Any;
        bool advertises = true;
        // This device's hardware model; the firmware's product name when empty.
        std::function<QString()> hardwareModel;
        // The device name for a model; the user's chosen name, else the system's, else the kind.
        std::function<QString(const QString& model)> deviceName;
        // Brings the main window forward when an offer arrives.
        std::function<void()> showLibraryWindow;
    };

    // How long after the last settings change the fingerprint is computed again.
    static constexpr std::chrono::milliseconds kFingerprintDelay{1000};
    static inline const QString kRestoreSender = QStringLiteral("a restore");

    LANSyncCoordinator(SpaceRegistry& registry, CameraCatalog& cameras, std::optional<QString> deviceIdentifier,
                       std::function<QCoro::Task<void>()> reloadCatalogs, Environment environment,
                       QObject* parent = nullptr);
    ~LANSyncCoordinator() override;

    const LANSyncDevice& device() const { return m_device; }
    const std::optional<LANSyncIncomingOffer>& pendingOffer() const { return m_pendingOffer; }
    // How an offer names a sender that calls itself what this device is called ("vm"): as the
    // device list shows it ("vm #2"), else with its short identifier ("vm · 3F2A91"). Empty for
    // any other name.
    static QString distinctSenderName(const LANSyncDevice& sender, const QString& thisDeviceName,
                                      const QList<LANSyncPeer>& listed);
    const std::optional<SpaceConfigurationBackup>& previous() const { return m_previous; }
    const std::optional<SpaceConfigurationFingerprint>& fingerprint() const { return m_fingerprint; }
    const std::optional<SpaceConfigurationOrigin>& storedOrigin() const { return m_storedOrigin; }
    const std::optional<QString>& lastError() const { return m_lastError; }
    bool isRunning() const { return m_isRunning; }

    LANSyncBrowser& browser() { return *m_browser; }
    LANSyncPusher& pusher() { return *m_pusher; }
    LANSyncReceiver& receiver() { return *m_receiver; }

    bool backgroundAllowsRunning() const { return m_backgroundAllowsRunning; }
    void setBackgroundAllowsRunning(bool allowed) { m_backgroundAllowsRunning = allowed; }
    // Keeps the menu bar's cameras to those of a new configuration; unset without a menu bar.
    std::function<void(const QList<CameraRecord>& cameras)> pruneMenuBarCameras;

    void stop();
    void observeManagedLock(std::function<bool()> hostedSpaceReadOnly);
    void updateRunning(bool hostedSpaceReadOnly);
    void restart();
    void refreshName();
    void refreshFingerprint();
    void push(const LANSyncPeer& peer);

    std::optional<bool> hasSameConfiguration(const LANSyncPeer& peer) const;
    bool canRestore() const;
    std::optional<SpaceConfigurationOrigin> origin() const;
    std::optional<bool> changedSinceReceived() const;

    // Replaces the active Space's configuration with `snapshot`, keeping the replaced one as the
    // backup; `sender` names who replaced it. Waits for a replacement already running.
    QCoro::Task<std::expected<void, nimbra::ErrorInfo>> replace(SpaceConfigurationSnapshot snapshot, QString sender);
    void recordOrigin(const SpaceConfigurationSnapshot& snapshot, const QString& senderName);
    // What the receiver runs for an accepted offer: the replacement and its origin, as one step
    // of the replacement queue. Fails with "Cancelled." once the coordinator is gone.
    static QCoro::Task<std::expected<void, nimbra::ErrorInfo>> applyReceived(QPointer<LANSyncCoordinator> self,
                                                                             SpaceConfigurationSnapshot snapshot,
                                                                             LANSyncDevice sender);

    // Puts the backup back when it belongs to the active Space; a failure shows in lastError().
    QCoro::Task<void> restorePrevious();

    // The first 8 bytes of SHA-256 of the identifier, in lower-case hex.
    static QString deviceID(const QString& identifier);

Q_SIGNALS:
    void deviceChanged();
    void pendingOfferChanged();
    void previousChanged();
    void fingerprintChanged();
    void storedOriginChanged();
    void lastErrorChanged();
    void runningChanged();

private:
    class ReplacementLock;

    QCoro::Task<std::expected<void, nimbra::ErrorInfo>> replaceHoldingLock(SpaceConfigurationSnapshot snapshot, QString sender);
    QCoro::Task<void> forgetRemovedCameras(QSet<QUuid> cameraIDs);
    std::optional<SpaceConfigurationSnapshot> captureActiveSpace(bool logging) const;
    QString activeSpaceName() const;
    QString makeDeviceName(const QString& model) const;
    void offerChanged();
    void scheduleFingerprint();
    void setLastError(std::optional<QString> error);

    SpaceRegistry& m_registry;
    CameraCatalog& m_cameras;
    std::function<QCoro::Task<void>()> m_reloadCatalogs;
    Environment m_environment;
    LANSyncDevice m_device;
    std::optional<LANSyncIncomingOffer> m_pendingOffer;
    std::optional<SpaceConfigurationBackup> m_previous;
    std::optional<SpaceConfigurationFingerprint> m_fingerprint;
    std::optional<SpaceConfigurationOrigin> m_storedOrigin;
    std::optional<QString> m_lastError;
    bool m_isRunning = false;
    bool m_backgroundAllowsRunning = true;
    std::unique_ptr<LANSyncBrowser> m_browser;
    std::unique_ptr<LANSyncPusher> m_pusher;
    std::unique_ptr<LANSyncReceiver> m_receiver;
    std::shared_ptr<ReplacementLock> m_replacementLock;
    std::function<bool()> m_hostedSpaceReadOnly;
    bool m_observesManagedLock = false;
    std::optional<LANSyncScheduler::Token> m_fingerprintTimer;
};

} // namespace orlentis
