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
    m_backgroundAudioEnabled = enabled;
    Q_EMIT backgroundAudioEnabledChanged(enabled);
    if (auto saved = m_store->setSynchronously(enabled, LibraryKeys::backgroundAudioEnabled()); !saved) {
        m_logger.log(nimbra::NimbraLogger::Level::error,
                     QStringLiteral("Could not save Background Audio: ") + AppLog::describe(saved.error()),
                     QStringLiteral(__FILE__), QStringLiteral("backgroundAudioEnabled"), __LINE__,
                     saved.error().errorInfo());
    }
}

} // namespace orlentis
