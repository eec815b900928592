#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <utility>

// The camera library's scenes for orlentis-gallery: the page at the root, in a folder, searching,
// empty, narrow, and the move sheet, over a folder catalog in a temporary database.
QList<std::pair<QString, std::function<QWidget*()>>> libraryGalleryScenes();
