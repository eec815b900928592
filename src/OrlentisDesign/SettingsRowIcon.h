#pragma once

#include <QColor>
#include <QWidget>

namespace orlentis {

// The icon tile at the leading edge of a settings row: the symbol (12.88, medium) in `tint`,
// centred on a 28 × 28 tile of `tint` at 12 % with a corner radius of 7.84. Decoration only.
class SettingsRowIcon : public QWidget {
    Q_OBJECT
public:
    SettingsRowIcon(const QString& symbol, const QColor& tint, QWidget* parent = nullptr);

    QString symbol() const { return m_symbol; }
    QColor tint() const { return m_tint; }
    void setTint(const QColor& tint);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    QColor m_tint;
};

} // namespace orlentis
