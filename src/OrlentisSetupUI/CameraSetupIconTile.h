#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include <optional>

namespace orlentis {

// A symbol centred on a rounded square tile of continuous corners (the setup pages' icons).
class CameraSetupIconTile : public QWidget {
    Q_OBJECT
public:
    CameraSetupIconTile(const QString& symbol, int size, qreal radius, qreal glyphSize, QWidget* parent = nullptr);

    void setGlyphWeight(QFont::Weight weight);
    // Overrides the indigo glyph and its 0.1 fill.
    void setColors(std::optional<QColor> glyph, std::optional<QColor> fill);

    QSize sizeHint() const override { return {m_size, m_size}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

    // Paints a tile; shared with the rows that draw themselves.
    static void paintTile(QPainter& painter, const QRectF& rect, qreal radius, const QString& symbol, qreal glyphSize,
                          const QColor& glyph, const QColor& fill, QFont::Weight weight = QFont::Normal);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    int m_size;
    qreal m_radius;
    qreal m_glyphSize;
    QFont::Weight m_weight = QFont::Normal;
    std::optional<QColor> m_glyph;
    std::optional<QColor> m_fill;
};

} // namespace orlentis
