#include "OrlentisShellSeams/AutoStartPreferences.h"

#include "CameraPersistence/LibraryKeys.h"
#include "CameraSupport/AppLog.h"
#include "NimbraCore/NimbraLogger.h"

namespace orlentis {

AutoStartPreferences::AutoStartPreferences(SpaceStore store, QObject* parent)
    : QObject(parent)
    , m_space(std::move(store))
{
    m_target = storedTarget(m_space);
}

std::optional<AutoStartTarget> AutoStartPreferences::storedTarget(const SpaceStore& store)
{
    return store.valueSynchronously(LibraryKeys::autoStartTarget(), SpaceTier::local);
}

void AutoStartPreferences::setTarget(const std::optional<AutoStartTarget>& target)
{
    if (target == m_target)
        return;
    m_target = target;
    Q_EMIT targetChanged();
    if (m_isReloading)
        return;
    const auto saved = m_space.setSynchronously(m_target, LibraryKeys::autoStartTarget(), SpaceTier::local);
    if (!saved) {
        nimbra::NimbraLogger(QStringLiteral("Playback"))
            .error(QStringLiteral("Could not save Auto Start: ") + AppLog::describe(saved.error().errorInfo()));
    }
}

void AutoStartPreferences::rebind(const SpaceStore& store)
{
    const auto stored = storedTarget(store);
    m_space = store;
    Q_EMIT spaceChanged();
    if (stored == m_target)
        return;
    m_isReloading = true;
    setTarget(stored);
    m_isReloading = false;
}

} // namespace orlentis
