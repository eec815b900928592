#pragma once

#include <QColor>
#include <QWidget>

namespace orlentis {

// A symbol on a tinted rounded tile: the glyph at 0.4 of the tile's size (medium weight) in
// `color`, on `color` at 10 % with a corner radius of 0.28 of the size. Decoration only: it
// carries no accessible name of its own.
class WorkspaceIcon : public QWidget {
    Q_OBJECT
public:
    WorkspaceIcon(const QString& symbol, const QColor& color, int size, QWidget* parent = nullptr);

    void setSymbol(const QString& symbol);
    QString symbol() const { return m_symbol; }
    void setColor(const QColor& color);
    int tileSize() const { return m_size; }

    static qreal glyphPointSize(int size) { return 0.4 * size; }
    static qreal cornerRadius(int size) { return 0.28 * size; }

    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    QColor m_color;
    int m_size;
};

} // namespace orlentis
