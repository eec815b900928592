#include "OrlentisAutomationUI/RuleEditorControls.h"

#include <QAccessible>
#include <QTest>

#include <gtest/gtest.h>

using namespace orlentis;

namespace {

// What a screen reader reads of a disclosure: "expanded" or "collapsed" as its state, with
// nothing said as its description.
QString readState(QAbstractButton& row)
{
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(&row);
    if (!read || read->role() != QAccessible::Button || !read->state().expandable
        || !read->text(QAccessible::Description).isEmpty())
        return QStringLiteral("not an expander");
    if (read->state().expanded == read->state().collapsed)
        return QStringLiteral("neither");
    return read->state().expanded ? QStringLiteral("Expanded") : QStringLiteral("Collapsed");
}

} // namespace

// The row shows only what its owner holds: a press asks for the negation, and the chevron and
// accessible state follow the owner's value, also when the owner changes it by itself.
TEST(RuleEditorControls, DisclosureFollowsItsOwnersFlag)
{
    bool flag = false;
    RuleEditorDisclosure row(QStringLiteral("Repeat limit"), QString(), flag);
    QObject::connect(&row, &RuleEditorDisclosure::toggledTo, [&](bool on) {
        flag = on;
        row.setExpanded(on);
    });
    row.resize(320, 44);
    EXPECT_EQ(readState(row), QStringLiteral("Collapsed"));
    QTest::mouseClick(&row, Qt::LeftButton);
    EXPECT_TRUE(flag);
    EXPECT_EQ(readState(row), QStringLiteral("Expanded"));
    QTest::mouseClick(&row, Qt::LeftButton);
    EXPECT_FALSE(flag);
    row.setExpanded(true);
    EXPECT_EQ(readState(row), QStringLiteral("Expanded"));
    EXPECT_EQ(row.heightForWidth(320), RuleEditorDisclosure::kMinimumHeight) << "no detail line when it is empty";
    row.setDetail(QStringLiteral("Advanced \u00B7 customize the timeout for this event"));
    EXPECT_GE(row.heightForWidth(320), RuleEditorDisclosure::kMinimumHeight);
}

TEST(RuleEditorControls, ChipShowsTheOwnersSelection)
{
    RuleChoiceChip chip(QStringLiteral("Event starts"), QStringLiteral("play.circle"), false);
    chip.resize(160, 44);
    int presses = 0;
    QObject::connect(&chip, &QAbstractButton::clicked, [&] { ++presses; });
    QTest::mouseClick(&chip, Qt::LeftButton);
    EXPECT_EQ(presses, 1);
    EXPECT_FALSE(chip.isSelected()) << "an owner that ignores the press leaves the chip as it was";
    EXPECT_EQ(chip.shownSymbol(), QStringLiteral("play.circle"));
    chip.setSelected(true);
    EXPECT_EQ(chip.shownSymbol(), QStringLiteral("checkmark.circle.fill"));

    // A screen reader reads a check box, chosen as shown; its toggle asks the owner as a press does.
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(&chip);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->role(), QAccessible::CheckBox);
    EXPECT_EQ(read->text(QAccessible::Name), QStringLiteral("Event starts"));
    EXPECT_TRUE(read->state().checked);
    EXPECT_TRUE(read->text(QAccessible::Description).isEmpty());
    chip.setSelected(false);
    EXPECT_FALSE(read->state().checked);
    read->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(QTest::qWaitFor([&] { return presses == 2; }));
    EXPECT_FALSE(read->state().checked) << "the owner that ignores the press leaves it as it was";

    RuleChoiceChip wide(QStringLiteral("A device name long enough to need several lines in a narrow chip"),
                        QStringLiteral("desktopcomputer"), false);
    EXPECT_GT(wide.heightForWidth(150), chip.heightForWidth(150)) << "a long title wraps and the chip grows";
}
