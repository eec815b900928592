#include "MultimediaModule/Qt/QtMultimediaParts.h"

extern "C" __attribute__((visibility("default"))) const orlentis::MultimediaModule* orlentisMultimediaModule()
{
    static const orlentis::MultimediaModule module = [] {
        orlentis::MultimediaModule functions;
        functions.makeAudioOutput = &orlentis::makeQtAudioOutput;
        functions.defaultMicrophone = &orlentis::defaultQtMicrophone;
        functions.hasAudioOutput = &orlentis::hasQtAudioOutput;
        functions.watchAudioOutputs = &orlentis::watchQtAudioOutputs;
        return functions;
    }();
    return &module;
}
