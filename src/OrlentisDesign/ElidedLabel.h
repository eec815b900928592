#pragma once

#include "OrlentisDesign/Appearance.h"

#include <QWidget>

#include <optional>

namespace orlentis {

// A tooltip that shows `text` as it is: Qt would render a text that looks like markup as rich
// text, and an escaped one without markup with its entities showing.
QString plainToolTip(const QString& text);
// Gives `widget` the tooltip of `text` (plainToolTip; none for an empty text) and, unless it has
// an accessible description of its own, `text` as its description: Qt reads a widget without one
// from its tooltip, markup and all.
void setPlainToolTip(QWidget& widget, const QString& text);

// One line of plain text that, when short of room, keeps its beginning and end and loses
// characters in the middle (or wherever `mode` says), marked by an ellipsis. While it is
// shortened, its tooltip is the whole text (a card that takes its clicks shows it too, see
// AutomationCardButton); while it fits, it has none.
class ElidedLabel : public QWidget {
    Q_OBJECT
public:
    ElidedLabel(const QString& text, TextStyle style, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return m_text; }
    void setTextStyle(TextStyle style, std::optional<QFont::Weight> weight = std::nullopt);
    void setForeground(Foreground level);
    void setElideMode(Qt::TextElideMode mode);
    // The text as it is drawn at the current width.
    QString shownText() const;
    bool isElided() const { return shownText() != m_text; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QFont textFont() const;
    void updateToolTip();

    QString m_text;
    TextStyle m_style;
    std::optional<QFont::Weight> m_weight;
    Foreground m_level = Foreground::primary;
    Qt::TextElideMode m_mode = Qt::ElideMiddle;
};

} // namespace orlentis
