#include "DesignTestSupport.h"

#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisDesign/LibraryPalette.h"
#include "OrlentisDesign/SettingsButtonGroup.h"
#include "OrlentisDesign/SettingsNotice.h"
#include "OrlentisDesign/SymbolIcon.h"
#include "OrlentisDesign/SymbolView.h"
#include "OrlentisDesign/WorkspaceButton.h"
#include "OrlentisDesign/WorkspaceEmptyState.h"
#include "OrlentisDesign/WorkspaceFocusAction.h"
#include "OrlentisDesign/WorkspaceIcon.h"
#include "OrlentisDesign/WorkspacePageHeader.h"
#include "OrlentisDesign/WorkspacePanel.h"
#include "OrlentisDesign/WorkspacePill.h"
#include "OrlentisDesign/WorkspaceSectionBar.h"
#include "OrlentisDesign/WorkspaceSidebar.h"
#include "OrlentisDesign/WorkspaceSidebarNote.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QTest>

#include <cstdlib>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace orlentis {
namespace {

void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

QWidget* fixedButton(int width)
{
    auto* b = new QWidget;
    b->setFixedSize(width, 28);
    return b;
}

// Every symbol the application's views name, drawn by us and found without any icon theme.
TEST(SymbolIconTest, EverySymbolResolvesWithoutAnIconTheme)
{
    QIcon::setThemeName(QString());
    QIcon::setThemeSearchPaths({});
    const QStringList named = {
        "antenna.radiowaves.left.and.right", "arrow.clockwise", "arrow.down.circle", "arrow.down.right.and.arrow.up.left",
        "arrow.left.and.right", "arrow.right", "arrow.triangle.2.circlepath", "arrow.triangle.branch",
        "arrow.turn.down.right", "arrow.turn.up.left", "arrow.up.and.down", "arrow.up.circle", "arrow.up.right", "bolt",
        "bolt.fill", "camera", "checkmark", "checkmark.circle", "checkmark.circle.fill", "chevron.down", "chevron.left",
        "chevron.right", "chevron.up", "clock", "clock.arrow.circlepath", "curlybraces", "desktopcomputer", "diamond",
        "display", "doc.text.magnifyingglass", "dot.radiowaves.left.and.right", "dpad", "ellipsis",
        "ellipsis.circle.fill", "envelope", "exclamationmark.circle", "exclamationmark.circle.fill",
        "exclamationmark.triangle", "exclamationmark.triangle.fill", "eye.slash", "figure.walk", "car.side", "folder",
        "folder.fill", "hand.raised", "hand.raised.fill", "heart.text.square", "house", "info.circle", "info.circle.fill",
        "lifepreserver", "line.3.horizontal.decrease", "list.bullet", "magnifyingglass", "menubar.arrow.up.rectangle",
        "menubar.rectangle", "minus", "minus.circle", "minus.magnifyingglass", "network", "network.slash", "paperplane",
        "paperplane.fill", "pause", "pause.circle", "pencil.circle", "person.2", "person.crop.circle",
        "person.crop.circle.badge.exclamationmark", "person.fill", "photo", "photo.on.rectangle", "play.circle",
        "play.fill", "play.rectangle", "plus", "plus.circle", "plus.circle.fill", "plus.magnifyingglass", "power",
        "questionmark.circle", "questionmark.square.dashed", "quote.opening", "record.circle", "rectangle.grid.2x2",
        "rectangle.portrait.and.arrow.right", "rotate.right", "shield.lefthalf.filled", "shield.slash",
        "slider.horizontal.3", "sparkle", "speaker.fill", "speaker.slash", "speaker.slash.fill", "speaker.wave.2",
        "speaker.wave.2.fill", "square.and.arrow.up", "square.grid.2x2", "square.stack.3d.up", "stop.circle",
        "stop.circle.fill", "trash", "video", "video.badge.plus", "video.fill", "video.slash", "waveform",
        "waveform.path", "web.camera", "wifi.exclamationmark", "xmark", "xmark.circle", "xmark.circle.fill",
        "applelogo", "visionpro", "watchos", "gearshape"};
    for (const QString& name : named) {
        ASSERT_TRUE(SymbolIcon::exists(name)) << name.toStdString();
        const QImage image = SymbolIcon::pixmap(name, 24, Qt::red, 2.0).toImage();
        int drawn = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                drawn += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
        EXPECT_GT(drawn, 20) << name.toStdString();
    }
    EXPECT_GE(SymbolIcon::names().size(), named.size());
}

TEST(SymbolIconTest, GlyphTakesTheColourAndHolesStayClear)
{
    const QImage image = SymbolIcon::pixmap(QStringLiteral("checkmark.circle.fill"), 48, QColor(0, 0, 255), 1.0).toImage();
    const QColor edge = image.pixelColor(24, 6); // inside the filled disc, away from the check
    EXPECT_EQ(edge.blue(), 255);
    EXPECT_EQ(edge.red(), 0);
    EXPECT_GT(edge.alpha(), 240);
    // The checkmark is cut out of the disc.
    int clear = 0;
    for (int x = 14; x < 36; ++x)
        clear += image.pixelColor(x, 28).alpha() < 40 ? 1 : 0;
    EXPECT_GT(clear, 0);
    // An unknown name still draws something (the fallback), and the call does not fail.
    EXPECT_FALSE(SymbolIcon::exists(QStringLiteral("no.such.symbol")));
    EXPECT_FALSE(SymbolIcon::pixmap(QStringLiteral("no.such.symbol"), 24, Qt::black, 1.0).isNull());
}

TEST(WorkspaceIconTest, GlyphAndCornerScaleWithTheSize)
{
    EXPECT_DOUBLE_EQ(WorkspaceIcon::glyphPointSize(52), 20.8);
    EXPECT_DOUBLE_EQ(WorkspaceIcon::cornerRadius(52), 14.56);
    EXPECT_DOUBLE_EQ(WorkspaceIcon::glyphPointSize(56), 22.4);
    EXPECT_DOUBLE_EQ(WorkspaceIcon::cornerRadius(56), 15.68);
    WorkspaceIcon icon(QStringLiteral("bolt"), LibraryPalette::accent(), 34);
    EXPECT_EQ(icon.size(), QSize(34, 34));
}

TEST(WorkspacePillTest, TextInsetTenBySixWithOrWithoutSymbol)
{
    WorkspacePill bare(QStringLiteral("3 cameras"), {}, LibraryPalette::accent());
    const QFont caption = Appearance::font(TextStyle::caption, bare.font(), QFont::Medium);
    EXPECT_EQ(bare.sizeHint().width(), Appearance::textWidth(caption, QStringLiteral("3 cameras")) + 20);
    EXPECT_EQ(bare.sizeHint().height(), QFontMetrics(caption).height() + 12);
    WorkspacePill withSymbol(QStringLiteral("3 cameras"), QStringLiteral("video"), LibraryPalette::accent());
    EXPECT_GT(withSymbol.sizeHint().width(), bare.sizeHint().width() + 5);
    EXPECT_EQ(bare.accessibleName(), QStringLiteral("3 cameras"));
}

TEST(WorkspaceButtonTest, TitlesArePlainTextAndRolesChooseTheLook)
{
    WorkspaceButton button(QStringLiteral("Save & <b>Close</b>"), WorkspaceButtonRole::standard);
    EXPECT_EQ(button.title(), QStringLiteral("Save & <b>Close</b>"));
    EXPECT_EQ(button.text(), QStringLiteral("Save && <b>Close</b>"));
    for (auto role : {WorkspaceButtonRole::link, WorkspaceButtonRole::row, WorkspaceButtonRole::navigation,
                      WorkspaceButtonRole::card}) {
        button.setRole(role);
        EXPECT_TRUE(button.isPlain());
    }
    for (auto role : {WorkspaceButtonRole::prominent, WorkspaceButtonRole::standard, WorkspaceButtonRole::destructive}) {
        button.setRole(role);
        EXPECT_FALSE(button.isPlain());
    }

    // Prominent fills with the tint; destructive stays red whatever the tint.
    test::SchemeScope scope(ColorScheme::light);
    QPalette tinted = button.palette();
    tinted.setColor(QPalette::Highlight, LibraryPalette::accent());
    button.setPalette(tinted);
    button.setTitle(QStringLiteral("Go"));
    button.resize(button.sizeHint());
    button.setRole(WorkspaceButtonRole::prominent);
    EXPECT_EQ(test::render(button).pixelColor(4, button.height() / 2), LibraryPalette::accent());
    tinted.setColor(QPalette::Highlight, Qt::green);
    button.setPalette(tinted);
    button.setRole(WorkspaceButtonRole::destructive);
    const QColor destructiveFill = test::render(button).pixelColor(4, button.height() / 2);
    EXPECT_GT(destructiveFill.red(), destructiveFill.green());
}

TEST(DesignLabelTest, ShowsMarkupAsPlainText)
{
    DesignLabel label(QStringLiteral("<b>Front</b> &amp; Door"), TextStyle::body);
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
    label.setTextFormat(Qt::PlainText);
    EXPECT_EQ(label.text(), QStringLiteral("<b>Front</b> &amp; Door"));
}

TEST(SettingsNoticeTest, ActionsBesideTheTextsWhenTheyFitElseUnder)
{
    auto* retry = fixedButton(80);
    SettingsNotice notice(QStringLiteral("Camera unreachable"), QStringLiteral("The camera did not answer."),
                          QStringLiteral("exclamationmark.triangle.fill"), Qt::red, retry);
    const int across = notice.idealWidth();
    EXPECT_TRUE(notice.isAcross(across));
    EXPECT_FALSE(notice.isAcross(across - 1));

    notice.resize(across + 100, notice.heightForWidth(across + 100));
    notice.show();
    settle();
    // At the trailing edge, inside the 14 inset, at its own size.
    EXPECT_EQ(retry->geometry().right(), notice.width() - SettingsNotice::kInset - 1);
    EXPECT_EQ(retry->width(), 80);

    notice.resize(across - 1, notice.heightForWidth(across - 1));
    settle();
    EXPECT_EQ(retry->x(), SettingsNotice::kInset);
    const int summaryBottom = notice.messageLabel()->geometry().bottom() + 1;
    EXPECT_EQ(retry->y() - summaryBottom, SettingsNotice::kStackedSpacing);
    EXPECT_EQ(notice.height() - (retry->geometry().bottom() + 1), SettingsNotice::kInset);
    EXPECT_EQ(notice.accessibleName(), QStringLiteral("Camera unreachable, The camera did not answer."));

    // Without actions the notice stays across while title, spacing and the 12 minimum fit.
    SettingsNotice bare(QStringLiteral("Signed out"), std::nullopt, QStringLiteral("person.fill"), Qt::blue);
    EXPECT_EQ(bare.idealWidth(), 2 * SettingsNotice::kInset + bare.titleLabel()->sizeHint().width()
                                     + SettingsNotice::kSummarySpacing + SymbolView(QStringLiteral("x"), TextStyle::body).sizeHint().width()
                                     + SettingsNotice::kAcrossSpacing + SettingsNotice::kFlexibleMinimum);
}

TEST(SettingsButtonGroupTest, AcrossWhenTheIdealWidthFitsElseStacked)
{
    SettingsButtonGroup group;
    QList<QWidget*> buttons = {fixedButton(100), fixedButton(60), fixedButton(80)};
    for (QWidget* b : buttons)
        group.addButton(b);
    EXPECT_EQ(group.idealWidth(), 100 + 60 + 80 + 2 * 12);
    group.resize(264, group.heightForWidth(264));
    group.show();
    settle();
    EXPECT_EQ(buttons[1]->x(), 112);
    EXPECT_EQ(buttons[2]->x(), 184);
    EXPECT_EQ(group.height(), 28);
    group.resize(263, group.heightForWidth(263));
    settle();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(buttons[i]->x(), 0);
        EXPECT_EQ(buttons[i]->y(), i * 40);
    }
}

