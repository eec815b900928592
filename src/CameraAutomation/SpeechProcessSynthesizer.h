#pragma once

#include "CameraAutomation/EventSpeechSynthesizer.h"

#include <QPointer>
#include <QStringList>

#include <functional>

class QProcess;

namespace orlentis {

class SpeechVoiceList;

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
    // How long a stopped child may take to cancel its speech before it is killed.
    static constexpr int kStopGraceMilliseconds = 1'000;

    // `program` is the helper to run; the one beside the running executable when empty, whose
    // voices are the application's shared list.
    explicit SpeechProcessSynthesizer(QString program = {}, QObject* parent = nullptr);
    ~SpeechProcessSynthesizer() override;

    // Through the helper's list, without blocking: a voice the helper could not list is unavailable.
    void findVoice(const QString& identifier, std::function<void(bool found)> answer) override;
    void speak(quint64 token, const QString& text, const QString& voiceIdentifier, double volume) override;
    void stop() override;

    static QString defaultProgram();
    // The child's process id while it speaks, else 0.
    qint64 speakingProcessID() const;

private:
    void childEnded(QProcess* process, quint64 token, Ending ending);

    QString m_program;
    SpeechVoiceList* m_voices;
    QPointer<QProcess> m_process;
};

} // namespace orlentis
