#pragma once

#include <QColor>
#include <QWidget>

namespace orlentis {

// A small capsule for a state or a count: an optional symbol and a short text in the caption
// style (medium weight), both in `tint`, on `tint` at 9 %, inset 10 by 6.
class WorkspacePill : public QWidget {
    Q_OBJECT
public:
    WorkspacePill(const QString& title, const QString& symbol, const QColor& tint, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const { return m_title; }
    void setSymbol(const QString& symbol);
    void setTint(const QColor& tint);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QFont captionFont() const;
    qreal glyphSize() const;

    QString m_title;
    QString m_symbol;
    QColor m_tint;
};

} // namespace orlentis