TEST(WorkspacePageHeaderTest, BackButtonAndActionsPlacement)
{
    int backs = 0;
    auto* actions = fixedButton(120);
    WorkspacePageHeader header(QStringLiteral("Automation"), QStringLiteral("Rules"), QStringLiteral("bolt"),
                               [&] { ++backs; }, QStringLiteral("Back"), actions);
    EXPECT_EQ(header.backButton()->accessibleName(), QStringLiteral("Back"));
    const int across = header.idealWidth();
    header.resize(across, header.heightForWidth(across));
    header.show();
    settle();
    EXPECT_TRUE(header.fitsAcross(across));
    EXPECT_EQ(actions->geometry().right(), across - 1);
    EXPECT_EQ(header.icon()->y() - header.backButton()->geometry().bottom() - 1, WorkspacePageHeader::kStackSpacing);
    QTest::mouseClick(header.backButton(), Qt::LeftButton);
    EXPECT_EQ(backs, 1);

    header.resize(across - 1, header.heightForWidth(across - 1));
    settle();
    EXPECT_FALSE(header.fitsAcross(across - 1));
    EXPECT_EQ(actions->x(), 0);
    EXPECT_EQ(actions->y() - header.icon()->geometry().bottom() - 1, WorkspacePageHeader::kStackSpacing);

    WorkspacePageHeader cameras(QStringLiteral("Front Door"), QString(), QStringLiteral("video"), [] {},
                                QStringLiteral("Cameras"));
    EXPECT_EQ(cameras.backButton()->title(), QStringLiteral("Cameras"));
    EXPECT_EQ(cameras.backButton()->accessibleName(), QStringLiteral("Back to Cameras"));
    EXPECT_TRUE(cameras.subtitleLabel()->isHidden());
    WorkspacePageHeader noBack(QStringLiteral("Title"), QString(), QStringLiteral("video"));
    EXPECT_EQ(noBack.backButton(), nullptr);
    noBack.resize(600, noBack.heightForWidth(600));
    noBack.show();
    settle();
    EXPECT_EQ(noBack.icon()->y(), 0);
}

