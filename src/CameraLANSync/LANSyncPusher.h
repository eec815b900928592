#pragma once

#include "CameraLANSync/LANSyncConnection.h"
#include "CameraLANSync/LANSyncDevice.h"
#include "CameraLANSync/LANSyncPeer.h"
#include "CameraLANSync/LANSyncScheduler.h"
#include "CameraLANSync/LANSyncWire.h"
#include "CameraPersistence/SpaceConfigurationSnapshot.h"

#include <QObject>

#include <memory>
#include <optional>

namespace orlentis {

// The sending side of LAN sync: one exchange at a time, its progress in `phase`. The code shows
// once both keys are known; the configuration leaves only after this person pressed "Codes Match"
// (confirmCode) and the other device's person accepted.
class LANSyncPusher final : public QObject {
    Q_OBJECT
public:
    struct Phase {
        enum class Kind { idle, connecting, confirming, waiting, finished, failed };
        Kind kind = Kind::idle;
        std::optional<LANSyncPeer> peer;
        QString code;                    // confirming, waiting
        LANSyncOutcome outcome = LANSyncOutcome::failed; // finished
        std::optional<QString> message;  // finished: the receiver's; failed: the error's sentence
        bool isActive() const { return kind == Kind::connecting || kind == Kind::confirming || kind == Kind::waiting; }
        bool operator==(const Phase&) const = default;
    };

    explicit LANSyncPusher(LANSyncDevice device,
                           std::shared_ptr<LANSyncScheduler> scheduler = LANSyncScheduler::system(),
                           QObject* parent = nullptr);
    ~LANSyncPusher() override;

    const Phase& phase() const { return m_phase; }
    const LANSyncDevice& device() const { return m_device; }

    void push(const SpaceConfigurationSnapshot& snapshot, const LANSyncPeer& peer);
    // "Codes Match": this person saw the same code on both screens.
    void confirmCode();
    void cancel();
    void reset();
    void rename(const QString& name);

Q_SIGNALS:
    void phaseChanged();

private:
    struct Outcome {
        std::expected<LANSyncWire::Result, LANSyncError> result;
    };
    QCoro::Task<void> run(quint64 generation, std::shared_ptr<LANSyncConnection> connection,
                          SpaceConfigurationSnapshot snapshot, LANSyncDevice device, LANSyncPeer peer);
    QCoro::Task<Outcome> exchange(quint64 generation, std::shared_ptr<LANSyncConnection> connection,
                                  SpaceConfigurationSnapshot snapshot, LANSyncDevice device);
    void finish(quint64 generation, const LANSyncPeer& peer, const Outcome& outcome);
    void setPhase(Phase phase);
    bool isCurrent(quint64 generation) const { return generation == m_generation && m_phase.isActive(); }

    Phase m_phase;
    LANSyncDevice m_device;
    std::shared_ptr<LANSyncScheduler> m_scheduler;
    std::shared_ptr<LANSyncConnection> m_link;
    // A push's callbacks act only while it is the newest one: a cancelled push's late code or
    // result must not land in the next push's phase.
    quint64 m_generation = 0;
    bool m_confirmed = false;
};

} // namespace orlentis
