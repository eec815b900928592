#pragma once

#include "CameraPersistence/AutoStartTarget.h"
#include "CameraPersistence/SpaceStore.h"

#include <QObject>
#include <QString>

#include <optional>

namespace orlentis {

// The camera or group Auto Start opens for the active Space, kept on this device only (the
// Space's local tier). Main thread only.
class AutoStartPreferences : public QObject {
    Q_OBJECT

public:
    explicit AutoStartPreferences(SpaceStore store, QObject* parent = nullptr);

    const std::optional<AutoStartTarget>& target() const { return m_target; }
    // Saved at once; assigning the current value again writes nothing and notifies nobody. A target
    // whose save failed is not kept: target() stays as stored and saveError() says why.
    void setTarget(const std::optional<AutoStartTarget>& target);
    // "Auto Start could not be saved: the disk is full."; nothing once a later change was saved.
    const std::optional<QString>& saveError() const { return m_saveError; }
    const SpaceStore& space() const { return m_space; }

    // Follows another Space (or rereads the same one) without writing anything anywhere.
    void rebind(const SpaceStore& store);

Q_SIGNALS:
    void targetChanged();
    void spaceChanged();

private:
    static std::optional<AutoStartTarget> storedTarget(const SpaceStore& store);

    std::optional<AutoStartTarget> m_target;
    SpaceStore m_space;
    bool m_isReloading = false;
    std::optional<QString> m_saveError;
};

} // namespace orlentis