TEST(WorkspacePanelTest, HeaderOnlyWhenTitleOrSubtitle)
{
    WorkspacePanel bare{QString()};
    EXPECT_EQ(bare.titleLabel(), nullptr);
    EXPECT_EQ(bare.subtitleLabel(), nullptr);
    auto* content = fixedButton(50);
    bare.addWidget(content);
    bare.resize(300, bare.heightForWidth(300));
    bare.show();
    settle();
    EXPECT_EQ(content->pos(), QPoint(24, 24));
    EXPECT_EQ(bare.height(), 28 + 48);

    WorkspacePanel titled(QStringLiteral("Recording"));
    QAccessibleInterface* heading = QAccessible::queryAccessibleInterface(titled.titleLabel());
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->role(), QAccessible::Heading);
    EXPECT_EQ(heading->text(QAccessible::Name), QStringLiteral("Recording"));

    WorkspacePanel subtitled(QString(), QStringLiteral("Only a subtitle"));
    EXPECT_EQ(subtitled.titleLabel(), nullptr);
    ASSERT_NE(subtitled.subtitleLabel(), nullptr);
}

TEST(WorkspaceEmptyStateTest, ButtonOnlyWithTitleAndActionAndAtLeast230High)
{
    int runs = 0;
    WorkspaceEmptyState full(QStringLiteral("No Cameras"), QStringLiteral("Add one."), QStringLiteral("video"),
                             QStringLiteral("Add Camera"), [&] { ++runs; });
    ASSERT_NE(full.actionButton(), nullptr);
    EXPECT_EQ(full.actionButton()->role(), WorkspaceButtonRole::prominent);
    EXPECT_EQ(full.actionButton()->controlSize(), ControlSize::large);
    full.resize(500, full.heightForWidth(500));
    full.show();
    settle();
    EXPECT_GE(full.height(), 230);
    QTest::mouseClick(full.actionButton(), Qt::LeftButton);
    EXPECT_EQ(runs, 1);
    // Content at the leading edge, centred vertically.
    EXPECT_EQ(full.titleLabel()->x(), 32);

    EXPECT_EQ(WorkspaceEmptyState(QStringLiteral("T"), QStringLiteral("M"), QStringLiteral("video"),
                                  QStringLiteral("Title only"), {})
                  .actionButton(),
              nullptr);
    EXPECT_EQ(WorkspaceEmptyState(QStringLiteral("T"), QStringLiteral("M"), QStringLiteral("video"), QString(), [] {})
                  .actionButton(),
              nullptr);

    // Short content stays 230 high, centred vertically.
    WorkspaceEmptyState shortState(QStringLiteral("No Events"), QStringLiteral("Nothing yet."), QStringLiteral("clock"));
    shortState.resize(500, shortState.heightForWidth(500));
    shortState.show();
    settle();
    EXPECT_EQ(shortState.height(), 230);
    const int above = shortState.findChild<WorkspaceIcon*>()->y();
    const int below = shortState.height() - shortState.messageLabel()->geometry().bottom() - 1;
    EXPECT_LE(std::abs(above - below), 1);

    QString longMessage;
    for (int i = 0; i < 40; ++i)
        longMessage += QStringLiteral("A long message that wraps. ");
    WorkspaceEmptyState tall(QStringLiteral("T"), longMessage, QStringLiteral("video"));
    tall.resize(300, tall.heightForWidth(300));
    tall.show();
    settle();
    EXPECT_GT(tall.height(), 230);
    EXPECT_GE(tall.messageLabel()->height(), tall.messageLabel()->heightForWidth(tall.messageLabel()->width()));
}

