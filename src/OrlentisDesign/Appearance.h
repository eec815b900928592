#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPalette>

#include <optional>

namespace orlentis {

enum class ColorScheme { light, dark };
enum class ColorSchemeContrast { standard, increased };

// The text styles every view picks its fonts from. Sizes follow the application font (the body
// style), so a larger system font scales every style with it.
enum class TextStyle { largeTitle, title, title2, title3, headline, body, callout, subheadline, footnote, caption, caption2 };

// Levels of the foreground: primary for titles, secondary for details, tertiary for glyphs that
// only decorate, quaternary for hairlines.
enum class Foreground { primary, secondary, tertiary, quaternary };

// The application's look at this moment: light or dark, standard or increased contrast, reduced
// motion, and the text styles. One shared object follows the Qt palette and its colour scheme
// (QStyleHints::colorScheme where the platform reports one, else the lightness of the palette's
// window colour) and emits changed() whenever any of it changes, so views repaint at once.
//
// Views use it like this:
//   auto& look = Appearance::shared();
//   painter.fillRect(r, LibraryPalette::surface(look.colorScheme()));
//   painter.setPen(look.foreground(Foreground::secondary));
//   label->setFont(Appearance::font(TextStyle::subheadline, widget->font()));
//   connect(&look, &Appearance::changed, widget, [widget] { widget->update(); });
class Appearance : public QObject {
    Q_OBJECT
public:
    // The object for the running QGuiApplication; created on first use, on the GUI thread.
    static Appearance& shared();

    ColorScheme colorScheme() const;
    bool isDark() const { return colorScheme() == ColorScheme::dark; }

    // Forces a scheme regardless of the platform (the gallery renders both); nullopt follows the platform.
    void setColorSchemeOverride(std::optional<ColorScheme> scheme);
    std::optional<ColorScheme> colorSchemeOverride() const { return m_override; }

    // Linux desktops report neither contrast nor reduced motion to Qt: both are settings of ours.
    ColorSchemeContrast contrast() const { return m_contrast; }
    void setContrast(ColorSchemeContrast contrast);
    bool reduceMotion() const { return m_reduceMotion; }
    void setReduceMotion(bool reduce);

    // Foreground colours for the current scheme: the palette's text colour when it suits the
    // scheme (black or white otherwise), lighter levels by opacity.
    QColor foreground(Foreground level = Foreground::primary) const;
    static QColor foreground(Foreground level, ColorScheme scheme, const QPalette& palette);

    // The platform's named colours, by scheme.
    QColor systemRed() const;
    QColor systemOrange() const;
    QColor systemYellow() const;
    QColor systemGreen() const;
    QColor systemBlue() const;
    QColor systemGray() const;
    QColor separator() const;

    // A palette for Qt's own controls (Fusion) that matches the design colours of a scheme; the
    // application sets it when the platform gives no palette of the right lightness.
    static QPalette standardPalette(ColorScheme scheme);

    // The font of a text style, derived from `body` (normally the widget's own font, which
    // follows the application font). `weight` replaces the style's own weight.
    static QFont font(TextStyle style, const QFont& body, std::optional<QFont::Weight> weight = std::nullopt);
    QFont font(TextStyle style, std::optional<QFont::Weight> weight = std::nullopt) const;
    // `font` in the system's fixed-pitch family, size and weight kept: protocol text (field paths,
    // header names, URL and request previews) reads character by character as it is sent. Only
    // the family is added to what `font` sets, so `w->setFont(monospaced(w->font()))` still
    // follows the size of the widget's parent.
    static QFont monospaced(const QFont& font);

    // The width a line of text needs, with room for the few pixels that hinting at another
    // device-pixel ratio can add, so text measured at one ratio never elides at another.
    static int textWidth(const QFont& font, const QString& text);
    // The text shortened with an ellipsis only when it really does not fit `width`.
    static QString elided(const QFont& font, const QString& text, Qt::TextElideMode mode, int width);

    // Whether `body` is one of the large sizes at which rows stack their texts.
    static bool isAccessibilityTextSize(const QFont& body);

    // The scheme a palette stands for, judged by its window colour's lightness.
    static ColorScheme schemeOfPalette(const QPalette& palette);

Q_SIGNALS:
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit Appearance(QObject* parent);

    std::optional<ColorScheme> m_override;
    ColorSchemeContrast m_contrast = ColorSchemeContrast::standard;
    bool m_reduceMotion = false;
};

} // namespace orlentis
