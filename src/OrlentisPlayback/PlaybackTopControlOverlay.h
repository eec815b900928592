#pragma once

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

namespace orlentis {

// The top bar of the playback chrome: its content sits at the top right; hidden, it fades out and
// slides 96 points up, ignoring clicks but keeping its place in the layout.
class PlaybackTopControlOverlay : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHiddenOffset = -96;

    PlaybackTopControlOverlay(QWidget* content, bool presented, QWidget* parent = nullptr);

    void setPresented(bool presented);
    bool isPresented() const { return m_presented; }
    // 0 hidden ... 1 shown; drives the content's offset and opacity.
    double progress() const { return m_progress; }
    // Where the keyboard focus goes when the content hides while it holds it (the picture): Qt
    // would hand it to the window's next control, where the next Space presses whatever that is.
    void setFocusHome(QWidget* home) { m_focusHome = home; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    QWidget* m_content;
    QPointer<QWidget> m_focusHome;
    bool m_presented;
    double m_progress;
    QVariantAnimation m_animation;
};

} // namespace orlentis
