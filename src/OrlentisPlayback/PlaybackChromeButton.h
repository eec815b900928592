#pragma once

#include <QAbstractButton>
#include <QPixmap>

#include <functional>

namespace orlentis {

// A round-less symbol button of the playback chrome's top bar: a 34-point white glyph with 18
// points of room around it, all of which takes hover and clicks.
class PlaybackChromeButton : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int kGlyph = 34;
    static constexpr int kPadding = 18;

    PlaybackChromeButton(QString symbol, const QString& accessibilityLabel, const QString& helpText,
                         std::function<void()> action, QWidget* parent = nullptr);

    QSize sizeHint() const override { return {kGlyph + 2 * kPadding, kGlyph + 2 * kPadding}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    // The button as last drawn: it sits over live video and is drawn again with every picture
    // beneath it, where a blit costs far less than its antialiased shapes.
    QPixmap m_drawn;
    int m_drawnState = -1;
};

} // namespace orlentis
