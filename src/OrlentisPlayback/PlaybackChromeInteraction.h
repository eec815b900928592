#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace orlentis {

// Shows a playback view's chrome on activity and hides it after 3 s without any: pointer moves
// over the view, and presses, double-clicks, wheel turns and key presses anywhere in its window
// (releases do not count). The pointer leaving the view only restarts the timer. The owner keeps
// the state; writing true restarts the timer, writing false cancels it. Main thread only.
class PlaybackChromeInteraction : public QObject {
    Q_OBJECT

public:
    static constexpr int kHideMilliseconds = 3000;

    PlaybackChromeInteraction(QWidget* view, bool presented, QObject* parent = nullptr);
    ~PlaybackChromeInteraction() override;

    bool isPresented() const { return m_presented; }
    void setPresented(bool presented);
    bool isHidePending() const { return m_hide.isActive(); }

Q_SIGNALS:
    void presentedChanged(bool presented);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void show();
    void restartHideTimer();

    QPointer<QWidget> m_view;
    bool m_presented;
    QTimer m_hide;
};

} // namespace orlentis
