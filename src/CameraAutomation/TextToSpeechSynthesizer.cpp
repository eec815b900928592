#include "CameraAutomation/TextToSpeechSynthesizer.h"

#include <QSet>
#include <QTextToSpeech>

namespace orlentis {

namespace {

QString preferredEngine()
{
    const QStringList engines = QTextToSpeech::availableEngines();
    return engines.contains(u"flite") ? QStringLiteral("flite") : QString();
}

} // namespace

TextToSpeechSynthesizer::TextToSpeechSynthesizer(QObject* parent)
    : EventSpeechSynthesizer(parent)
    , m_engine(std::make_unique<QTextToSpeech>(preferredEngine()))
    , m_defaultLocale(m_engine->locale())
    , m_defaultVoice(m_engine->voice())
{
    connect(m_engine.get(), &QTextToSpeech::stateChanged, this, [this](QTextToSpeech::State state) { stateChanged(int(state)); });
}

TextToSpeechSynthesizer::~TextToSpeechSynthesizer()
{
    m_current = 0;
    m_engine->disconnect(this);
    m_engine->stop(QTextToSpeech::BoundaryHint::Immediate);
}

QString TextToSpeechSynthesizer::voiceIdentifier(const QString& engine, const QVoice& voice)
{
    return engine + u':' + voice.locale().name() + u':' + voice.name();
}

QList<TextToSpeechSynthesizer::InstalledVoice> TextToSpeechSynthesizer::installedVoices()
{
    // Qt lists voices per locale only: walk every locale on a scratch engine.
    QTextToSpeech engine(preferredEngine());
    QList<InstalledVoice> voices;
    QSet<QString> seen;
    for (const QLocale& locale : engine.availableLocales()) {
        engine.setLocale(locale);
        for (const QVoice& voice : engine.availableVoices()) {
            const QString identifier = voiceIdentifier(engine.engine(), voice);
            if (!seen.contains(identifier)) {
                seen.insert(identifier);
                voices.append({identifier, voice.name(), voice.locale().bcp47Name()});
            }
        }
    }
    return voices;
}

QStringList TextToSpeechSynthesizer::voiceIdentifiers()
{
    QStringList identifiers;
    for (const InstalledVoice& voice : installedVoices())
        identifiers.append(voice.identifier);
    return identifiers;
}

std::optional<std::pair<QLocale, QVoice>> TextToSpeechSynthesizer::findVoice(const QString& identifier) const
{
    const QStringList parts = identifier.split(u':');
    if (parts.size() != 3 || parts[0] != m_engine->engine())
        return std::nullopt;
    const QLocale locale(parts[1]);
    if (!m_engine->availableLocales().contains(locale))
        return std::nullopt;
    // Voices are listed per locale: look in a scratch engine so the speaking one keeps its state.
    QTextToSpeech probe(m_engine->engine());
    probe.setLocale(locale);
    for (const QVoice& voice : probe.availableVoices())
        if (voice.name() == parts[2] && voice.locale().name() == parts[1])
            return std::pair{locale, voice};
    return std::nullopt;
}

bool TextToSpeechSynthesizer::hasVoice(const QString& identifier) const
{
    return findVoice(identifier).has_value();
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
    if (const auto found = voiceIdentifier.isEmpty() ? std::nullopt : findVoice(voiceIdentifier)) {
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
