#pragma once

#include "OrlentisDesign/Appearance.h"

#include <QLabel>

#include <optional>

namespace orlentis {

// A label in one of the text styles and foreground levels of the design kit. It always shows its
// text as plain text (texts may come from cameras and other devices) and follows the appearance:
// a change of scheme, palette or font restyles it at once.
class DesignLabel : public QLabel {
    Q_OBJECT
public:
    explicit DesignLabel(const QString& text = {}, TextStyle style = TextStyle::body, QWidget* parent = nullptr);

    void setTextStyle(TextStyle style, std::optional<QFont::Weight> weight = std::nullopt);
    TextStyle textStyle() const { return m_style; }
    void setForeground(Foreground level);
    // A fixed colour (a tint) instead of a foreground level; nullopt returns to the level.
    void setColor(std::optional<QColor> color);
    // Wraps onto as many lines as the text needs, never cut short vertically.
    void setWrapping(bool wrap);
    // Draws the text style in the fixed-pitch family (protocol text: paths, headers, requests).
    void setMonospaced(bool monospaced);
    bool isMonospaced() const { return m_monospaced; }
    // Marks the label as a heading for accessibility (page and panel titles).
    void setHeading(bool heading);

    // A wrapping label's real height comes from heightForWidth; as a minimum it asks for one
    // line, so containers are never held taller than their content.
    QSize minimumSizeHint() const override;
    // A wrapping label would like every paragraph on one line.
    QSize sizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void restyle();

    TextStyle m_style;
    std::optional<QFont::Weight> m_weight;
    Foreground m_level = Foreground::primary;
    std::optional<QColor> m_color;
    bool m_monospaced = false;
    bool m_restyling = false;
};

} // namespace orlentis
