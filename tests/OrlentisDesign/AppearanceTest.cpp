#include "DesignTestSupport.h"

#include "NimbraCore/ProcessWide.h"
#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisDesign/ElidedLabel.h"
#include "OrlentisDesign/LibraryPalette.h"

#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace orlentis {
namespace {

using test::SchemeScope;

TEST(AppearanceTest, SchemeFollowsThePaletteLightness)
{
    const QPalette saved = QApplication::palette();
    auto& look = Appearance::shared();
    QSignalSpy spy(&look, &Appearance::changed);

    QApplication::setPalette(Appearance::standardPalette(ColorScheme::dark));
    EXPECT_EQ(look.colorScheme(), ColorScheme::dark);
    EXPECT_GE(spy.count(), 1);

    QApplication::setPalette(Appearance::standardPalette(ColorScheme::light));
    EXPECT_EQ(look.colorScheme(), ColorScheme::light);

    look.setColorSchemeOverride(ColorScheme::dark);
    EXPECT_TRUE(look.isDark());
    look.setColorSchemeOverride(std::nullopt);
    QApplication::setPalette(saved);
}

// Forgotten with the process-wide state, the shared object goes: only the one made next follows
// the application, so cases do not pile up watchers of every palette change.
TEST(AppearanceTest, OnlyTheLatestSharedObjectFollowsTheApplication)
{
    const QPalette saved = QApplication::palette();
    QPointer<Appearance> forgotten = &Appearance::shared();
    const auto watching = [] { return qApp->findChildren<Appearance*>(Qt::FindDirectChildrenOnly).size(); };
    ASSERT_EQ(watching(), 1);
    nimbra::ProcessWideInstances::forgetAll();
    EXPECT_TRUE(forgotten.isNull()) << "the forgotten case's Appearance still watches the application";
    auto& latest = Appearance::shared();
    EXPECT_EQ(watching(), 1);
    QSignalSpy latestChanges(&latest, &Appearance::changed);
    QApplication::setPalette(Appearance::standardPalette(ColorScheme::dark));
    QApplication::setPalette(Appearance::standardPalette(ColorScheme::light));
    QApplication::setPalette(saved);
    EXPECT_GE(latestChanges.count(), 1);
}

TEST(AppearanceTest, PaletteColoursBySchemeInSrgb)
{
    auto expectRgb = [](const QColor& c, double r, double g, double b) {
        const QColor rgb = c.toRgb();
        EXPECT_NEAR(rgb.redF(), r, 1e-3);
        EXPECT_NEAR(rgb.greenF(), g, 1e-3);
        EXPECT_NEAR(rgb.blueF(), b, 1e-3);
        EXPECT_EQ(rgb.alpha(), 255);
    };
    expectRgb(LibraryPalette::background(ColorScheme::dark), 0.055, 0.065, 0.085);
    expectRgb(LibraryPalette::background(ColorScheme::light), 0.955, 0.963, 0.98);
    expectRgb(LibraryPalette::surface(ColorScheme::dark), 0.095, 0.11, 0.14);
    expectRgb(LibraryPalette::surface(ColorScheme::light), 1, 1, 1);
    EXPECT_EQ(LibraryPalette::accent(), LibraryPalette::accent());
}

TEST(AppearanceTest, ForegroundReadsOnEitherScheme)
{
    for (auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        SchemeScope scope(scheme);
        auto& look = Appearance::shared();
        const QColor primary = look.foreground(Foreground::primary);
        const int backgroundLightness = LibraryPalette::background(scheme).lightness();
        EXPECT_GT(std::abs(primary.lightness() - backgroundLightness), 150);
        EXPECT_LT(look.foreground(Foreground::secondary).alphaF(), 0.7);
        EXPECT_LT(look.foreground(Foreground::tertiary).alphaF(), look.foreground(Foreground::secondary).alphaF());
    }
    // A light palette while the scheme is dark still gives light text.
    const QColor forced = Appearance::foreground(Foreground::primary, ColorScheme::dark,
                                                 Appearance::standardPalette(ColorScheme::light));
    EXPECT_GE(forced.lightness(), 200);
}

TEST(AppearanceTest, TextStylesScaleWithTheBodyFont)
{
    QFont body(QStringLiteral("DejaVu Sans"));
    body.setPointSizeF(13);
    EXPECT_DOUBLE_EQ(Appearance::font(TextStyle::largeTitle, body).pointSizeF(), 26);
    EXPECT_DOUBLE_EQ(Appearance::font(TextStyle::subheadline, body).pointSizeF(), 11);
    EXPECT_DOUBLE_EQ(Appearance::font(TextStyle::caption, body).pointSizeF(), 10);
    EXPECT_EQ(Appearance::font(TextStyle::headline, body).weight(), QFont::DemiBold);
    EXPECT_EQ(Appearance::font(TextStyle::body, body, QFont::Medium).weight(), QFont::Medium);

    body.setPointSizeF(26);
    EXPECT_DOUBLE_EQ(Appearance::font(TextStyle::subheadline, body).pointSizeF(), 22);
    EXPECT_TRUE(Appearance::isAccessibilityTextSize(body));
    body.setPointSizeF(10);
    EXPECT_FALSE(Appearance::isAccessibilityTextSize(body));

    QFont pixels = body;
    pixels.setPixelSize(26);
    EXPECT_EQ(Appearance::font(TextStyle::caption, pixels).pixelSize(), 20);
}

TEST(AppearanceTest, SettingsNotifyOnlyOnChange)
{
    auto& look = Appearance::shared();
    QSignalSpy spy(&look, &Appearance::changed);
    look.setContrast(ColorSchemeContrast::increased);
    look.setContrast(ColorSchemeContrast::increased);
    look.setReduceMotion(true);
    look.setReduceMotion(true);
    EXPECT_EQ(spy.count(), 2);
    look.setContrast(ColorSchemeContrast::standard);
    look.setReduceMotion(false);
}

// Protocol text keeps the fixed-pitch face through the label's own restyling (a font set from
// outside would be replaced by the text style on the next change), at the style's size.
TEST(AppearanceTest, AMonospacedLabelStaysFixedPitchThroughRestyles)
{
    QWidget host;
    auto* label = new DesignLabel(QStringLiteral("event.payload.plate.text"), TextStyle::caption, &host);
    label->setMonospaced(true);
    // The family the kit names for fixed-pitch text (the offscreen platform has no fonts to
    // resolve it against, so the names are compared).
    const auto fixedPitch = [&] {
        return label->font().families() == Appearance::monospaced(QFont()).families()
               && label->font().styleHint() == QFont::Monospace;
    };
    EXPECT_TRUE(fixedPitch());
    EXPECT_EQ(label->font().pointSizeF(), Appearance::font(TextStyle::caption, host.font()).pointSizeF());

    label->setTextStyle(TextStyle::footnote, QFont::DemiBold);
    Q_EMIT Appearance::shared().changed();
    QCoreApplication::processEvents();
    EXPECT_TRUE(fixedPitch());
    EXPECT_EQ(label->font().pointSizeF(), Appearance::font(TextStyle::footnote, host.font()).pointSizeF());
    EXPECT_EQ(label->font().weight(), QFont::DemiBold);

    label->setMonospaced(false);
    EXPECT_FALSE(fixedPitch());
}

// A name that does not fit is shortened and its tooltip is the whole name, shown as typed even
// when it looks like markup; once it fits again the tooltip goes.
TEST(AppearanceTest, AnElidedNameShowsWholeInItsTooltip)
{
    const QString name = QStringLiteral("Garage <b>side</b> & driveway camera with a very long name");
    QWidget host;
    auto* label = new ElidedLabel(name, TextStyle::headline, &host);
    host.show();
    label->resize(120, label->sizeHint().height());
    EXPECT_TRUE(label->isElided());
    EXPECT_NE(label->shownText(), name);
    EXPECT_EQ(label->toolTip(), plainToolTip(name));
    EXPECT_TRUE(Qt::mightBeRichText(label->toolTip()));
    EXPECT_TRUE(label->toolTip().contains(name.toHtmlEscaped()));

    label->resize(label->sizeHint());
    EXPECT_FALSE(label->isElided());
    EXPECT_TRUE(label->toolTip().isEmpty());

    label->setText(name + name);
    EXPECT_EQ(label->toolTip(), plainToolTip(name + name)) << "a longer name at the same width";
}

// A tooltip as a label lays it out: a name of the longest kind wraps in a bounded column, where on
// one line it ran off the screen; a short one stays on one line; both show their text as typed.
TEST(AppearanceTest, ALongTooltipWrapsInABoundedColumn)
{
    const QString longName = QStringLiteral("Front <i>garage</i> door camera ").repeated(7).trimmed();
    const QString shortName = QStringLiteral("Porch   <b>camera</b>");
    QLabel tip;
    tip.setWordWrap(true);
    tip.setText(plainToolTip(longName));
    EXPECT_LE(tip.sizeHint().width(), 480);
    EXPECT_GE(tip.sizeHint().width(), 300) << "a column, not a few words a line";
    EXPECT_GT(tip.sizeHint().height(), 2 * tip.fontMetrics().height());
    QTextDocument document;
    document.setHtml(tip.text());
    EXPECT_EQ(document.toPlainText().trimmed(), longName);

    tip.setText(plainToolTip(shortName));
    EXPECT_LT(tip.sizeHint().height(), 2 * tip.fontMetrics().height());
    document.setHtml(tip.text());
    EXPECT_EQ(document.toPlainText(), shortName);
}

} // namespace
} // namespace orlentis
