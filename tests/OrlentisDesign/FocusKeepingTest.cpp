#include "OrlentisDesign/FocusKeeping.h"

#include <QAccessible>
#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

using namespace orlentis;

// A button that turns off while it holds the focus keeps the focus but takes no press; a screen
// reader reads it as off too ("Saving Snapshot…" was read as enabled), with no press to offer.
TEST(FocusKeepingTest, AButtonOffKeepingTheFocusIsReadAsOff)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* snapshot = new QPushButton(QStringLiteral("Save Snapshot"));
    auto* other = new QPushButton(QStringLiteral("Start Recording"));
    layout->addWidget(snapshot);
    layout->addWidget(other);
    QSignalSpy pressed(snapshot, &QAbstractButton::clicked);
    // Read before its state was first set, as a screen reader reads a panel as it is built.
    ASSERT_TRUE(QAccessible::queryAccessibleInterface(snapshot));
    setEnabledKeepingFocus(*snapshot, true);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    snapshot->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return snapshot->hasFocus(); }));

    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(snapshot);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->role(), QAccessible::Button);
    EXPECT_EQ(read->text(QAccessible::Name), QStringLiteral("Save Snapshot"));
    EXPECT_FALSE(read->state().disabled);
    EXPECT_TRUE(read->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));

    snapshot->setText(QStringLiteral("Saving Snapshot…"));
    setEnabledKeepingFocus(*snapshot, false);
    EXPECT_TRUE(snapshot->hasFocus());
    read = QAccessible::queryAccessibleInterface(snapshot);
    EXPECT_EQ(read->text(QAccessible::Name), QStringLiteral("Saving Snapshot…"));
    EXPECT_TRUE(read->state().disabled);
    EXPECT_TRUE(read->state().focused);
    EXPECT_FALSE(read->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    read->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTest::keyClick(snapshot, Qt::Key_Space);
    EXPECT_EQ(pressed.count(), 0);

    // On again: read as on, and pressed.
    setEnabledKeepingFocus(*snapshot, true);
    EXPECT_FALSE(read->state().disabled);
    read->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(pressed.count(), 1);
}
