#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace orlentis {

// The voice behind announcements. Speaks one text at a time; the speech output tells its
// utterances apart by the token it passes, since the platform engine has no utterance ids.
// Main thread only.
class EventSpeechSynthesizer : public QObject {
    Q_OBJECT

public:
    // `crashed`: the engine's process ended while speaking; `unanswered`: the speech service did
    // not answer in time, so nothing was said.
    enum class Ending { finished, cancelled, failed, crashed, unanswered };
    Q_ENUM(Ending)
    // `unlisted`: the voices could not be listed, so whether the voice exists is unknown.
    enum class VoiceLookup { found, missing, unlisted };
    Q_ENUM(VoiceLookup)

    using QObject::QObject;

    // Answers whether `identifier` names a voice of this device: before returning when the voices
    // are known, else once they have been listed, which never blocks this thread.
    virtual void findVoice(const QString& identifier, std::function<void(VoiceLookup)> answer) = 0;
    // Starts speaking; an empty identifier keeps the engine's default voice. Ends with `ended`
    // carrying `token`, unless stop() comes first.
    virtual void speak(quint64 token, const QString& text, const QString& voiceIdentifier, double volume) = 0;
    // Stops at once, not at a word boundary; the stopped utterance reports nothing.
    virtual void stop() = 0;

Q_SIGNALS:
    void ended(quint64 token, orlentis::EventSpeechSynthesizer::Ending ending);
};

} // namespace orlentis
