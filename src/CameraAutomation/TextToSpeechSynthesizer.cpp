#include "CameraAutomation/TextToSpeechSynthesizer.h"

#include "CameraAutomation/SpeechServiceLanguages.h"

#include <QSet>
#include <QTextToSpeech>

#include <algorithm>

namespace orlentis {

namespace {

std::unique_ptr<QTextToSpeech> openEngine()
{
    const QStringList engines = QTextToSpeech::availableEngines();
    if (engines.contains(u"speechd")) {
        // Connecting starts the service when it is installed but not running. A service without a
        // synthesizer (only its dummy module) reports an error and lists no voice.
        auto service = std::make_unique<QTextToSpeech>(QStringLiteral("speechd"));
        if (service->state() != QTextToSpeech::Error && !service->availableLocales().isEmpty())
            return service;
    }
    return std::make_unique<QTextToSpeech>(engines.contains(u"flite") ? QStringLiteral("flite") : QString());
}

struct ListedVoice {
    QString identifier;
    QLocale locale; // the locale the engine lists it under
    QVoice voice;
};

// Every voice of `engine`, walking its locales (Qt lists voices per locale only). espeak-ng lists
// every voice once more with each of its variants ("German+Max"), a hundred times as many entries
// as voices: a variant is left out when its voice is listed.
QList<ListedVoice> listVoices(QTextToSpeech& engine)
{
    QList<ListedVoice> voices;
    QSet<QString> seen;
    for (const QLocale& locale : engine.availableLocales()) {
        engine.setLocale(locale);
        for (const QVoice& voice : engine.availableVoices()) {
            const QString identifier = TextToSpeechSynthesizer::voiceIdentifier(engine.engine(), voice);
            if (!seen.contains(identifier)) {
                seen.insert(identifier);
                voices.append({identifier, locale, voice});
            }
        }
    }
    QSet<QString> names;
    for (const ListedVoice& listed : voices)
        names.insert(listed.voice.name());
    // A variant's locale is made of its variant's name ("Arabic+Mr_Serious" comes as ar_MR): match
    // the voice by name only.
    voices.removeIf([&](const ListedVoice& listed) {
        const qsizetype plus = listed.voice.name().indexOf(u'+');
        return plus > 0 && names.contains(listed.voice.name().left(plus));
    });
    return voices;
}

} // namespace

TextToSpeechSynthesizer::TextToSpeechSynthesizer(QObject* parent)
    : EventSpeechSynthesizer(parent)
    , m_engine(openEngine())
{
    // The engine starts on the first voice of the system's locale; under the C locale that is
    // whichever voice the service lists without a language, so American English stands in.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    if (m_engine->locale().language() == QLocale::C && m_engine->availableLocales().contains(english))
        m_engine->setLocale(english);
    m_defaultLocale = m_engine->locale();
    m_defaultVoice = m_engine->voice();
    for (ListedVoice& listed : listVoices(*m_engine))
        m_voices.insert(listed.identifier, {listed.locale, listed.voice});
    m_engine->setLocale(m_defaultLocale);
    m_engine->setVoice(m_defaultVoice);
    connect(m_engine.get(), &QTextToSpeech::stateChanged, this, [this](QTextToSpeech::State state) { stateChanged(int(state)); });
}

TextToSpeechSynthesizer::~TextToSpeechSynthesizer()
{
    m_current = 0;
    m_engine->disconnect(this);
    m_engine->stop(QTextToSpeech::BoundaryHint::Immediate);
}

QString TextToSpeechSynthesizer::engineName() const
{
    return m_engine->engine();
}

QString TextToSpeechSynthesizer::voiceIdentifier(const QString& engine, const QVoice& voice)
{
    return engine + u':' + voice.locale().name() + u':' + voice.name();
}

QList<TextToSpeechSynthesizer::InstalledVoice> TextToSpeechSynthesizer::installedVoices()
{
    static const QList<InstalledVoice> voices = [] {
        const std::unique_ptr<QTextToSpeech> engine = openEngine();
        const QList<ListedVoice> voices = listVoices(*engine);
        // Only the service's own list knows the codes Qt could not read.
        const bool unread = std::any_of(voices.cbegin(), voices.cend(), [](const ListedVoice& listed) {
            return listed.voice.locale().language() == QLocale::C;
        });
        const QHash<QString, QString> reported = unread && engine->engine() == u"speechd"
                                                     ? SpeechServiceLanguages::reportedByName()
                                                     : QHash<QString, QString>();
        QList<InstalledVoice> installed;
        for (const ListedVoice& listed : voices) {
            installed.append({listed.identifier, listed.voice.name(),
                              SpeechServiceLanguages::shown(listed.voice.locale(), reported.value(listed.voice.name()))});
        }
        return installed;
    }();
    return voices;
}

bool TextToSpeechSynthesizer::hasVoice(const QString& identifier) const
{
    return m_voices.contains(identifier);
}

void TextToSpeechSynthesizer::findVoice(const QString& identifier, std::function<void(VoiceLookup)> answer)
{
    answer(hasVoice(identifier) ? VoiceLookup::found : VoiceLookup::missing);
}

void TextToSpeechSynthesizer::speak(quint64 token, const QString& text, const QString& voiceIdentifier, double volume)
{
    // A text that renders blank says nothing: the engine would never leave Ready, and the
    // announcement would wait for the time limit.
    if (text.trimmed().isEmpty()) {
        m_current = 0;
        QMetaObject::invokeMethod(this, [this, token] { Q_EMIT ended(token, Ending::finished); }, Qt::QueuedConnection);
        return;
    }
    const auto found = m_voices.constFind(voiceIdentifier);
    if (found != m_voices.cend()) {
        m_engine->setLocale(found->first);
        m_engine->setVoice(found->second);
    } else {
        m_engine->setLocale(m_defaultLocale);
        m_engine->setVoice(m_defaultVoice);
    }
    m_engine->setVolume(volume);
    m_current = token;
    m_started = false;
    m_engine->say(text);
}

void TextToSpeechSynthesizer::stop()
{
    m_current = 0;
    m_started = false;
    m_engine->stop(QTextToSpeech::BoundaryHint::Immediate);
}

void TextToSpeechSynthesizer::stateChanged(int state)
{
    if (m_current == 0)
        return;
    switch (QTextToSpeech::State(state)) {
    case QTextToSpeech::Speaking:
        m_started = true;
        return;
    case QTextToSpeech::Ready:
        // Speaking then Ready is a finished utterance.
        if (!m_started)
            return;
        break;
    case QTextToSpeech::Error:
        break;
    case QTextToSpeech::Paused:
        return;
    }
    const quint64 token = std::exchange(m_current, 0);
    m_started = false;
    Q_EMIT ended(token, state == QTextToSpeech::Error ? Ending::failed : Ending::finished);
}

} // namespace orlentis
