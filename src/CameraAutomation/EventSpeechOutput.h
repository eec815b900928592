#pragma once

#include "CameraAutomation/ActionSchedule.h"
#include "CameraAutomation/CameraActionFailure.h"
#include "CameraAutomation/EventSpeechSynthesizer.h"
#include "CameraAutomation/MainThreadHandle.h"
#include "LiveStreaming/LiveApplicationAudioSession.h"

#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace orlentis {

// Speaks announcements one at a time, in the order asked, under a playback lease of the
// application audio session held while anything is queued or speaking. Main thread only.
class EventSpeechOutput : public QObject {
    Q_OBJECT

public:
    using Outcome = std::expected<void, CameraActionFailure>;
    using SynthesizerFactory = std::function<std::unique_ptr<EventSpeechSynthesizer>()>;

    static constexpr qsizetype kTextByteLimit = 8'192;
    static constexpr qsizetype kWaitingLimit = 16;
    static constexpr std::chrono::seconds kTimeLimit{300};

    // The synthesizer is made on first use (the platform one when no factory is given); the
    // audio session defaults to the application's.
    explicit EventSpeechOutput(SynthesizerFactory synthesizer = {},
                               std::shared_ptr<LiveApplicationAudioSession::Coordinator> audio = {},
                               ActionSchedule::Function schedule = {}, QObject* parent = nullptr);
    ~EventSpeechOutput() override;

    // `done` runs once on this thread: when the text has been spoken, refused, stopped, or the
    // run's `stop` was requested. A refusal answers before this returns, except for a voice the
    // synthesizer has yet to look up: that announcement takes its place in the queue and is
    // refused, or spoken in its turn, once the voice is known.
    void speak(const QString& text, const QString& voiceIdentifier, double volume, std::stop_token stop,
               std::function<void(Outcome)> done);
    // Ends every waiting and the speaking announcement with a cancellation and drops the lease.
    void stopAll();

    qsizetype waitingCount() const { return m_queue.size(); }
    bool isSpeaking() const { return m_active.has_value(); }
    bool holdsLease() const { return m_lease != nullptr; }

private:
    struct Pending {
        quint64 id = 0;
        QString text;
        QString voiceIdentifier;
        double volume = 1.0;
        // Its voice is being looked up: it waits, and so does everything queued after it.
        bool findingVoice = false;
        std::function<void(Outcome)> done;
        std::shared_ptr<std::stop_callback<std::function<void()>>> stopCallback;
    };

    EventSpeechSynthesizer& synthesizer();
    void startNext();
    void cancel(quint64 id);
    void voiceFound(quint64 id, EventSpeechSynthesizer::VoiceLookup lookup);
    void finish(quint64 id, EventSpeechSynthesizer::Ending ending);
    void cancelWatchdog();
    static void resolve(Pending pending, Outcome outcome);

    SynthesizerFactory m_makeSynthesizer;
    std::unique_ptr<EventSpeechSynthesizer> m_synthesizer;
    std::shared_ptr<LiveApplicationAudioSession::Coordinator> m_audio;
    ActionSchedule::Function m_schedule;
    std::unique_ptr<LiveApplicationAudioSession::PlaybackLease> m_lease;
    QList<Pending> m_queue;
    std::optional<Pending> m_active;
    std::function<void()> m_cancelWatchdog;
    quint64 m_nextID = 0;
    MainThreadHandle<EventSpeechOutput> m_handle;
};

} // namespace orlentis
