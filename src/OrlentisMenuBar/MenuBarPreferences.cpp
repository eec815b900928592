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
    const auto saved = m_store->setSynchronously(enabled, enabledKey());
    logFailure(enabledKey().name, saved);
    if (!saved) {
        // Told again, so that a switch that moved goes back to what is stored.
        setError(m_enabledError, saved.error().sentence(QStringLiteral("The menu bar icon"),
                                                        enabled ? QStringLiteral("could not be turned on")
                                                                : QStringLiteral("could not be turned off")));
        Q_EMIT enabledChanged();
        return;
    }
    m_isEnabled = enabled;
    setError(m_enabledError, std::nullopt);
    Q_EMIT enabledChanged();
}

void MenuBarPreferences::setCameraIDs(const QList<QUuid>& cameraIDs)
{
    if (cameraIDs == m_cameraIDs)
        return;
    // A reload brings the stored list itself; writing it back could overwrite a newer value.
    if (!m_isReloading) {
        const auto saved = m_space.setSynchronously(cameraIDs, camerasKey(), SpaceTier::local);
        logFailure(m_space.local(camerasKey()).name, saved);
        if (!saved) {
            // The list stays as stored, so the failed choice is not saved later with another.
            setError(m_camerasError, saved.error().sentence(QStringLiteral("The choice of cameras")));
            Q_EMIT cameraIDsChanged();
            return;
        }
        setError(m_camerasError, std::nullopt);
    }
    m_cameraIDs = cameraIDs;
    Q_EMIT cameraIDsChanged();
}

void MenuBarPreferences::setError(std::optional<QString>& slot, std::optional<QString> error)
{
    if (error == slot)
        return;
    slot = std::move(error);
    Q_EMIT saveErrorChanged();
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
