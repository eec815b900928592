#pragma once

#include "CameraPersistence/OfflineDefaultsStore.h"
#include "NimbraCore/NimbraLogger.h"

#include <QObject>

#include <memory>
#include <optional>

namespace orlentis {

// The device-wide background-audio preference, the same in every Space. Read once at creation
// and saved as soon as it changes; changes made directly in the store later are not seen.
// Main thread only.
class PlaybackPreferences : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool backgroundAudioEnabled READ backgroundAudioEnabled WRITE setBackgroundAudioEnabled NOTIFY
                   backgroundAudioEnabledChanged)

public:
    explicit PlaybackPreferences(std::shared_ptr<OfflineDefaultsStore> store, QObject* parent = nullptr);

    // The process-wide instance over the process-wide settings store.
    static PlaybackPreferences& shared();

    bool backgroundAudioEnabled() const { return m_backgroundAudioEnabled; }
    // A value whose save failed is not kept: it is logged, the stored value is published again and
    // saveError() says why, until a later change is saved.
    void setBackgroundAudioEnabled(bool enabled);
    const std::optional<QString>& saveError() const { return m_saveError; }

Q_SIGNALS:
    void backgroundAudioEnabledChanged(bool enabled);

private:
    std::shared_ptr<OfflineDefaultsStore> m_store;
    nimbra::NimbraLogger m_logger{QStringLiteral("Playback")};
    bool m_backgroundAudioEnabled = false;
    std::optional<QString> m_saveError;
};

} // namespace orlentis
