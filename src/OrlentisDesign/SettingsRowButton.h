#pragma once

#include <QAbstractButton>

class QGraphicsOpacityEffect;
class QVariantAnimation;

namespace orlentis {

// A button whose label is row content, in the look of a settings row: the standard row metrics
// (9 above and below, at least 40 high) and a rounded highlight (radius 10) that reaches 10 beyond
// the text on each side, in the accent at 12 % while pressed and 6 % while hovered. Disabled rows
// are drawn at 45 % opacity and never highlight. The 10 on each side are part of the widget: in a
// kit layout (panel, page, SettingsRows) the row reaches into the surrounding inset, so its text
// lines up with the rest of the column.
class SettingsRowButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit SettingsRowButton(QWidget* label, QWidget* parent = nullptr);

    QWidget* label() const { return m_label; }
    // The highlight's current opacity (animated while the hover changes).
    qreal highlightOpacity() const;
    bool isHovered() const { return m_hovered; }
    // Makes the row one of several choices of its list: assistive technology reads it as a radio
    // button, chosen or not. The owner decides the choice: a press only tells it (`clicked`).
    void setChosen(bool chosen);
    bool isChoice() const { return m_choice; }
    bool isChosen() const { return m_chosen; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void setHovered(bool hovered);
    void layoutLabel();
    int labelHeight(int width) const;

    QWidget* m_label;
    bool m_hovered = false;
    qreal m_hoverLevel = 0;
    QVariantAnimation* m_hoverAnimation = nullptr;
    QGraphicsOpacityEffect* m_disabledEffect = nullptr;
    bool m_choice = false;
    bool m_chosen = false;
};

} // namespace orlentis