TEST(WorkspaceNavigationTest, HostOwnsTheSelection)
{
    const QList<WorkspaceNavigationItem> items = {{1, QStringLiteral("General"), QStringLiteral("gearshape"), std::nullopt},
                                                  {2, QStringLiteral("Cameras"), QStringLiteral("video"), 0},
                                                  {3, QStringLiteral("Rules"), QStringLiteral("bolt"), 1},
                                                  {4, QStringLiteral("Gone"), QStringLiteral("bolt"), -2}};
    EXPECT_FALSE(items[0].showsCount());
    EXPECT_FALSE(items[1].showsCount());
    EXPECT_TRUE(items[2].showsCount());
    EXPECT_FALSE(items[3].showsCount());

    QList<QVariant> chosen;
    WorkspaceSidebar sidebar(QStringLiteral("Settings"), QStringLiteral("gearshape"), items, 2,
                             [&](const QVariant& id) { chosen << id; },
                             new WorkspaceSidebarNote(QStringLiteral("Note"), QStringLiteral("info.circle"),
                                                      QStringLiteral("Message")));
    sidebar.resize(218, 700);
    sidebar.show();
    settle();
    ASSERT_EQ(sidebar.rows().size(), 4);
    EXPECT_TRUE(sidebar.rows()[1]->isSelected());
    EXPECT_FALSE(sidebar.rows()[0]->isSelected());
    // A click reports the choice, also for the selected row, and leaves the highlight to the host.
    QTest::mouseClick(sidebar.rows()[0], Qt::LeftButton);
    QTest::mouseClick(sidebar.rows()[1], Qt::LeftButton);
    EXPECT_EQ(chosen, (QList<QVariant>{1, 2}));
    EXPECT_TRUE(sidebar.rows()[1]->isSelected());
    EXPECT_FALSE(sidebar.rows()[0]->isSelected());
    // The footer stands at the bottom.
    EXPECT_EQ(sidebar.footer()->geometry().bottom(), 700 - WorkspaceSidebar::kInset - 1);

    sidebar.setSelection(99);
    for (auto* row : sidebar.rows())
        EXPECT_FALSE(row->isSelected());

    WorkspaceSectionBar bar(items, 3, [&](const QVariant& id) { chosen << id; });
    bar.resize(400, bar.sizeHint().height());
    bar.show();
    settle();
    EXPECT_TRUE(bar.chips()[2]->isSelected());
    EXPECT_EQ(bar.chips()[0]->pos(), QPoint(WorkspaceSectionBar::kHorizontalInset, WorkspaceSectionBar::kVerticalInset));
    EXPECT_EQ(bar.chips()[1]->x() - bar.chips()[0]->geometry().right() - 1, WorkspaceSectionBar::kSpacing);
    EXPECT_EQ(bar.height(), bar.chips()[0]->height() + 2 * WorkspaceSectionBar::kVerticalInset);
    EXPECT_EQ(sidebar.rows()[1]->y() - sidebar.rows()[0]->geometry().bottom() - 1, WorkspaceSidebar::kRowSpacing);
    QTest::mouseClick(bar.chips()[2], Qt::LeftButton);
    EXPECT_EQ(chosen.last(), QVariant(3));
    WorkspaceSectionBar empty({}, 1, {});
    EXPECT_GT(empty.sizeHint().height(), 0);
}

