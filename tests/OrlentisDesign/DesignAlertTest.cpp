#include "OrlentisDesign/DesignAlert.h"

#include "OrlentisDesign/Appearance.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

using namespace orlentis;

// A delete confirmation: no icon anywhere, Cancel answers Return and Escape, Delete is red and
// announced as destructive, and the box is wide enough for its title on one line.
TEST(DesignAlertTest, DeleteConfirmationLooksAndAnswersAsTheKitSays)
{
    QMessageBox alert;
    alert.setWindowTitle(QStringLiteral("Delete Empty Folder?"));
    alert.setText(QStringLiteral("Delete Empty Folder?"));
    alert.setInformativeText(QStringLiteral("Garden <b>Shed</b>"));
    alert.setIcon(QMessageBox::Warning);
    QPushButton* remove = alert.addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
    QPushButton* cancel = alert.addButton(QMessageBox::Cancel);
    cancel->setIcon(alert.style()->standardIcon(QStyle::SP_DialogCancelButton));
    DesignAlert::style(alert);

    EXPECT_EQ(alert.icon(), QMessageBox::NoIcon);
    for (QAbstractButton* button : alert.buttons())
        EXPECT_TRUE(button->icon().isNull()) << button->text().toStdString();
    EXPECT_EQ(alert.defaultButton(), cancel);
    EXPECT_EQ(alert.escapeButton(), cancel);
    EXPECT_TRUE(DesignAlert::isDestructive(*remove));
    EXPECT_FALSE(DesignAlert::isDestructive(*cancel));
    EXPECT_EQ(remove->palette().color(QPalette::Active, QPalette::ButtonText), Appearance::shared().systemRed());
    // The red says it to the eye; the message says it in words (a "Destructive" read aloud says nothing).
    EXPECT_EQ(remove->accessibleDescription(), QString());
    EXPECT_EQ(alert.textFormat(), Qt::PlainText);
    auto* message = alert.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    ASSERT_TRUE(message);
    EXPECT_EQ(message->textFormat(), Qt::PlainText) << "names come from records";

    alert.show();
    QApplication::processEvents();
    auto* title = alert.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    ASSERT_TRUE(title);
    EXPECT_GE(title->width(), QFontMetrics(title->font()).horizontalAdvance(alert.text()));
    EXPECT_GE(alert.width(), DesignAlert::kMinimumTextWidth);
    // Its button box is no focus proxy: a screen reader read it, unnamed, as focused beside the
    // button that is.
    auto* box = alert.findChild<QDialogButtonBox*>();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->focusProxy(), nullptr);
    QTest::keyClick(&alert, Qt::Key_Escape);
    EXPECT_EQ(alert.clickedButton(), cancel);
}

// A dialog's buttons: theme icons go, a destructive button turns red, an existing default stays
// and otherwise Cancel takes Return.
TEST(DesignAlertTest, DialogButtonsLoseThemeIconsAndKeepTheirDefault)
{
    QDialogButtonBox form(QDialogButtonBox::Cancel | QDialogButtonBox::Save);
    form.button(QDialogButtonBox::Save)->setIcon(form.style()->standardIcon(QStyle::SP_DialogSaveButton));
    form.button(QDialogButtonBox::Save)->setDefault(true);
    DesignAlert::style(form);
    for (QAbstractButton* button : form.buttons())
        EXPECT_TRUE(button->icon().isNull());
    EXPECT_TRUE(form.button(QDialogButtonBox::Save)->isDefault());
    EXPECT_FALSE(form.button(QDialogButtonBox::Cancel)->isDefault());
    // Not the focus proxy of its Save: a screen reader read the unnamed box as focused beside it.
    EXPECT_EQ(form.focusProxy(), nullptr);

    QDialogButtonBox confirm;
    QPushButton* cancel = confirm.addButton(QDialogButtonBox::Cancel);
    QPushButton* discard = confirm.addButton(QStringLiteral("Discard"), QDialogButtonBox::DestructiveRole);
    DesignAlert::style(confirm);
    EXPECT_TRUE(cancel->isDefault());
    EXPECT_TRUE(DesignAlert::isDestructive(*discard));
}

// A new alert sits window-modal over its parent, goes when it closes, and shows a title and a
// message that look like markup as the characters they are.
TEST(DesignAlertTest, ANewAlertIsWindowModalGoesWhenClosedAndShowsItsTextsAsTyped)
{
    QWidget parent;
    const QString title = QStringLiteral("Delete <i>Porch</i>?");
    const QString message = QStringLiteral("Garden <b>Shed</b> &amp; more");
    QPointer<QMessageBox> alert = DesignAlert::create(parent, QStringLiteral("test-alert"), title, message);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->parentWidget(), &parent);
    EXPECT_EQ(alert->objectName(), QStringLiteral("test-alert"));
    EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
    EXPECT_EQ(alert->text(), title);
    EXPECT_EQ(alert->informativeText(), message);
    for (QLabel* label : alert->findChildren<QLabel*>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();

    alert->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    DesignAlert::style(*alert);
    alert->open();
    QApplication::processEvents();
    alert->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return alert.isNull(); }, 5000)) << "an alert closed is deleted";
}
