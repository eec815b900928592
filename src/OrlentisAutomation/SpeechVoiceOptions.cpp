#include "OrlentisAutomation/SpeechVoiceOptions.h"

#include <algorithm>
#include <cmath>

namespace orlentis::SpeechVoiceOptions {

QList<Option> options(const QList<Voice>& installed, const QString& storedIdentifier)
{
    QList<Option> result{{QStringLiteral("System default"), QString()}};
    const bool known = std::any_of(installed.cbegin(), installed.cend(),
                                   [&](const Voice& voice) { return voice.identifier == storedIdentifier; });
    if (!storedIdentifier.isEmpty() && !known)
        result.append({QStringLiteral("Unavailable voice (") + storedIdentifier + u')', storedIdentifier});
    // Engines pad some names ("Cherokee "): the title is the name as read, one space to the language.
    QList<Voice> voices = installed;
    for (Voice& voice : voices) {
        voice.name = voice.name.simplified();
        voice.language = voice.language.simplified();
    }
    std::stable_sort(voices.begin(), voices.end(), [](const Voice& a, const Voice& b) { return a.name < b.name; });
    for (const Voice& voice : voices) {
        const QString title = voice.language.isEmpty() ? voice.name
                              : voice.name.isEmpty()   ? voice.language
                                                       : voice.name + QStringLiteral(" (") + voice.language + u')';
        result.append({title.isEmpty() ? voice.identifier : title, voice.identifier});
    }
    return result;
}

QString volumeText(double volume)
{
    if (!std::isfinite(volume))
        return QStringLiteral("–");
    // Clamp the product as a double: a synced 1e300 must not overflow the conversion.
    const double percent = std::trunc(std::clamp(volume * 100.0, -1e15, 1e15));
    return QString::number(static_cast<qint64>(percent)) + u'%';
}

} // namespace orlentis::SpeechVoiceOptions
