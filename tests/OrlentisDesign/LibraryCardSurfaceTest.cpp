#include "DesignTestSupport.h"

#include "OrlentisDesign/LibraryCardSurface.h"
#include "OrlentisDesign/LibraryPalette.h"

#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace orlentis {
namespace {

using test::render;
using test::SchemeScope;

// Mixes `over` onto an opaque `under`, as the painter does.
QColor blend(QColor under, QColor over)
{
    const float a = over.alphaF();
    return QColor::fromRgbF(under.redF() * (1 - a) + over.redF() * a, under.greenF() * (1 - a) + over.greenF() * a,
                            under.blueF() * (1 - a) + over.blueF() * a);
}

bool near(QColor a, QColor b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

TEST(LibraryCardSurfaceTest, BorderLiesInsideTheEdgeAtTheContrastOpacity)
{
    struct Case {
        ColorScheme scheme;
        ColorSchemeContrast contrast;
        float alpha;
    };
    for (auto c : {Case{ColorScheme::light, ColorSchemeContrast::standard, 0.10f},
                   Case{ColorScheme::light, ColorSchemeContrast::increased, 0.45f},
                   Case{ColorScheme::dark, ColorSchemeContrast::standard, 0.10f},
                   Case{ColorScheme::dark, ColorSchemeContrast::increased, 0.45f}}) {
        SchemeScope scope(c.scheme);
        Appearance::shared().setContrast(c.contrast);
        LibraryCardSurface card;
        card.resize(200, 120);
        const QImage image = render(card);

        const QColor fill = LibraryPalette::surface(c.scheme);
        QColor line = Appearance::shared().foreground(Foreground::primary);
        line.setAlphaF(c.alpha);
        const QColor expectedBorder = blend(fill, line);
        // The middle of the top edge: row 0 is the border line, row 1 already the fill.
        EXPECT_TRUE(near(image.pixelColor(100, 0), expectedBorder))
            << image.pixelColor(100, 0).name().toStdString() << " vs " << expectedBorder.name().toStdString();
        EXPECT_TRUE(near(image.pixelColor(100, 1), fill));
        EXPECT_TRUE(near(image.pixelColor(0, 60), expectedBorder));
        EXPECT_TRUE(near(image.pixelColor(199, 60), expectedBorder));
        EXPECT_TRUE(near(image.pixelColor(100, 60), fill));
        // The corner itself lies outside the rounded outline.
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
        EXPECT_EQ(image.pixelColor(2, 2).alpha(), 0);
    }
}

TEST(LibraryCardSurfaceTest, ChildrenInTheCornerAreCutAndTheBorderLetsClicksThrough)
{
    SchemeScope scope(ColorScheme::light);
    LibraryCardSurface card;
    card.resize(200, 120);
    QPushButton button(&card);
    button.setGeometry(0, 0, 200, 120);
    card.show();
    QSignalSpy clicked(&button, &QPushButton::clicked);

    EXPECT_FALSE(button.mask().isEmpty());
    EXPECT_FALSE(button.mask().contains(QPoint(1, 1)));
    EXPECT_TRUE(button.mask().contains(QPoint(100, 60)));

    // A click on the border line reaches the button below it.
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(100, 0));
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(card.childAt(100, 0), &button);
}

} // namespace
} // namespace orlentis
