#include "OrlentisDesign/SymbolIcon.h"

#include "NimbraCore/ProcessWide.h"

#include <QApplication>
#include <QCache>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QHash>
#include <QIconEngine>
#include <QLoggingCategory>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>

namespace orlentis {

namespace {

Q_LOGGING_CATEGORY(lcSymbols, "orlentis.design.symbols")

const QString kFolder = QStringLiteral(":/orlentis/design/symbols/");
const QString kFallback = QStringLiteral("questionmark.square.dashed");

QString pathOf(const QString& name)
{
    return kFolder + name + QStringLiteral(".svg");
}

// The SVGs draw with stroke-width 2 on a 24-unit grid; weights scale that stroke.
qreal strokeFor(QFont::Weight weight)
{
    if (weight >= QFont::Bold)
        return 2.5;
    if (weight >= QFont::DemiBold)
        return 2.25;
    if (weight >= QFont::Medium)
        return 2.0;
    return 1.75;
}

QByteArray svgText(const QString& name, QFont::Weight weight)
{
    static QHash<QString, QByteArray> sources;
    auto it = sources.find(name);
    if (it == sources.end()) {
        QFile file(pathOf(name));
        it = sources.insert(name, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    // Every stroke width scales with the weight, the scaled groups' widths included.
    const qreal factor = strokeFor(weight) / 2.0;
    QString text = QString::fromUtf8(*it);
    static const QRegularExpression width(QStringLiteral("stroke-width=\"([0-9.]+)\""));
    QString out;
    qsizetype last = 0;
    for (auto match = width.globalMatch(text); match.hasNext();) {
        const auto m = match.next();
        out += text.mid(last, m.capturedStart() - last);
        out += QStringLiteral("stroke-width=\"%1\"").arg(m.captured(1).toDouble() * factor, 0, 'f', 3);
        last = m.capturedEnd();
    }
    out += text.mid(last);
    return out.toUtf8();
}

QString resolved(const QString& name)
{
    if (SymbolIcon::exists(name))
        return name;
    static nimbra::ProcessWide<QSet<QString>> reported;
    if (!reported->contains(name)) {
        reported->insert(name);
        qCWarning(lcSymbols) << "no symbol named" << name;
    }
    return kFallback;
}

} // namespace

bool SymbolIcon::exists(const QString& name)
{
    return !name.isEmpty() && QFile::exists(pathOf(name));
}

QStringList SymbolIcon::names()
{
    QStringList list;
    for (const QString& file : QDir(kFolder).entryList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name))
        list << file.chopped(4);
    return list;
}

namespace {

// Draws the symbol at the size a view asks for, when it asks: an icon shown at one size is drawn
// once, where drawing every size up front cost ten SVG renderings for each icon a window built.
class SymbolIconEngine final : public QIconEngine {
public:
    SymbolIconEngine(QString name, QColor color, QFont::Weight weight)
        : m_name(std::move(name))
        , m_color(color)
        , m_weight(weight)
    {
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        const int side = std::min(size.width(), size.height());
        return QSize(side, side);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    // `size` is in device pixels; the pixmap carries `scale` as its ratio.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override
    {
        const int side = std::min(size.width(), size.height());
        if (side <= 0 || scale <= 0)
            return {};
        QPixmap drawn = SymbolIcon::pixmap(m_name, side / scale, m_color, scale, m_weight);
        if (mode == QIcon::Normal)
            return drawn;
        // Disabled, active and selected looks as the style makes them for any other icon.
        QStyleOption option;
        option.palette = QGuiApplication::palette();
        const QStyle* style = QApplication::style();
        return style ? style->generatedIconPixmap(mode, drawn, &option) : drawn;
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const int side = std::min(rect.width(), rect.height());
        const QPixmap drawn = scaledPixmap(QSize(side, side) * ratio, mode, state, ratio);
        if (drawn.isNull())
            return;
        const QSizeF logical = QSizeF(drawn.size()) / drawn.devicePixelRatio();
        const QPointF topLeft(rect.center().x() + 0.5 - logical.width() / 2, rect.center().y() + 0.5 - logical.height() / 2);
        painter->drawPixmap(QRectF(topLeft, logical), drawn, QRectF(drawn.rect()));
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        return {QSize(16, 16), QSize(20, 20), QSize(24, 24), QSize(32, 32), QSize(48, 48)};
    }

    QString key() const override { return QStringLiteral("orlentis.symbol"); }
    QIconEngine* clone() const override { return new SymbolIconEngine(*this); }

private:
    QString m_name;
    QColor m_color;
    QFont::Weight m_weight;
};

} // namespace

QPixmap SymbolIcon::pixmap(const QString& name, qreal size, const QColor& color, qreal devicePixelRatio,
                           QFont::Weight weight)
{
    const int pixels = std::max(1, int(std::ceil(size * devicePixelRatio)));
    // Kept at its ratio: setting another ratio on a shared pixmap would copy it on every hit.
    const QString key = QStringLiteral("%1|%2|%3|%4|%5")
                            .arg(name)
                            .arg(pixels)
                            .arg(color.rgba())
                            .arg(int(weight))
                            .arg(devicePixelRatio);
    static QCache<QString, QPixmap> cache(512);
    if (QPixmap* hit = cache.object(key))
        return *hit;

    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QSvgRenderer renderer(svgText(resolved(name), weight));
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        renderer.render(&p, QRectF(0, 0, pixels, pixels));
    }
    // The files draw in black, with white where a filled shape has a hole: black coverage becomes
    // the colour, white becomes transparent.
    const QRgb target = color.rgb();
    const qreal colorAlpha = color.alphaF();
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int a = qAlpha(line[x]);
            if (a == 0)
                continue;
            const qreal lightness = qreal(qRed(line[x])) / a; // premultiplied: red / alpha is the plain value
            const int coverage = int(std::lround(a * (1.0 - std::clamp<qreal>(lightness, 0, 1)) * colorAlpha));
            line[x] = qPremultiply(qRgba(qRed(target), qGreen(target), qBlue(target), coverage));
        }
    }
    image.setDevicePixelRatio(devicePixelRatio);
    QPixmap pixmap = QPixmap::fromImage(image);
    cache.insert(key, new QPixmap(pixmap));
    return pixmap;
}

void SymbolIcon::paint(QPainter& painter, const QRectF& box, const QString& name, const QColor& color,
                       QFont::Weight weight)
{
    const qreal size = std::min(box.width(), box.height());
    if (size <= 0)
        return;
    // The device's ratio, or the painter's scale when a widget is rendered into a larger image
    // (the painter's device is then still the widget).
    const QTransform t = painter.deviceTransform();
    const qreal scale = std::hypot(t.m11(), t.m12());
    const qreal ratio = std::max(painter.device() ? painter.device()->devicePixelRatioF() : 1.0, scale);
    const QPixmap pm = pixmap(name, size, color, ratio, weight);
    const QSizeF logical = QSizeF(pm.size()) / ratio;
    const QPointF topLeft(box.center().x() - logical.width() / 2, box.center().y() - logical.height() / 2);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(QRectF(topLeft, logical), pm, QRectF(pm.rect()));
    painter.restore();
}

QIcon SymbolIcon::icon(const QString& name, const QColor& color, QFont::Weight weight)
{
    return QIcon(new SymbolIconEngine(name, color, weight));
}

qreal SymbolIcon::sizeForFont(const QFont& font)
{
    // A little larger than the font size: glyphs overhang the em box, and the SVGs keep a margin.
    return QFontInfo(font).pixelSize() * 1.2;
}

} // namespace orlentis
