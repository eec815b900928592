#pragma once

#include "CameraAutomation/EventSpeechSynthesizer.h"

#include <QPointer>
#include <QStringList>

#include <chrono>
#include <functional>

class QProcess;

namespace orlentis {

class SpeechVoiceList;

// How long the speech helper may take before it counts as not answering. The speech service may
// have to start first, and the engine walks all of its voices (well over a hundred with espeak-ng)
// as it starts: on a busy machine that took over 20 s, so the limits leave room for it.
struct SpeechHelperLimits {
    // From its start until its engine is up.
    std::chrono::milliseconds engineStart{45'000};
    // Until it has listed the voices.
    std::chrono::milliseconds listing{45'000};
};

// Announcements spoken by a child process of ours (`orlentis-speech`, installed beside the
// application) over Qt TextToSpeech: a speech engine that crashes (flite, when the sound server
// goes away mid-utterance) or hangs costs that one utterance, not the application. Each utterance
// runs in a fresh child, which also reaches whichever speech service and sound server is current.
// Main thread only.
class SpeechProcessSynthesizer final : public EventSpeechSynthesizer {
    Q_OBJECT

public:
    static constexpr const char* kHelperName = "orlentis-speech";
    // The helper's exit code when the sound output went away mid-utterance; it counts as a crash.
    static constexpr int kOutputLostExitCode = 4;
    // What the helper writes on its standard output once the whole announcement was spoken: an end
    // by a crash after it (the sound output torn down) still counts as finished.
    static constexpr const char* kFinishedLine = "finished\n";
    // What it writes once its engine is up, before it speaks.
    static constexpr const char* kReadyLine = "ready\n";
    // How long a stopped child may take to cancel its speech before it is killed.
    static constexpr int kStopGraceMilliseconds = 1'000;

    // `program` is the helper to run; the one beside the running executable when empty, whose
    // voices are the application's shared list. A helper whose engine is not up within
    // `limits.engineStart` is ended and started once more; then the utterance ends `unanswered`.
    explicit SpeechProcessSynthesizer(QString program = {}, QObject* parent = nullptr, SpeechHelperLimits limits = {});
    ~SpeechProcessSynthesizer() override;

    // Through the helper's list, without blocking: a voice the helper could not list is unavailable.
    void findVoice(const QString& identifier, std::function<void(VoiceLookup)> answer) override;
    void speak(quint64 token, const QString& text, const QString& voiceIdentifier, double volume) override;
    void stop() override;

    static QString defaultProgram();
    // The child's process id while it speaks, else 0.
    qint64 speakingProcessID() const;

private:
    void startChild(quint64 token, const QByteArray& request, int restarts);
    void childEnded(QProcess* process, quint64 token, Ending ending);
    void endChild(QProcess* process);

    QString m_program;
    SpeechHelperLimits m_limits;
    SpeechVoiceList* m_voices;
    QPointer<QProcess> m_process;
};

} // namespace orlentis
