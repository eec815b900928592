#pragma once

#include "CameraAutomation/ActionSchedule.h"
#include "CameraAutomation/EventSpeechSynthesizer.h"
#include "LiveStreaming/LiveApplicationAudioSession.h"

#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <utility>

namespace orlentis::test {

// A synthesizer that speaks until the test ends the utterance.
class FakeSynthesizer final : public EventSpeechSynthesizer {
public:
    struct Utterance {
        quint64 token = 0;
        QString text;
        QString voiceIdentifier;
        double volume = 0;
    };

    // Knows one voice; answers at once, or when the test says so while `answersLater`; with
    // `unlisted`, it could not list its voices.
    void findVoice(const QString& identifier, std::function<void(VoiceLookup)> answer) override
    {
        lookups.append({identifier, std::move(answer)});
        if (!answersLater)
            answerLookups();
    }
    void answerLookups()
    {
        for (auto& [identifier, answer] : std::exchange(lookups, {}))
            answer(unlisted ? VoiceLookup::unlisted : identifier == u"fake:en_US:one" ? VoiceLookup::found : VoiceLookup::missing);
    }
    void speak(quint64 token, const QString& text, const QString& voiceIdentifier, double volume) override
    {
        spoken.append({token, text, voiceIdentifier, volume});
        current = token;
    }
    void stop() override
    {
        ++stops;
        current = 0;
    }
    void end(Ending ending = Ending::finished) { Q_EMIT ended(std::exchange(current, 0), ending); }

    QList<Utterance> spoken;
    bool answersLater = false;
    bool unlisted = false;
    QList<std::pair<QString, std::function<void(VoiceLookup)>>> lookups;
    quint64 current = 0;
    int stops = 0;
};

// A schedule whose waits run only when the test says so.
struct ManualSchedule {
    struct Entry {
        std::chrono::nanoseconds delay{};
        std::function<void()> work;
        bool cancelled = false;
    };
    std::shared_ptr<QList<std::shared_ptr<Entry>>> entries = std::make_shared<QList<std::shared_ptr<Entry>>>();

    ActionSchedule::Function function() const
    {
        return [entries = entries](std::chrono::nanoseconds delay, std::function<void()> work) {
            auto entry = std::make_shared<Entry>(Entry{delay, std::move(work), false});
            entries->append(entry);
            return std::function<void()>([entry] { entry->cancelled = true; });
        };
    }
    // Runs the waits that are due and not cancelled, oldest first; returns how many ran.
    int fireAll()
    {
        int ran = 0;
        const auto due = *entries;
        entries->clear();
        for (const auto& entry : due)
            if (!entry->cancelled) {
                entry->work();
                ++ran;
            }
        return ran;
    }
    QList<std::chrono::nanoseconds> pendingDelays() const
    {
        QList<std::chrono::nanoseconds> delays;
        for (const auto& entry : *entries)
            if (!entry->cancelled)
                delays.append(entry->delay);
        return delays;
    }
};

// An audio session of its own, whose configuration can be made to fail.
struct FakeAudio {
    std::shared_ptr<bool> failConfigure = std::make_shared<bool>(false);
    std::shared_ptr<LiveApplicationAudioSession::Coordinator> coordinator = LiveApplicationAudioSession::Coordinator::make(
        [fail = failConfigure](bool) -> std::expected<void, OrlentisError> {
            if (*fail)
                return std::unexpected(OrlentisError::failed(QStringLiteral("The audio device is busy.")));
            return {};
        },
        []() -> std::expected<void, OrlentisError> { return {}; });

    // Reports a suspension to every lease holder, as a failed resume after an interruption does.
    void suspend()
    {
        coordinator->setInterrupted(true);
        (void)coordinator->beginCapture();
        coordinator->endCapture();
        *failConfigure = true;
        coordinator->resumePlaybackByUser();
        *failConfigure = false;
    }
};

} // namespace orlentis::test
