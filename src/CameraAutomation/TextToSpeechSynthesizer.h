#pragma once

#include "CameraAutomation/EventSpeechSynthesizer.h"

#include <QHash>
#include <QLocale>
#include <QVoice>

#include <memory>
#include <optional>
#include <utility>

class QTextToSpeech;

namespace orlentis {

// Announcements through Qt TextToSpeech: the desktop's speech service (speech-dispatcher, started
// on demand as its clients do) when one answers, flite where none does. Voices are named
// "<engine>:<locale>:<name>", e.g. "speechd:de_DE:German" or "flite:en_US:kal16". It runs inside
// the speech helper process (SpeechProcessSynthesizer), never in the application.
class TextToSpeechSynthesizer final : public EventSpeechSynthesizer {
    Q_OBJECT

public:
    explicit TextToSpeechSynthesizer(QObject* parent = nullptr);
    ~TextToSpeechSynthesizer() override;

    void findVoice(const QString& identifier, std::function<void(VoiceLookup)> answer) override;
    void speak(quint64 token, const QString& text, const QString& voiceIdentifier, double volume) override;
    void stop() override;

    // The engine spoken through: "speechd" or "flite".
    QString engineName() const;

    static QString voiceIdentifier(const QString& engine, const QVoice& voice);
    struct InstalledVoice {
        QString identifier;
        QString name;
        QString language; // BCP 47
        bool operator==(const InstalledVoice&) const = default;
    };
    // Every voice of the engine that would speak, in the engine's order across its locales.
    // Listing the speech service's voices takes seconds and blocks; the list is read once per
    // process, and only the speech helper reads it (the application asks SpeechVoiceList).
    static QList<InstalledVoice> installedVoices();
    // Whether `identifier` names a voice of the engine spoken through.
    bool hasVoice(const QString& identifier) const;

private:
    void stateChanged(int state);

    std::unique_ptr<QTextToSpeech> m_engine;
    QLocale m_defaultLocale;
    QVoice m_defaultVoice;
    QHash<QString, std::pair<QLocale, QVoice>> m_voices;
    // The utterance being spoken; 0 when none, so the Ready state that follows a stop is ignored.
    quint64 m_current = 0;
    bool m_started = false;
};

} // namespace orlentis
