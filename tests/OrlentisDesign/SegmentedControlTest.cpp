#include "OrlentisDesign/DialogKeys.h"
#include "OrlentisDesign/SegmentedControl.h"

#include <QAccessible>
#include <QButtonGroup>
#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace orlentis;

namespace {

// A sheet with a "Region" control of three segments (the middle one chosen) and a Save.
struct RegionSheet {
    QDialog sheet;
    QWidget* row = new QWidget;
    QButtonGroup* regions = new QButtonGroup(&sheet);
    QList<QAbstractButton*> segments;
    QPushButton* save = new QPushButton(QStringLiteral("Save"));

    explicit RegionSheet(bool tool)
    {
        auto* layout = new QVBoxLayout(&sheet);
        auto* segmentLayout = new QHBoxLayout(row);
        for (const QString& title : {QStringLiteral("United States"), QStringLiteral("&Europe"), QStringLiteral("Asia")}) {
            QAbstractButton* segment = tool ? static_cast<QAbstractButton*>(new QToolButton) : new QPushButton;
            segment->setText(title);
            segment->setCheckable(true);
            segment->setFocusPolicy(Qt::StrongFocus);
            regions->addButton(segment, int(segments.size()));
            segmentLayout->addWidget(segment);
            segments.append(segment);
        }
        segments[1]->setChecked(true);
        layout->addWidget(row);
        layout->addWidget(save);
        DialogKeys::install(sheet, save, static_cast<QAbstractButton*>(nullptr));
    }
};

} // namespace

// Qt reads a checkable push or tool button as a check box: a screen reader met "Region" as three
// check boxes. A segmented control reads as radio buttons named by their text, the chosen one
// checked, in a group named by its label; arrows move between them and choose, and Return in a
// sheet goes to its Save, never to the segment.
TEST(SegmentedControlTest, SegmentsReadAsRadioButtonsOfANamedGroupAndLeaveReturnToThePrimary)
{
    for (const bool tool : {false, true}) {
        SCOPED_TRACE(tool ? "tool buttons" : "push buttons");
        RegionSheet sheet(tool);
        // Read while it is built, before it is a segmented control, as a screen reader may.
        ASSERT_TRUE(QAccessible::queryAccessibleInterface(sheet.segments[0]));
        SegmentedControl::install(*sheet.regions, *sheet.row, QStringLiteral("Region"));
        sheet.sheet.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet.sheet));

        QAccessibleInterface* group = QAccessible::queryAccessibleInterface(sheet.row);
        ASSERT_TRUE(group);
        EXPECT_EQ(group->role(), QAccessible::Grouping);
        EXPECT_EQ(group->text(QAccessible::Name), QStringLiteral("Region"));
        const QString names[] = {QStringLiteral("United States"), QStringLiteral("Europe"), QStringLiteral("Asia")};
        for (int index = 0; index < 3; ++index) {
            QAccessibleInterface* read = QAccessible::queryAccessibleInterface(sheet.segments[index]);
            ASSERT_TRUE(read);
            EXPECT_EQ(read->role(), QAccessible::RadioButton) << index;
            EXPECT_EQ(read->text(QAccessible::Name), names[index]);
            EXPECT_TRUE(read->state().checkable);
            EXPECT_EQ(read->state().checked, index == 1) << index;
            EXPECT_EQ(read->parent() ? read->parent()->object() : nullptr, sheet.row);
        }

        // Arrows move between the segments and choose, as between radio buttons.
        QSignalSpy saved(sheet.save, &QAbstractButton::clicked);
        sheet.segments[1]->setFocus(Qt::TabFocusReason);
        QTest::keyClick(sheet.segments[1], Qt::Key_Right);
        EXPECT_TRUE(sheet.segments[2]->hasFocus());
        EXPECT_TRUE(sheet.segments[2]->isChecked());
        EXPECT_TRUE(QAccessible::queryAccessibleInterface(sheet.segments[2])->state().checked);
        EXPECT_FALSE(QAccessible::queryAccessibleInterface(sheet.segments[1])->state().checked);
        QTest::keyClick(sheet.segments[2], Qt::Key_Left);
        EXPECT_TRUE(sheet.segments[1]->hasFocus());
        EXPECT_TRUE(sheet.segments[1]->isChecked());

        // Return on an unchosen segment presses Save and chooses nothing.
        sheet.segments[0]->setFocus(Qt::TabFocusReason);
        QTest::keyClick(sheet.segments[0], Qt::Key_Return);
        EXPECT_EQ(saved.count(), 1);
        EXPECT_FALSE(sheet.segments[0]->isChecked());
        EXPECT_TRUE(sheet.segments[1]->isChecked());

        // The screen reader's press chooses, as a click.
        QAccessibleInterface* first = QAccessible::queryAccessibleInterface(sheet.segments[0]);
        ASSERT_TRUE(first->actionInterface());
        first->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_TRUE(sheet.segments[0]->isChecked());
        EXPECT_TRUE(first->state().checked);
    }
}
