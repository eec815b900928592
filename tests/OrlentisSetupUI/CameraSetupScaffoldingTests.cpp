#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisSetupUI/CameraConnectionPicker.h"
#include "OrlentisSetupUI/CameraDiscoveryRow.h"
#include "OrlentisSetupUI/CameraSetupPage.h"
#include "OrlentisSetupUI/CameraSetupSection.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace orlentis;

TEST(CameraConnectionPicker, OffersEveryKindAndKeepsTheSelectionOnASecondPress)
{
    CameraConnectionPicker picker(CameraConnectionKind::rtsp);
    picker.resize(700, 100);
    picker.show();
    QSignalSpy chosen(&picker, &CameraConnectionPicker::selectionChanged);

    struct Row {
        CameraConnectionKind kind;
        const char* title;
        const char* accessible;
    };
    const Row rows[] = {{CameraConnectionKind::onvif, "ONVIF", "ONVIF"},
                        {CameraConnectionKind::rtsp, "RTSP URL", "RTSP URL"},
                        {CameraConnectionKind::uniFiProtect, "UniFi", "UniFi Protect"},
                        {CameraConnectionKind::rhombus, "Rhombus", "Rhombus"},
                        {CameraConnectionKind::attached, "Attached", "Attached / USB"}};
    for (const Row& row : rows) {
        auto* card = picker.card(row.kind);
        ASSERT_NE(card, nullptr);
        EXPECT_TRUE(card->isEnabled());
        EXPECT_EQ(card->text(), QString::fromUtf8(row.title));
        EXPECT_EQ(card->accessibleName(), QString::fromUtf8(row.accessible));
        EXPECT_EQ(card->isChecked(), row.kind == CameraConnectionKind::rtsp);
    }

    QTest::mouseClick(picker.card(CameraConnectionKind::rtsp), Qt::LeftButton);
    EXPECT_EQ(picker.selection(), CameraConnectionKind::rtsp);
    EXPECT_TRUE(picker.card(CameraConnectionKind::rtsp)->isChecked());
    QTest::mouseClick(picker.card(CameraConnectionKind::rhombus), Qt::LeftButton);
    EXPECT_EQ(picker.selection(), CameraConnectionKind::rhombus);
    EXPECT_FALSE(picker.card(CameraConnectionKind::rtsp)->isChecked());
    ASSERT_EQ(chosen.size(), 2);
    EXPECT_EQ(chosen.at(1).at(0).value<CameraConnectionKind>(), CameraConnectionKind::rhombus);
}

TEST(CameraConnectionPicker, StacksTheCardsAtAccessibilityTextSizes)
{
    CameraConnectionPicker picker;
    EXPECT_FALSE(picker.isVertical());
    auto* first = picker.card(CameraConnectionKind::onvif);
    QFont large = picker.font();
    large.setPixelSize(40);
    picker.setFont(large);
    EXPECT_TRUE(picker.isVertical());
    // The same cards moved.
    EXPECT_EQ(picker.card(CameraConnectionKind::onvif), first);
    picker.setFont(QApplication::font());
    EXPECT_FALSE(picker.isVertical());
}

TEST(CameraDiscoveryRow, MarksAddedCamerasAndKeepsTheDetailToTwoLines)
{
    CameraDiscoveryRow added(QStringLiteral("Lobby"), QStringLiteral("10.0.0.2"), QStringLiteral("video"), true);
    EXPECT_EQ(added.trailingSymbol(), QStringLiteral("checkmark.circle.fill"));
    EXPECT_EQ(added.accessibilityValue(), QStringLiteral("Already added"));
    CameraDiscoveryRow fresh(QStringLiteral("<b>Gate</b>"), QString(60, u'x') + u' ' + QString(60, u'y') + u' '
                                 + QString(60, u'z') + u' ' + QString(60, u'w'),
                             QStringLiteral("video"), false);
    EXPECT_EQ(fresh.trailingSymbol(), QStringLiteral("chevron.right"));
    EXPECT_TRUE(fresh.accessibilityValue().isEmpty());
    EXPECT_EQ(fresh.title(), QStringLiteral("<b>Gate</b>"));
    fresh.resize(360, fresh.heightForWidth(360));
    const QStringList lines = fresh.detailLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.last().endsWith(QChar(0x2026)));
    EXPECT_GE(fresh.heightForWidth(360), CameraDiscoveryRow::kMinimumHeight);
}

