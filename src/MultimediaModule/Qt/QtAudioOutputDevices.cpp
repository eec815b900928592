#include "MultimediaModule/Qt/QtMultimediaParts.h"

#include <QAudioDevice>
#include <QMediaDevices>

namespace orlentis {

bool hasQtAudioOutput()
{
    return !QMediaDevices::audioOutputs().isEmpty();
}

void watchQtAudioOutputs(QObject* owner, std::function<void()> changed)
{
    auto* devices = new QMediaDevices(owner);
    QObject::connect(devices, &QMediaDevices::audioOutputsChanged, owner, std::move(changed));
}

} // namespace orlentis
