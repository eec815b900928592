#include "DesignTestSupport.h"

#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisDesign/ElidedLabel.h"
#include "OrlentisDesign/LibraryPalette.h"
#include "OrlentisDesign/SettingsButtonRow.h"
#include "OrlentisDesign/SettingsMetrics.h"
#include "OrlentisDesign/SettingsRowButton.h"
#include "OrlentisDesign/SettingsRowIcon.h"
#include "OrlentisDesign/SettingsRows.h"
#include "OrlentisDesign/SettingsToggleRow.h"
#include "OrlentisDesign/SettingsValueRow.h"
#include "OrlentisDesign/SymbolView.h"
#include "OrlentisDesign/ToggleSwitch.h"
#include "OrlentisDesign/WorkspacePanel.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace orlentis {
namespace {

void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

SettingsButtonRow* buttonRow(const QString& title, std::optional<QString> value = std::nullopt,
                             SettingsRowAccessory accessory = SettingsRowAccessory::none,
                             std::function<void()> action = {}, SettingsRowRole role = SettingsRowRole::none,
                             std::optional<QString> symbol = QStringLiteral("gearshape"))
{
    return new SettingsButtonRow(title, std::nullopt, symbol, LibraryPalette::accent(), role, value, accessory,
                                 std::move(action));
}

// A fixed-size custom row content, to check the standard row metrics.
QWidget* block(int height)
{
    auto* w = new QWidget;
    w->setFixedSize(100, height);
    return w;
}

TEST(SettingsRowsTest, StandardRowIsFortyHighOrContentPlusEighteen)
{
    for (auto [content, expected] : {std::pair{10, 40}, std::pair{22, 40}, std::pair{23, 41}, std::pair{60, 78}}) {
        // As a layout lays the padded row out.
        QWidget holder;
        auto* layout = new QVBoxLayout(&holder);
        layout->setContentsMargins(0, 0, 0, 0);
        QWidget* row = settingsRowPadding(block(content));
        layout->addWidget(row);
        layout->addStretch(1);
        holder.resize(400, 300);
        holder.show();
        settle();
        EXPECT_EQ(row->height(), expected) << content;
        EXPECT_EQ(SettingsRowButton(block(content)).heightForWidth(400), expected) << content;
    }
}

TEST(SettingsRowsTest, DividersStandBetweenRowsAtTheirInset)
{
    SettingsRows empty;
    EXPECT_EQ(empty.dividerCount(), 0);
    SettingsRows one;
    one.addRow(buttonRow(QStringLiteral("One")));
    EXPECT_EQ(one.dividerCount(), 0);
    SettingsRows three;
    for (const char* t : {"One", "Two", "Three"})
        three.addRow(buttonRow(QString::fromUtf8(t)));
    EXPECT_EQ(three.dividerCount(), 2);
    EXPECT_EQ(three.dividerInset(), 42);
    EXPECT_EQ(SettingsRows(0).dividerInset(), 0);

    // Pixel probe: the divider starts where titles of rows with an icon begin (gutter 10 + 42).
    test::SchemeScope scope(ColorScheme::light);
    three.resize(400, three.sizeHint().height());
    three.show();
    settle();
    const QImage image = test::render(three);
    const int y = three.findChildren<QWidget*>(QStringLiteral("settingsDivider")).first()->y();
    EXPECT_EQ(image.pixelColor(10 + 42 - 1, y).alpha(), 0);
    EXPECT_GT(image.pixelColor(10 + 42, y).alpha(), 0);
    EXPECT_GT(image.pixelColor(400 - 11, y).alpha(), 0);
    EXPECT_EQ(image.pixelColor(400 - 10, y).alpha(), 0);
}

TEST(SettingsRowsTest, RowTextLinesUpWithThePanelTitleAndTheHighlightReachesBeyond)
{
    WorkspacePanel panel(QStringLiteral("General"));
    auto* rows = new SettingsRows;
    auto* row = buttonRow(QStringLiteral("Account"), std::nullopt, SettingsRowAccessory::none, {}, SettingsRowRole::none,
                          std::nullopt);
    rows->addRow(row);
    panel.addWidget(rows);
    panel.resize(500, panel.heightForWidth(500));
    panel.show();
    settle();
    const QPoint titleInPanel = row->content()->label()->titleLabel()->mapTo(&panel, QPoint(0, 0));
    EXPECT_EQ(titleInPanel.x(), WorkspacePanel::kInset);
    EXPECT_EQ(row->mapTo(&panel, QPoint(0, 0)).x(), WorkspacePanel::kInset - SettingsMetrics::highlightOutset);
    EXPECT_EQ(row->width(), 500 - 2 * WorkspacePanel::kInset + 2 * SettingsMetrics::highlightOutset);
}

TEST(SettingsRowsTest, HighlightFollowsPressHoverAndEnabled)
{
    Appearance::shared().setReduceMotion(true);
    std::unique_ptr<SettingsButtonRow> row(buttonRow(QStringLiteral("Row")));
    row->resize(300, 40);
    row->show();
    EXPECT_DOUBLE_EQ(row->highlightOpacity(), 0.0);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(row.get(), &enter);
    EXPECT_DOUBLE_EQ(row->highlightOpacity(), 0.06);
    row->setDown(true);
    EXPECT_DOUBLE_EQ(row->highlightOpacity(), 0.12);
    row->setDown(false);
    row->setEnabled(false);
    EXPECT_DOUBLE_EQ(row->highlightOpacity(), 0.0);
    EXPECT_NE(row->graphicsEffect(), nullptr);
    row->setEnabled(true);
    EXPECT_EQ(row->graphicsEffect(), nullptr);
    Appearance::shared().setReduceMotion(false);
}

TEST(SettingsRowsTest, ClickAnywhereRunsTheActionOnce)
{
    int runs = 0;
    std::unique_ptr<SettingsButtonRow> row(
        buttonRow(QStringLiteral("Row"), QStringLiteral("On"), SettingsRowAccessory::disclosure, [&] { ++runs; }));
    row->resize(400, 40);
    row->show();
    settle();
    // On the title, on the empty middle and on the accessory.
    for (QPoint p : {QPoint(60, 20), QPoint(200, 20), QPoint(385, 20)})
        QTest::mouseClick(row.get(), Qt::LeftButton, {}, p);
    EXPECT_EQ(runs, 3);
}

TEST(SettingsRowsTest, AccessoriesAndDestructiveLook)
{
    EXPECT_EQ(symbolOf(SettingsRowAccessory::none), QString());
    EXPECT_EQ(symbolOf(SettingsRowAccessory::disclosure), QStringLiteral("chevron.right"));
    EXPECT_EQ(symbolOf(SettingsRowAccessory::external), QStringLiteral("arrow.up.right"));
    std::unique_ptr<SettingsButtonRow> none(buttonRow(QStringLiteral("A")));
    EXPECT_EQ(none->content()->accessoryView(), nullptr);

    test::SchemeScope scope(ColorScheme::light);
    std::unique_ptr<SettingsButtonRow> destructive(buttonRow(QStringLiteral("Remove"), std::nullopt,
                                                             SettingsRowAccessory::none, {}, SettingsRowRole::destructive,
                                                             QStringLiteral("trash")));
    const QColor red = Appearance::shared().systemRed();
    EXPECT_EQ(destructive->content()->label()->titleLabel()->palette().color(QPalette::WindowText), red);
    EXPECT_EQ(destructive->content()->label()->icon()->tint(), red);
    // Without a symbol there is no tile and the title starts at the leading edge.
    SettingsRowLabel bare(QStringLiteral("Plain"), std::nullopt, std::nullopt, LibraryPalette::accent());
    EXPECT_EQ(bare.icon(), nullptr);
}

TEST(SettingsRowsTest, LongValueLosesItsMiddleAndLargeTextStacksIt)
{
    const QString value = QStringLiteral("rtsp://camera.example.net:554/stream/main?channel=1&subtype=0&end");
    std::unique_ptr<SettingsButtonRow> row(buttonRow(QStringLiteral("Stream Address"), value));
    row->resize(360, row->heightForWidth(360));
    row->show();
    settle();
    const QString shown = row->content()->valueLabel()->shownText();
    EXPECT_NE(shown, value);
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
    EXPECT_TRUE(shown.startsWith(QStringLiteral("rt")));
    EXPECT_TRUE(shown.endsWith(QStringLiteral("nd")));
    EXPECT_FALSE(row->content()->isStacked());

    const QFont saved = QApplication::font();
    QFont big = saved;
    big.setPixelSize(30);
    QApplication::setFont(big);
    settle();
    EXPECT_TRUE(row->content()->isStacked());
    row->resize(360, row->heightForWidth(360));
    settle();
    const QRect title = row->content()->label()->geometry();
    const QRect valueRect = row->content()->valueLabel()->geometry();
    EXPECT_EQ(valueRect.top() - title.bottom() - 1, SettingsMetrics::stackedSpacing);
    EXPECT_EQ(valueRect.left(), title.left());
    QApplication::setFont(saved);
    settle();
}

TEST(SettingsRowsTest, ContentItemsStandInOrderTwelveApart)
{
    auto* trailing = new QWidget;
    trailing->setFixedSize(30, 20);
    SettingsRowContent content(QStringLiteral("Title"), std::nullopt, std::nullopt, LibraryPalette::accent(),
                               SettingsRowRole::none, QStringLiteral("Value"), SettingsRowAccessory::disclosure,
                               trailing);
    content.resize(500, content.heightForWidth(500));
    content.show();
    settle();
    const QRect label = content.label()->geometry();
    const QRect value = content.valueLabel()->geometry();
    const QRect accessory = content.accessoryView()->geometry();
    EXPECT_EQ(label.left(), 0);
    EXPECT_EQ(accessory.right(), 499);
    EXPECT_EQ(accessory.left() - trailing->geometry().right() - 1, 12);
    EXPECT_EQ(trailing->geometry().left() - value.right() - 1, 12);
    EXPECT_GE(value.left() - label.right() - 1, 12 + 12 + 12);
}

TEST(SettingsRowsTest, ValueRowWrapsAndToggleRowReportsClicks)
{
    const QString value = QStringLiteral("8F0C2A6E 1B7D 4C35 9E52 0D1A7B3C9F44 8F0C2A6E 1B7D 4C35 9E52 0D1A7B3C9F44");
    SettingsValueRow valueRow(QStringLiteral("Identifier"), std::nullopt, value, std::nullopt, LibraryPalette::accent());
    valueRow.resize(300, valueRow.heightForWidth(300));
    valueRow.show();
    settle();
    EXPECT_TRUE(valueRow.valueLabel()->wordWrap());
    EXPECT_EQ(valueRow.valueLabel()->text(), value);
    EXPECT_GT(valueRow.height(), 40);
    EXPECT_TRUE(valueRow.valueLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_TRUE(valueRow.accessibleName().contains(value));

    SettingsToggleRow toggle(QStringLiteral("Start at Login"), std::nullopt, std::nullopt, LibraryPalette::accent(), false);
    std::vector<bool> reports;
    QObject::connect(&toggle, &SettingsToggleRow::toggled, [&](bool on) { reports.push_back(on); });
    toggle.resize(400, 40);
    toggle.show();
    settle();
    QTest::mouseClick(toggle.toggle(), Qt::LeftButton);
    EXPECT_EQ(reports, std::vector<bool>{true});
    toggle.setOn(false);
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_EQ(toggle.toggle()->accessibleName(), QStringLiteral("Start at Login"));
}

// An off switch's track reads on the surface it sits on, whatever the app's scheme: the playback
// panel is dark in the light scheme too.
TEST(SettingsRowsTest, AnOffSwitchTrackStandsOutFromItsSurface)
{
    test::SchemeScope scope(ColorScheme::light);
    for (ColorScheme surface : {ColorScheme::light, ColorScheme::dark}) {
        QWidget host;
        host.setPalette(Appearance::standardPalette(surface));
        host.setAutoFillBackground(true);
        auto* toggle = new ToggleSwitch(&host);
        toggle->resize(toggle->sizeHint());
        const QImage shot = host.grab(QRect(QPoint(), toggle->size())).toImage();
        // The track's far end, clear of the knob at its start.
        const int track = shot.pixelColor(ToggleSwitch::kWidth - 6, ToggleSwitch::kHeight / 2).lightness();
        const int background = host.palette().color(QPalette::Window).lightness();
        EXPECT_GE(std::abs(track - background), 12) << (surface == ColorScheme::dark ? "dark" : "light") << " surface";
    }
}

} // namespace
} // namespace orlentis

