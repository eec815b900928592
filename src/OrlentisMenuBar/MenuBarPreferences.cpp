#include "OrlentisMenuBar/MenuBarPreferences.h"

#include "CameraPersistence/OfflineDefaultsStore.h"
#include "CameraSupport/AppLog.h"
#include "Models/LocalizedStandardComparison.h"
#include "NimbraCore/NimbraLogger.h"

#include <QSet>

#include <algorithm>

namespace orlentis {
namespace {

const nimbra::NimbraLogger& logger()
{
    static const nimbra::NimbraLogger kLogger(QStringLiteral("MenuBar"));
    return kLogger;
}

void logFailure(const QString& key, const std::expected<void, StoreError>& saved)
{
    if (!saved) {
        logger().error(QStringLiteral("Menu bar preference could not be saved key=") + key + QStringLiteral(": ")
                       + AppLog::describe(saved.error().errorInfo()));
    }
}

} // namespace

const OfflineDefaultsKey<bool>& MenuBarPreferences::enabledKey()
{
    static const OfflineDefaultsKey<bool> key(QStringLiteral("menuBar.enabled.v1"), false);
    return key;
}

const OfflineDefaultsKey<QList<QUuid>>& MenuBarPreferences::camerasKey()
{
    static const OfflineDefaultsKey<QList<QUuid>> key(QStringLiteral("menuBar.cameras.v1"));
    return key;
}

MenuBarPreferences::MenuBarPreferences(std::shared_ptr<OfflineDefaultsStore> store, SpaceStore space, QObject* parent)
    : QObject(parent)
    , m_store(std::move(store))
    , m_space(std::move(space))
{
    m_isEnabled = m_store->valueSynchronously(enabledKey());
    m_cameraIDs = m_space.valueSynchronously(camerasKey(), SpaceTier::local);
}

void MenuBarPreferences::setEnabled(bool enabled)
{
    if (enabled == m_isEnabled)
        return;
    m_isEnabled = enabled;
    Q_EMIT enabledChanged();
    logFailure(enabledKey().name, m_store->setSynchronously(m_isEnabled, enabledKey()));
}

void MenuBarPreferences::setCameraIDs(const QList<QUuid>& cameraIDs)
{
    if (cameraIDs == m_cameraIDs)
        return;
    m_cameraIDs = cameraIDs;
    Q_EMIT cameraIDsChanged();
    saveCameraIDs();
}

void MenuBarPreferences::saveCameraIDs()
{
    // A reload brings the stored list itself; writing it back could overwrite a newer value.
    if (m_isReloading)
        return;
    logFailure(m_space.local(camerasKey()).name, m_space.setSynchronously(m_cameraIDs, camerasKey(), SpaceTier::local));
}

void MenuBarPreferences::rebind(const SpaceStore& space)
{
    if (space.spaceID == m_space.spaceID)
        return;
    m_space = space;
    Q_EMIT spaceChanged();
    m_isReloading = true;
    setCameraIDs(m_space.valueSynchronously(camerasKey(), SpaceTier::local));
    m_isReloading = false;
}

void MenuBarPreferences::pruneCameraIDs(const QList<CameraRecord>& keeping)
{
    QSet<QUuid> known;
    for (const auto& camera : keeping)
        known.insert(camera.id);
    QList<QUuid> kept = m_cameraIDs;
    kept.removeIf([&](const QUuid& id) { return !known.contains(id); });
    setCameraIDs(kept);
}

void MenuBarPreferences::removeCamera(const QUuid& cameraID)
{
    QList<QUuid> kept = m_cameraIDs;
    kept.removeAll(cameraID);
    setCameraIDs(kept);
}

void MenuBarPreferences::setCamera(const QUuid& cameraID, bool shown)
{
    if (!shown) {
        removeCamera(cameraID);
        return;
    }
    if (m_cameraIDs.contains(cameraID))
        return;
    setCameraIDs(m_cameraIDs + QList<QUuid>{cameraID});
}

QList<CameraRecord> MenuBarPreferences::chosenCameras(const QList<CameraRecord>& cameras) const
{
    const QSet<QUuid> chosen(m_cameraIDs.begin(), m_cameraIDs.end());
    QList<CameraRecord> result;
    for (const auto& camera : cameras) {
        if (chosen.contains(camera.id))
            result.append(camera);
    }
    std::stable_sort(result.begin(), result.end(), [](const CameraRecord& a, const CameraRecord& b) {
        return localizedStandardCompare(a.name, b.name) < 0;
    });
    return result;
}

} // namespace orlentis
