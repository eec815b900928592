#pragma once

#include <QtGlobal>

class QWidget;

namespace orlentis {

// Markers the workspace views put on their content. They keep layout, focus and scrolling exactly
// as they are and return what they are given, so views can state their intent in one vocabulary.
inline QWidget* workspaceReadable(QWidget* widget, bool /*padded*/ = false) { return widget; }
inline QWidget* workspaceFocusSection(QWidget* widget) { return widget; }
inline QWidget* revealsWorkspacePageTop(QWidget* widget) { return widget; }
constexpr qreal workspaceWidth(qreal width) { return width; }
constexpr qreal workspaceGridSpacing(qreal spacing) { return spacing; }

} // namespace orlentis
