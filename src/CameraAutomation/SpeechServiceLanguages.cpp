#include "CameraAutomation/SpeechServiceLanguages.h"

#include <dlfcn.h>

namespace orlentis::SpeechServiceLanguages {

namespace {

// libspeechd's public structure and calls, as its header declares them. The library is loaded
// only where it is installed (Qt's speech-dispatcher engine links it), so the application needs
// no build dependency of its own on it.
struct SpeechdVoice {
    char* name;
    char* language;
    char* variant;
};
using Open = void* (*)(const char* client, const char* connection, const char* user, int mode);
using ListVoices = SpeechdVoice** (*)(void* connection);
using FreeVoices = void (*)(SpeechdVoice** voices);
using Close = void (*)(void* connection);
constexpr int kSingleThreadedMode = 0;

} // namespace

QHash<QString, QString> reportedByName()
{
    QHash<QString, QString> languages;
    void* library = ::dlopen("libspeechd.so.2", RTLD_LAZY | RTLD_LOCAL);
    if (!library)
        return languages;
    const auto open = reinterpret_cast<Open>(::dlsym(library, "spd_open"));
    const auto list = reinterpret_cast<ListVoices>(::dlsym(library, "spd_list_synthesis_voices"));
    const auto release = reinterpret_cast<FreeVoices>(::dlsym(library, "free_spd_voices"));
    const auto close = reinterpret_cast<Close>(::dlsym(library, "spd_close"));
    void* connection = open && list && close ? open("orlentis", "voices", nullptr, kSingleThreadedMode) : nullptr;
    if (connection) {
        if (SpeechdVoice** voices = list(connection)) {
            for (SpeechdVoice** voice = voices; *voice; ++voice) {
                if ((*voice)->name && (*voice)->language)
                    languages.insert(QString::fromUtf8((*voice)->name), QString::fromUtf8((*voice)->language));
            }
            if (release)
                release(voices);
        }
        close(connection);
    }
    ::dlclose(library);
    return languages;
}

QString shown(const QLocale& locale, const QString& reported)
{
    if (locale.language() != QLocale::C && locale.language() != QLocale::AnyLanguage)
        return locale.bcp47Name();
    return reported.trimmed();
}

} // namespace orlentis::SpeechServiceLanguages
