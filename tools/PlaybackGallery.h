#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <utility>

// The playback controls' scenes, by file name.
QList<std::pair<QString, std::function<QWidget*()>>> playbackGalleryScenes();