TEST(CameraSetupSection, ShowsOnlyItsContentWithoutHeaderAndFooter)
{
    CameraSetupSection bare;
    auto* content = new QLabel(QStringLiteral("content"));
    bare.addWidget(content);
    EXPECT_EQ(bare.header(), nullptr);
    EXPECT_EQ(bare.footer(), nullptr);
    bare.resize(400, bare.heightForWidth(400) > 0 ? bare.heightForWidth(400) : bare.sizeHint().height());
    bare.show();
    EXPECT_EQ(content->geometry().top(), CameraSetupSection::kInset);

    CameraSetupSection full(QStringLiteral("Services"), QStringLiteral("Footer text"));
    ASSERT_NE(full.header(), nullptr);
    ASSERT_NE(full.footer(), nullptr);
    EXPECT_EQ(full.footer()->text(), QStringLiteral("Footer text"));
    EXPECT_EQ(full.footer()->textFormat(), Qt::PlainText);
}

TEST(CameraSetupPage, KeepsItsColumnAt720AndCentresIt)
{
    CameraSetupPage page(QStringLiteral("Find a stream."), QStringLiteral("Message"), QStringLiteral("network"));
    page.addWidget(new QLabel(QStringLiteral("content")));
    page.resize(1000, 600);
    page.show();
    QApplication::processEvents();
    EXPECT_EQ(page.column()->width(), 720);
    EXPECT_EQ(page.column()->x(), (1000 - 720) / 2);
    EXPECT_EQ(page.intro()->titleLabel()->text(), QStringLiteral("Find a stream."));
    page.resize(500, 600);
    QApplication::processEvents();
    EXPECT_LE(page.column()->width(), 500);
    EXPECT_EQ(page.column()->x(), 0);
}

// The page is no stop of the Tab key of its own, where a screen reader would meet a page-sized
// frame: the focus goes to its controls, and the page keeps its name for the reader.
TEST(CameraSetupPage, TheScrollingPageIsNoFocusStopOfItsOwn)
{
    QAccessible::setActive(true);
    CameraSetupPage page(QStringLiteral("Find a stream."), QStringLiteral("Message"), QStringLiteral("network"));
    page.show();
    EXPECT_FALSE(page.focusPolicy() & Qt::TabFocus);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&page);
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Find a stream."));
}

// A page whose column takes the window's width whatever its minimum gives the picker less than
// the row needs: the cards stack rather than cut their titles, and go back side by side with room.
TEST(CameraConnectionPicker, StacksTheCardsWhereTheRowWouldCutTheirTitles)
{
    QWidget page;
    auto* picker = new CameraConnectionPicker(CameraConnectionKind::onvif, &page);
    page.resize(1200, 900);
    page.show();
    int row = CameraConnectionPicker::kSpacing * 4;
    for (const CameraConnectionKind kind : kAllCameraConnectionKinds)
        row += picker->card(kind)->sizeHint().width();
    for (const int width : {260, 358, row - 1, row, row + 200}) {
        SCOPED_TRACE(width);
        picker->setGeometry(0, 0, width, 600);
        QApplication::processEvents();
        EXPECT_EQ(picker->isVertical(), width < row);
        for (const CameraConnectionKind kind : kAllCameraConnectionKinds) {
            const auto* card = picker->card(kind);
            EXPECT_GE(card->width(), card->sizeHint().width()) << card->text().toStdString() << " is cut";
        }
    }
}
