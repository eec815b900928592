#include "CameraPersistence/PlaybackPreferences.h"

#include "CameraPersistence/LibraryKeys.h"
#include "CameraSupport/AppLog.h"
#include "NimbraCore/ProcessWide.h"

namespace orlentis {

PlaybackPreferences::PlaybackPreferences(std::shared_ptr<OfflineDefaultsStore> store, QObject* parent)
    : QObject(parent)
    , m_store(std::move(store))
    , m_backgroundAudioEnabled(m_store->valueSynchronously(LibraryKeys::backgroundAudioEnabled()))
{
}

PlaybackPreferences& PlaybackPreferences::shared()
{
    static auto* instance = new nimbra::ProcessWide<PlaybackPreferences>(
        [] { return nimbra::neverDeleted(new PlaybackPreferences(OfflineDefaultsStore::shared())); });
    return **instance;
}

void PlaybackPreferences::setBackgroundAudioEnabled(bool enabled)
{
    if (enabled == m_backgroundAudioEnabled)
        return;
    // Saved first: a value whose save failed is not kept, so what is shown is what is stored.
    if (auto saved = m_store->setSynchronously(enabled, LibraryKeys::backgroundAudioEnabled()); !saved) {
        m_logger.log(nimbra::NimbraLogger::Level::error,
                     QStringLiteral("Could not save Background Audio: ") + AppLog::describe(saved.error()),
                     QStringLiteral(__FILE__), QStringLiteral("backgroundAudioEnabled"), __LINE__,
                     saved.error().errorInfo());
        m_saveError = saved.error().sentence(QStringLiteral("Background audio"), enabled
                                                                                 ? QStringLiteral("could not be turned on")
                                                                                 : QStringLiteral("could not be turned off"));
        Q_EMIT backgroundAudioEnabledChanged(m_backgroundAudioEnabled);
        return;
    }
    m_saveError.reset();
    m_backgroundAudioEnabled = enabled;
    Q_EMIT backgroundAudioEnabledChanged(enabled);
}

} // namespace orlentis
