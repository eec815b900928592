#include "OrlentisDesign/BlockedWindowActivation.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

using namespace orlentis;

namespace {

void showAndActivate(QWidget& window)
{
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

} // namespace

// The platform reports a press on a window as that window's activation; where a modal dialog
// blocks it, the dialog comes back to the front with the keyboard, and only then.
TEST(BlockedWindowActivationTest, APressOnABlockedWindowGivesTheKeyboardBackToItsDialog)
{
    BlockedWindowActivation::install();
    BlockedWindowActivation::install(); // once is enough
    EXPECT_EQ(qApp->findChildren<BlockedWindowActivation*>().size(), 1);

    enum class Opened { sheet, alertOverSheet, applicationModal, nonModal, sheetOfOtherWindow };
    const struct {
        const char* name;
        Opened opened;
        bool pressOther; // the press goes to the other window
        const char* active; // "window", "other", "sheet" or "alert" afterwards
    } cases[] = {
        {"a sheet on the pressed window", Opened::sheet, false, "sheet"},
        {"an alert over that sheet", Opened::alertOverSheet, false, "alert"},
        {"an application-modal dialog, another window pressed", Opened::applicationModal, true, "sheet"},
        {"a dialog that blocks nothing", Opened::nonModal, false, "window"},
        {"a sheet of another window", Opened::sheetOfOtherWindow, false, "window"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto window = std::make_unique<QWidget>();
        window->setGeometry(40, 40, 500, 400);
        auto other = std::make_unique<QWidget>();
        other->setGeometry(600, 40, 300, 300);
        ASSERT_NO_FATAL_FAILURE(showAndActivate(*other));
        ASSERT_NO_FATAL_FAILURE(showAndActivate(*window));

        auto* sheet = new QDialog(c.opened == Opened::sheetOfOtherWindow ? other.get() : window.get());
        sheet->setWindowModality(c.opened == Opened::applicationModal ? Qt::ApplicationModal
                                 : c.opened == Opened::nonModal       ? Qt::NonModal
                                                                      : Qt::WindowModal);
        sheet->resize(200, 100);
        ASSERT_NO_FATAL_FAILURE(showAndActivate(*sheet));
        QMessageBox* alert = nullptr;
        if (c.opened == Opened::alertOverSheet) {
            alert = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Discard?"), QString(), QMessageBox::Ok, sheet);
            alert->setWindowModality(Qt::WindowModal);
            ASSERT_NO_FATAL_FAILURE(showAndActivate(*alert));
        }

        QWidget* pressed = c.pressOther ? other.get() : window.get();
        pressed->activateWindow();
        const QString wanted = QString::fromLatin1(c.active);
        QWidget* expected = wanted == u"sheet" ? static_cast<QWidget*>(sheet)
                            : wanted == u"alert" ? static_cast<QWidget*>(alert)
                                                 : pressed;
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == expected; }, 5000))
            << "active: " << (QApplication::activeWindow() ? QApplication::activeWindow()->metaObject()->className() : "none");
        // And it stays there: nothing hands it back and forth.
        QTest::qWait(50);
        EXPECT_EQ(QApplication::activeWindow(), expected);
        EXPECT_EQ(BlockedWindowActivation::blockingDialog(pressed->windowHandle()),
                  expected == pressed ? nullptr : expected);
    }
}
