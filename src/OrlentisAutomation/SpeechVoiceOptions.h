#pragma once

#include "CameraAutomation/TextToSpeechSynthesizer.h"

#include <QList>
#include <QString>

namespace orlentis {

// The voice picker's options and the volume's wording of a speech action. Pure.
namespace SpeechVoiceOptions {

using Voice = TextToSpeechSynthesizer::InstalledVoice;

struct Option {
    QString title;
    QString identifier; // empty: the system default
    bool operator==(const Option&) const = default;
};

// "System default", the stored voice when it is not installed ("Unavailable voice (ID)", exact
// case), then the installed voices as "Name (language)" by name (code points, stable).
QList<Option> options(const QList<Voice>& installed, const QString& storedIdentifier);
// The volume as a truncated whole percentage ("28%" for 0.29); a stored value outside 0…1
// (synced from another device) still reads, without overflowing.
QString volumeText(double volume);

} // namespace SpeechVoiceOptions

} // namespace orlentis