// Tab stops on the sidebar's rows and the section bar's chips: the one holding the focus shows a
// ring in the accent, selected or not, and the others none.
TEST(WorkspaceNavigationTest, TheFocusedRowOrChipShowsARing)
{
    const QList<WorkspaceNavigationItem> items = {{1, QStringLiteral("Account"), QStringLiteral("person"), std::nullopt},
                                                  {2, QStringLiteral("Playback"), QStringLiteral("play.rectangle"), std::nullopt}};
    WorkspaceSidebar sidebar(QStringLiteral("Settings"), QStringLiteral("gearshape"), items, 1, {});
    sidebar.resize(218, 400);
    WorkspaceSectionBar bar(items, 1, {});
    bar.resize(400, bar.sizeHint().height());
    const QColor accent = LibraryPalette::accent();
    // Pixels near the accent on the control's left edge, where only a ring is drawn.
    const auto ringPixels = [&](QWidget* control) {
        const QImage image = control->grab().toImage();
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < 3 && x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.blue() > c.red() + 40 && c.blue() > c.green() + 20 && std::abs(c.hue() - accent.hue()) < 30)
                    ++count;
            }
        }
        return count;
    };
    const std::vector<std::pair<const char*, QWidget*>> hosts{{"sidebar", &sidebar}, {"section bar", &bar}};
    for (const auto& [what, host] : hosts) {
        SCOPED_TRACE(what);
        host->show();
        host->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(host));
        QList<QAbstractButton*> controls;
        if (host == &sidebar) {
            for (auto* row : sidebar.rows())
                controls << row;
        } else {
            for (auto* chip : bar.chips())
                controls << chip;
        }
        ASSERT_EQ(controls.size(), 2);
        for (QAbstractButton* focused : controls) {
            focused->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(focused->hasFocus());
            for (QAbstractButton* control : controls) {
                if (control == focused)
                    EXPECT_GT(ringPixels(control), 4) << control->accessibleName().toStdString() << " shows no ring";
                else
                    EXPECT_EQ(ringPixels(control), 0) << control->accessibleName().toStdString() << " shows a ring";
            }
        }
        host->hide();
    }
}

