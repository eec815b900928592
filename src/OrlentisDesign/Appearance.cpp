#include "OrlentisDesign/Appearance.h"

#include "NimbraCore/ProcessWide.h"
#include "OrlentisDesign/LibraryPalette.h"

#include <QEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPointer>
#include <QStyleHints>

#include <array>
#include <memory>
#include <cmath>

namespace orlentis {

namespace {

// Sizes relative to the body style, after the platform's own type ramp (body 13: large title 26,
// title 22, title 2 17, title 3 15, callout 12, subheadline 11, footnote and captions 10).
struct StyleSpec {
    qreal ratio;
    QFont::Weight weight;
};

StyleSpec specOf(TextStyle style)
{
    switch (style) {
    case TextStyle::largeTitle: return {26.0 / 13.0, QFont::Normal};
    case TextStyle::title: return {22.0 / 13.0, QFont::Normal};
    case TextStyle::title2: return {17.0 / 13.0, QFont::Normal};
    case TextStyle::title3: return {15.0 / 13.0, QFont::Normal};
    case TextStyle::headline: return {1.0, QFont::DemiBold};
    case TextStyle::body: return {1.0, QFont::Normal};
    case TextStyle::callout: return {12.0 / 13.0, QFont::Normal};
    case TextStyle::subheadline: return {11.0 / 13.0, QFont::Normal};
    case TextStyle::footnote: return {10.0 / 13.0, QFont::Normal};
    case TextStyle::caption: return {10.0 / 13.0, QFont::Normal};
    case TextStyle::caption2: return {10.0 / 13.0, QFont::Normal};
    }
    return {1.0, QFont::Normal};
}

// Body text at or above this height (in device-independent pixels) counts as an accessibility
// size: about 1.65 times the usual desktop body of 13 px.
constexpr int kAccessibilityBodyPixelSize = 22;

QColor byScheme(ColorScheme scheme, QColor light, QColor dark)
{
    return scheme == ColorScheme::dark ? dark : light;
}

// The object shared() hands out. Forgotten (between test cases), it goes: each case has one
// Appearance watching the application, not one more for every case before it.
struct SharedAppearance {
    QPointer<Appearance> appearance;

    ~SharedAppearance() { delete appearance.data(); }
};

std::shared_ptr<SharedAppearance> sharedAppearance()
{
    static nimbra::ProcessWide<SharedAppearance> appearance([] { return std::make_shared<SharedAppearance>(); },
                                                            nimbra::ProcessWide<SharedAppearance>::Forgotten::releaseOld);
    return appearance.get();
}

} // namespace

Appearance& Appearance::shared()
{
    Q_ASSERT(qGuiApp);
    const auto shared = sharedAppearance();
    if (!shared->appearance)
        shared->appearance = new Appearance(qGuiApp);
    return *shared->appearance;
}

Appearance::Appearance(QObject* parent)
    : QObject(parent)
{
    qGuiApp->installEventFilter(this);
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    connect(QGuiApplication::styleHints(), &QStyleHints::colorSchemeChanged, this, [this] { Q_EMIT changed(); });
#endif
}

ColorScheme Appearance::colorScheme() const
{
    if (m_override)
        return *m_override;
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    switch (QGuiApplication::styleHints()->colorScheme()) {
    case Qt::ColorScheme::Dark: return ColorScheme::dark;
    case Qt::ColorScheme::Light: return ColorScheme::light;
    default: break;
    }
#endif
    return schemeOfPalette(QGuiApplication::palette());
}

ColorScheme Appearance::schemeOfPalette(const QPalette& palette)
{
    return palette.color(QPalette::Window).lightness() < 128 ? ColorScheme::dark : ColorScheme::light;
}

void Appearance::setColorSchemeOverride(std::optional<ColorScheme> scheme)
{
    if (m_override == scheme)
        return;
    m_override = scheme;
    Q_EMIT changed();
}

void Appearance::setContrast(ColorSchemeContrast contrast)
{
    if (m_contrast == contrast)
        return;
    m_contrast = contrast;
    Q_EMIT changed();
}

void Appearance::setReduceMotion(bool reduce)
{
    if (m_reduceMotion == reduce)
        return;
    m_reduceMotion = reduce;
    Q_EMIT changed();
}

bool Appearance::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == qGuiApp
        && (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::ApplicationFontChange))
        Q_EMIT changed();
    return QObject::eventFilter(watched, event);
}

QColor Appearance::foreground(Foreground level) const
{
    return foreground(level, colorScheme(), QGuiApplication::palette());
}

