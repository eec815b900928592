#pragma once

#include "OrlentisDesign/Appearance.h"

#include <QWidget>

#include <optional>

namespace orlentis {

// A symbol sized like the text beside it: the glyph of a title-and-icon label, a notice or a row.
class SymbolView : public QWidget {
    Q_OBJECT
public:
    SymbolView(const QString& symbol, TextStyle style, QWidget* parent = nullptr);

    void setSymbol(const QString& symbol);
    QString symbol() const { return m_symbol; }
    void setTextStyle(TextStyle style, std::optional<QFont::Weight> weight = std::nullopt);
    void setForeground(Foreground level);
    void setColor(std::optional<QColor> color);
    // A fixed frame width (the sidebar's 20); 0 sizes the frame to the glyph.
    void setFrameWidth(int width);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    qreal glyphSize() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QFont styleFont() const;

    QString m_symbol;
    TextStyle m_style;
    std::optional<QFont::Weight> m_weight;
    Foreground m_level = Foreground::primary;
    std::optional<QColor> m_color;
    int m_frameWidth = 0;
};

} // namespace orlentis
