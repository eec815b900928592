#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <utility>

// The camera editor's stream cards and side panel, by file name.
QList<std::pair<QString, std::function<QWidget*()>>> editorSidePanelGalleryScenes();
