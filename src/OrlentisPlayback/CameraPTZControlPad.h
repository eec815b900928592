#pragma once

#include "Models/PTZController.h"

#include <QPointer>
#include <QWidget>

#include <optional>
#include <utility>

class QLabel;
class QMenu;

namespace orlentis {

class CameraPTZController;

// The on-picture PTZ pad: an error banner, a directional pad of hold buttons around the home
// button, and a column of the presets menu and the zoom hold buttons, by the camera's
// capabilities. It only calls the controller. `compact` takes the small metrics of a tile.
class CameraPTZControlPad : public QWidget {
    Q_OBJECT

public:
    struct Metrics {
        int diameter;
        int inset;
        int padSpacing;
        int zoomSpacing;
    };
    static Metrics metrics(bool compact) { return compact ? Metrics{34, 8, 6, 4} : Metrics{44, 12, 10, 6}; }

    CameraPTZControlPad(CameraPTZController& ptz, bool compact, QWidget* parent = nullptr);

    // The presets menu as it stands (rebuilt on every show of the menu).
    void fillPresetsMenu(QMenu& menu);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();

    QPointer<CameraPTZController> m_ptz;
    bool m_compact;
    QWidget* m_content = nullptr;
    QLabel* m_banner = nullptr;
    std::pair<std::optional<PTZCapabilities>, std::optional<QString>> m_shown;
};

} // namespace orlentis
