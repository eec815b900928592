#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace orlentis {

// Calls a callback on every pointer press, move, drag, wheel turn or key press in one window,
// without taking the event from its destination. Events of other windows never count; releases,
// modifier keys alone, enter and leave do not either. Never logs an event (key presses can be
// passwords).
class PlaybackWindowActivity : public QObject {
    Q_OBJECT

public:
    // Watches the window `widget` sits in, for as long as both live.
    PlaybackWindowActivity(QWidget* widget, std::function<void()> onActivity);
    ~PlaybackWindowActivity() override;

    void setOnActivity(std::function<void()> onActivity) { m_onActivity = std::move(onActivity); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_widget;
    std::function<void()> m_onActivity;
};

} // namespace orlentis