// A row that is one of several choices is read as a radio button, chosen or not; the owner decides
// the choice: a press tells it, and a screen reader's press or toggle does the same. The row stays a
// plain button for the keys (a Tab stop; the arrows choose nothing).
TEST(SettingsRowsTest, AChoiceRowIsReadAsChosenAndItsToggleIsAClick)
{
    QWidget list;
    auto* layout = new QVBoxLayout(&list);
    auto* off = new orlentis::SettingsRowButton(new QLabel(QStringLiteral("Off")));
    auto* porch = new orlentis::SettingsRowButton(new QLabel(QStringLiteral("Porch")));
    layout->addWidget(off);
    layout->addWidget(porch);
    // Read before it is made a choice, as a screen reader reads a list as it is built.
    ASSERT_TRUE(QAccessible::queryAccessibleInterface(porch));
    off->setChosen(true);
    porch->setChosen(false);
    QSignalSpy chosePorch(porch, &QAbstractButton::clicked);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    QAccessibleInterface* readOff = QAccessible::queryAccessibleInterface(off);
    QAccessibleInterface* readPorch = QAccessible::queryAccessibleInterface(porch);
    ASSERT_TRUE(readOff && readPorch);
    EXPECT_EQ(readPorch->role(), QAccessible::RadioButton);
    EXPECT_TRUE(readOff->state().checked);
    EXPECT_FALSE(readPorch->state().checked);
    EXPECT_FALSE(porch->isCheckable());

    // A press tells the owner and leaves the state to it.
    porch->click();
    EXPECT_EQ(chosePorch.count(), 1);
    EXPECT_FALSE(readPorch->state().checked);
    porch->setFocus();
    QTest::keyClick(porch, Qt::Key_Space);
    EXPECT_EQ(chosePorch.count(), 2);
    QTest::keyClick(porch, Qt::Key_Down);
    EXPECT_EQ(chosePorch.count(), 2) << "an arrow chose a row";

    // The screen reader's toggle and press ask the owner as a click would.
    readPorch->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    readPorch->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(chosePorch.count(), 4);
    // The owner's answer: its choice, shown.
    off->setChosen(false);
    porch->setChosen(true);
    EXPECT_TRUE(readPorch->state().checked);
    EXPECT_FALSE(readOff->state().checked);
}