// A link button (an organization's Edit and Remove) has no border to ring: focused, it draws a ring
// beside its text, and only the focused one does.
TEST(WorkspaceButtonTest, AFocusedLinkShowsARing)
{
    QWidget host;
    auto* layout = new QHBoxLayout(&host);
    auto* edit = new WorkspaceButton(QStringLiteral("Edit"), WorkspaceButtonRole::link);
    auto* remove = new WorkspaceButton(QStringLiteral("Remove"), WorkspaceButtonRole::link);
    layout->addWidget(edit);
    layout->addWidget(remove);
    host.show();
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    const QColor tint = edit->palette().color(QPalette::Active, QPalette::Highlight);
    // Tinted pixels in the columns left of the text, where only a ring is drawn.
    const auto ringPixels = [&](QWidget* link) {
        const QImage image = link->grab().toImage();
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < 2 && x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.saturation() > 40 && std::abs(c.hue() - tint.hue()) < 30)
                    ++count;
            }
        }
        return count;
    };
    for (WorkspaceButton* focused : {edit, remove}) {
        focused->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(focused->hasFocus());
        WorkspaceButton* other = focused == edit ? remove : edit;
        EXPECT_GT(ringPixels(focused), 4) << (focused == edit ? "Edit" : "Remove") << " shows no ring";
        EXPECT_EQ(ringPixels(other), 0) << (other == edit ? "Edit" : "Remove") << " shows a ring";
    }
}

// The settings' six sections at 600 wide: the chips drop their symbols so the last, "Support",
// is in view without scrolling; with room they keep them.
TEST(WorkspaceNavigationTest, TheSectionBarFitsItsSectionsByTitleWhenNarrow)
{
    QList<WorkspaceNavigationItem> items;
    int id = 0;
    for (const char* title : {"Account", "Playback", "Menu Bar", "Captures", "LAN Sync", "Support"})
        items.append({++id, QString::fromLatin1(title), QStringLiteral("circle"), std::nullopt});
    WorkspaceSectionBar bar(items, 1, {});
    bar.resize(600, bar.sizeHint().height());
    bar.show();
    settle();
    WorkspaceSectionChip* support = bar.chips().last();
    EXPECT_FALSE(support->showsSymbol());
    EXPECT_LE(support->mapTo(&bar, QPoint(support->width(), 0)).x(), bar.viewport()->width()) << "Support is cut off";

    bar.resize(1200, bar.height());
    settle();
    EXPECT_TRUE(support->showsSymbol());
}

TEST(WorkspaceNavigationTest, FocusActionRunsOnlyWhereAWorkspaceInstalledOne)
{
    QWidget workspace;
    auto* pane = new QWidget(&workspace);
    auto* inner = new QWidget(pane);
    focusWorkspaceContent(inner); // nothing installed: does nothing
    int focused = 0;
    WorkspaceFocusAction::install(&workspace, WorkspaceFocusAction([&] { ++focused; }));
    focusWorkspaceContent(inner);
    EXPECT_EQ(focused, 1);
    QWidget stray;
    focusWorkspaceContent(&stray);
    EXPECT_EQ(focused, 1);
}

} // namespace
} // namespace orlentis
