#pragma once

#include <QTimer>
#include <QWidget>

namespace orlentis {

// An indeterminate progress indicator: an arc turning while the widget is shown (standing still
// when the user asked for reduced motion).
class ProgressSpinner : public QWidget {
    Q_OBJECT
public:
    explicit ProgressSpinner(int size, QWidget* parent = nullptr);

    QSize sizeHint() const override { return {m_size, m_size}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int m_size;
    int m_angle = 0;
    QTimer m_timer;
};

} // namespace orlentis
