#pragma once

#include "Orlentis/MainWindowFrame.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <memory>

class QWidget;

namespace orlentis {

class OfflineDefaultsStore;

// Keeps the main window's size, place and maximized state in the settings store: places the
// window where it was before it is first shown, and saves its frame a moment after the person
// stops moving or resizing it, and when it is hidden or closed. Main thread only.
class MainWindowFrameKeeper : public QObject {
    Q_OBJECT

public:
    // Moves and resizes come in bursts while a person drags: one save after the last.
    static constexpr std::chrono::milliseconds kSaveDelay{400};

    explicit MainWindowFrameKeeper(std::shared_ptr<OfflineDefaultsStore> store, QObject* parent = nullptr);

    // Places `window` (not yet shown) as the stored frame says, fitted to today's screens, and
    // follows it from then on. One window at a time: a window given later replaces the one before.
    void keep(QWidget& window);
    // Saves the followed window's frame now, when it changed since the last save.
    void save();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::optional<MainWindowFrame> current() const;

    std::shared_ptr<OfflineDefaultsStore> m_store;
    QPointer<QWidget> m_window;
    // The last area the window had while neither maximized nor full screen: a window manager
    // resizes a window before it says it maximized it, so the area is read only once things settle.
    QRect m_normal;
    std::optional<MainWindowFrame> m_saved;
    QTimer m_saveSoon;
};

} // namespace orlentis