QColor Appearance::foreground(Foreground level, ColorScheme scheme, const QPalette& palette)
{
    QColor primary = palette.color(QPalette::WindowText);
    const bool dark = scheme == ColorScheme::dark;
    // A palette that does not match the scheme (a light palette while the platform says dark)
    // would give unreadable text on our backgrounds.
    if (dark != (primary.lightness() >= 128))
        primary = dark ? QColor(236, 236, 240) : QColor(29, 29, 31);
    primary.setAlpha(255);
    qreal alpha = 1.0;
    switch (level) {
    case Foreground::primary: alpha = 1.0; break;
    case Foreground::secondary: alpha = dark ? 0.60 : 0.55; break;
    case Foreground::tertiary: alpha = dark ? 0.30 : 0.30; break;
    case Foreground::quaternary: alpha = 0.10; break;
    }
    primary.setAlphaF(float(alpha));
    return primary;
}

QColor Appearance::systemRed() const { return byScheme(colorScheme(), QColor(255, 59, 48), QColor(255, 69, 58)); }
QColor Appearance::systemOrange() const { return byScheme(colorScheme(), QColor(255, 149, 0), QColor(255, 159, 10)); }
QColor Appearance::systemYellow() const { return byScheme(colorScheme(), QColor(255, 204, 0), QColor(255, 214, 10)); }
QColor Appearance::systemGreen() const { return byScheme(colorScheme(), QColor(40, 205, 65), QColor(50, 215, 75)); }
QColor Appearance::systemBlue() const { return byScheme(colorScheme(), QColor(0, 122, 255), QColor(10, 132, 255)); }
QColor Appearance::systemGray() const { return byScheme(colorScheme(), QColor(142, 142, 147), QColor(152, 152, 157)); }

QColor Appearance::separator() const
{
    return foreground(Foreground::quaternary);
}

QPalette Appearance::standardPalette(ColorScheme scheme)
{
    const bool dark = scheme == ColorScheme::dark;
    const QColor window = LibraryPalette::background(scheme);
    const QColor base = LibraryPalette::surface(scheme);
    const QColor text = dark ? QColor(236, 236, 240) : QColor(29, 29, 31);
    const QColor button = dark ? QColor(44, 49, 60) : QColor(246, 246, 249);
    const QColor disabledText = dark ? QColor(110, 114, 122) : QColor(160, 162, 168);

    QPalette p(button, window);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, dark ? QColor(30, 35, 45) : QColor(244, 245, 248));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Light, dark ? button.lighter(130) : Qt::white);
    p.setColor(QPalette::Midlight, dark ? button.lighter(115) : QColor(232, 232, 236));
    p.setColor(QPalette::Mid, dark ? QColor(70, 76, 88) : QColor(196, 198, 204));
    p.setColor(QPalette::Dark, dark ? QColor(20, 23, 30) : QColor(160, 162, 168));
    p.setColor(QPalette::Shadow, dark ? QColor(0, 0, 0) : QColor(120, 120, 120));
    p.setColor(QPalette::Highlight, LibraryPalette::accent());
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, LibraryPalette::accent());
    p.setColor(QPalette::LinkVisited, LibraryPalette::accent());
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    QColor placeholder = text;
    placeholder.setAlphaF(0.45f);
    p.setColor(QPalette::PlaceholderText, placeholder);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Highlight, dark ? QColor(70, 76, 88) : QColor(196, 198, 204));
    return p;
}

QFont Appearance::font(TextStyle style, const QFont& body, std::optional<QFont::Weight> weight)
{
    const StyleSpec spec = specOf(style);
    QFont f = body;
    if (body.pointSizeF() > 0)
        f.setPointSizeF(body.pointSizeF() * spec.ratio);
    else if (body.pixelSize() > 0)
        f.setPixelSize(std::max(1, int(std::lround(body.pixelSize() * spec.ratio))));
    f.setWeight(weight.value_or(spec.weight));
    return f;
}

QFont Appearance::font(TextStyle style, std::optional<QFont::Weight> weight) const
{
    return font(style, QGuiApplication::font(), weight);
}

QFont Appearance::monospaced(const QFont& font)
{
    // The platform's fixed font where it names one; "monospace" (fontconfig's alias) where the
    // platform has no theme and answers with the general font.
    static const QStringList families = [] {
        const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        return QFontInfo(fixed).fixedPitch() ? fixed.families() : QStringList{QStringLiteral("monospace")};
    }();
    QFont mono = font;
    mono.setFamilies(families);
    mono.setStyleHint(QFont::Monospace);
    mono.setFixedPitch(true);
    return mono;
}

int Appearance::textWidth(const QFont& font, const QString& text)
{
    if (text.isEmpty())
        return 0;
    return int(std::ceil(QFontMetricsF(font).horizontalAdvance(text))) + 2;
}

QString Appearance::elided(const QFont& font, const QString& text, Qt::TextElideMode mode, int width)
{
    if (textWidth(font, text) <= width + 2)
        return text;
    return QFontMetrics(font).elidedText(text, mode, width);
}

bool Appearance::isAccessibilityTextSize(const QFont& body)
{
    return QFontInfo(body).pixelSize() >= kAccessibilityBodyPixelSize;
}

} // namespace orlentis
