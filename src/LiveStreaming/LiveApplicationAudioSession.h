#pragma once

#include "Models/OrlentisError.h"
#include "NimbraCore/SerialQueue.h"

#include <QString>
#include <QUuid>

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace orlentis {

// What a playback lease holder is told about the application's audio.
struct LiveAudioSessionEvent {
    enum class Kind { suspended, resume, rebuild };

    Kind kind = Kind::resume;
    QString message; // suspended: user-facing

    static LiveAudioSessionEvent suspended(QString message) { return {Kind::suspended, std::move(message)}; }
    static LiveAudioSessionEvent resume() { return {Kind::resume, {}}; }
    static LiveAudioSessionEvent rebuild() { return {Kind::rebuild, {}}; }

    bool operator==(const LiveAudioSessionEvent&) const = default;
};

// The one arbiter of audio use in the application: every component that plays sound holds a
// playback lease, and microphone capture is announced with beginCapture()/endCapture().
//
// Linux has no process-wide audio session to configure, so the shared coordinator's configure
// and deactivate actions do nothing; the bookkeeping of leases, capture and interruptions is real.
class LiveApplicationAudioSession {
public:
    using EventHandler = std::function<void(const LiveAudioSessionEvent&)>;
    using ConfigureAction = std::function<std::expected<void, OrlentisError>(bool wantsCapture)>;
    using DeactivateAction = std::function<std::expected<void, OrlentisError>()>;

    class PlaybackLease;

    // Holds the state; every operation runs on its queue, inline when the caller already runs there
    // (an event handler calling back in therefore cannot deadlock).
    class Coordinator : public std::enable_shared_from_this<Coordinator> {
    public:
        static std::shared_ptr<Coordinator> make(ConfigureAction configure, DeactivateAction deactivate);

        std::expected<std::unique_ptr<PlaybackLease>, OrlentisError> acquirePlayback(EventHandler handler);
        void resumePlaybackByUser();
        std::expected<void, OrlentisError> beginCapture();
        void endCapture();

        // Hooks for platform notifications: an interruption by the system, and media services
        // going away or coming back.
        void setInterrupted(bool interrupted);
        void setMediaAvailable(bool available);
        // The audio environment changed; holders rebuild their audio path.
        void sendRebuild();

        bool allowsPlayback();
        bool isActive();
        std::optional<bool> configuredCapture();
        std::int64_t captureCount();
        std::size_t ownerCount();

    private:
        friend class PlaybackLease;
        Coordinator(ConfigureAction configure, DeactivateAction deactivate);

        bool permitted() const;
        bool needsConfiguration(bool want) const;
        std::expected<void, OrlentisError> configureFor(bool want);
        void deactivateIfUnused();
        void send(const LiveAudioSessionEvent& event);
        void removeOwner(const QUuid& id);

        nimbra::SerialQueue m_queue{QStringLiteral("Orlentis.ApplicationAudioSession")};
        // Queue only.
        std::map<QUuid, EventHandler> m_owners;
        std::int64_t m_captureCount = 0;
        bool m_interrupted = false;
        bool m_requiresUserResume = false;
        bool m_mediaAvailable = true;
        bool m_active = false;
        std::optional<bool> m_configuredCapture;
        ConfigureAction m_configure;
        DeactivateAction m_deactivate;
    };

    // One holder's registration; released by release() or when destroyed, whichever comes first.
    class PlaybackLease {
    public:
        PlaybackLease(std::shared_ptr<Coordinator> coordinator, QUuid id);
        ~PlaybackLease();
        PlaybackLease(const PlaybackLease&) = delete;
        PlaybackLease& operator=(const PlaybackLease&) = delete;

        // Whether audio is permitted right now; the same for every lease.
        bool allowsPlayback() const;
        // Later calls, from any thread, do nothing.
        void release();

    private:
        std::shared_ptr<Coordinator> m_coordinator;
        mutable std::mutex m_mutex;
        std::optional<QUuid> m_id;
    };

    // The shared coordinator, made on first use and never released.
    static std::shared_ptr<Coordinator> shared();

    static std::expected<std::unique_ptr<PlaybackLease>, OrlentisError> acquirePlayback(EventHandler handler);
    static void resumePlaybackByUser();
    static std::expected<void, OrlentisError> beginCapture();
    static void endCapture();

    LiveApplicationAudioSession() = delete;
};

} // namespace orlentis
