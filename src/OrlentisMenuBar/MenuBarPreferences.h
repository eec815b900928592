#pragma once

#include "CameraPersistence/OfflineDefaultsKey.h"
#include "CameraPersistence/SpaceStore.h"
#include "Models/CameraRecord.h"

#include <QList>
#include <QObject>
#include <QUuid>

#include <memory>
#include <optional>

namespace orlentis {

class OfflineDefaultsStore;

// The two settings of the tray camera panel: whether the tray icon is shown (device-wide, the
// same in every Space) and which cameras the panel plays (per Space, on this device only). Every
// change is saved at once, except while a rebind reloads the list from the store; a change whose
// save failed is not kept (the preferences stay as stored) and enabledError() or camerasError() says
// why. Main thread only.
class MenuBarPreferences : public QObject {
    Q_OBJECT

public:
    static const OfflineDefaultsKey<bool>& enabledKey();
    // Used through the bound Space's local tier.
    static const OfflineDefaultsKey<QList<QUuid>>& camerasKey();

    MenuBarPreferences(std::shared_ptr<OfflineDefaultsStore> store, SpaceStore space, QObject* parent = nullptr);

    bool isEnabled() const { return m_isEnabled; }
    void setEnabled(bool enabled);
    const QList<QUuid>& cameraIDs() const { return m_cameraIDs; }
    void setCameraIDs(const QList<QUuid>& cameraIDs);
    const SpaceStore& space() const { return m_space; }
    // Why the last change of the switch, or of the chosen cameras, could not be saved ("The menu bar
    // icon could not be turned on: the disk is full."); nothing once a later change of it was saved.
    const std::optional<QString>& enabledError() const { return m_enabledError; }
    const std::optional<QString>& camerasError() const { return m_camerasError; }

    // Follows another Space: rereads its list without writing it back. The same Space does nothing.
    void rebind(const SpaceStore& space);
    // Keeps only the identifiers of these cameras, in their order.
    void pruneCameraIDs(const QList<CameraRecord>& keeping);
    void removeCamera(const QUuid& cameraID);
    void setCamera(const QUuid& cameraID, bool shown);
    // The chosen cameras of the library list, by name in Finder order (numbers by value, case
    // ignored); equal names keep their library order. The order of the choice plays no part.
    QList<CameraRecord> chosenCameras(const QList<CameraRecord>& cameras) const;

Q_SIGNALS:
    void enabledChanged();
    void cameraIDsChanged();
    void spaceChanged();
    void saveErrorChanged();

private:
    void setError(std::optional<QString>& slot, std::optional<QString> error);

    std::shared_ptr<OfflineDefaultsStore> m_store;
    SpaceStore m_space;
    bool m_isEnabled = false;
    QList<QUuid> m_cameraIDs;
    bool m_isReloading = false;
    std::optional<QString> m_enabledError;
    std::optional<QString> m_camerasError;
};

} // namespace orlentis
