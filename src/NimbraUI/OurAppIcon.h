#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include <optional>

namespace nimbra {

// One application icon, 60 by 60, in a continuous rounded square with a hairline and a soft
// shadow; without an image, the name's first letter on a quiet fill (no letter when redacted).
class OurAppIcon : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSide = 60;
    static constexpr qreal kCornerRadius = 13.422;

    OurAppIcon(std::optional<QImage> image, QString name, QWidget* parent = nullptr);

    void setImage(std::optional<QImage> image);
    void setRedacted(bool redacted);
    QSize sizeHint() const override;

    // Draws the icon into `box` (60 by 60) with its shadow outside it.
    static void paint(QPainter& painter, const QRectF& box, const std::optional<QImage>& image, const QString& letter);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QImage> m_image;
    QString m_name;
    bool m_redacted = false;
};

} // namespace nimbra
