#include "OrlentisDesign/ComboBoxAccessible.h"
#include "OrlentisDesign/DesignStyle.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace orlentis;

// Qt names a combo box by its current text on Linux: a screen reader's tree said "POST" where
// the person needs "HTTP method". Under the design style it is named by its label, its choice
// the value, as it shows.
TEST(ComboBoxAccessibleTest, AComboBoxIsNamedByItsLabelWithItsChoiceAsTheValue)
{
    QApplication::setStyle(new DesignStyle);
    QComboBox method;
    method.addItems({QStringLiteral("POST"), QStringLiteral("PUT")});
    method.setAccessibleName(QStringLiteral("HTTP method"));
    // An interface made before the box is polished (Qt's own) is replaced.
    ASSERT_TRUE(QAccessible::queryAccessibleInterface(&method));
    method.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&method));
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(&method);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->role(), QAccessible::ComboBox);
    EXPECT_EQ(read->text(QAccessible::Name), QStringLiteral("HTTP method"));
    EXPECT_EQ(read->text(QAccessible::Value), QStringLiteral("POST"));
    method.setCurrentIndex(1);
    EXPECT_EQ(read->text(QAccessible::Value), QStringLiteral("PUT"));
    // The list of choices is its child, for the choice read from its selection.
    ASSERT_EQ(read->childCount(), 1);
    ASSERT_TRUE(read->child(0));
    EXPECT_EQ(read->child(0)->object(), static_cast<QObject*>(method.view()));
    EXPECT_EQ(read->indexOfChild(read->child(0)), 0);
    EXPECT_TRUE(read->state().collapsed);
    ASSERT_TRUE(read->actionInterface());
    read->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    EXPECT_TRUE(QTest::qWaitFor([&] { return method.view()->isVisible(); }));
    EXPECT_TRUE(read->state().expanded);
    method.hidePopup();

    // Without a label it is still read by its choice; an editable one offers its field.
    QComboBox unnamed;
    unnamed.setEditable(true);
    unnamed.addItem(QStringLiteral("Seconds"));
    unnamed.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&unnamed));
    QAccessibleInterface* plain = QAccessible::queryAccessibleInterface(&unnamed);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->text(QAccessible::Name), QStringLiteral("Seconds"));
    ASSERT_EQ(plain->childCount(), 2);
    EXPECT_EQ(plain->child(1)->object(), static_cast<QObject*>(unnamed.lineEdit()));
}
