#pragma once

#include "OrlentisDesign/Appearance.h"

#include <QWidget>

namespace orlentis {

// One line of plain text that, when short of room, keeps its beginning and end and loses
// characters in the middle (or wherever `mode` says), marked by an ellipsis.
class ElidedLabel : public QWidget {
    Q_OBJECT
public:
    ElidedLabel(const QString& text, TextStyle style, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return m_text; }
    void setForeground(Foreground level);
    void setElideMode(Qt::TextElideMode mode);
    // The text as it is drawn at the current width.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QFont textFont() const;

    QString m_text;
    TextStyle m_style;
    Foreground m_level = Foreground::primary;
    Qt::TextElideMode m_mode = Qt::ElideMiddle;
};

} // namespace orlentis
