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
    if (!m_isReloading) {
        const auto saved = m_space.setSynchronously(target, LibraryKeys::autoStartTarget(), SpaceTier::local);
        if (!saved) {
            nimbra::NimbraLogger(QStringLiteral("Playback"))
                .error(QStringLiteral("Could not save Auto Start: ") + AppLog::describe(saved.error().errorInfo()));
            // Told again, so that whatever showed the choice shows what is stored, with the reason.
            m_saveError = saved.error().sentence(QStringLiteral("Auto Start"));
            Q_EMIT targetChanged();
            return;
        }
    }
    m_saveError.reset();
    m_target = target;
    Q_EMIT targetChanged();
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
