#include "OrlentisDesign/SectionKeys.h"

#include "OrlentisDesign/ButtonKeys.h"
#include "OrlentisDesign/DialogKeys.h"
#include "Support/TestEnvironment.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace orlentis;

namespace {

// An editor page as the camera editor builds it: a name, a Connect section (address, password,
// Connect), a filter, a row button, then Save; the page's keys over all of it.
struct Page {
    QWidget page;
    QLineEdit* name = new QLineEdit;
    QWidget* connection = new QWidget;
    QLineEdit* address = new QLineEdit;
    QSpinBox* port = new QSpinBox;
    QPushButton* connect = new QPushButton(QStringLiteral("Connect"));
    QLineEdit* filter = new QLineEdit;
    QToolButton* row = new QToolButton;
    QPushButton* save = new QPushButton(QStringLiteral("Save"));

    Page()
    {
        auto* section = new QVBoxLayout(connection);
        section->addWidget(address);
        section->addWidget(port);
        section->addWidget(connect);
        auto* layout = new QVBoxLayout(&page);
        for (QWidget* widget : std::initializer_list<QWidget*>{name, connection, filter, row, save})
            layout->addWidget(widget);
        row->setFocusPolicy(Qt::StrongFocus);
        DialogKeys::install(page, save);
        SectionKeys::install(*connection, connect);
        SectionKeys::install(*filter, nullptr);
    }
};

} // namespace

TEST(SectionKeys, ReturnInAFieldOfASectionIsItsActionAndAFocusedRowIsPressed)
{
    Page page;
    page.page.show();
    page.page.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page.page));
    QSignalSpy connects(page.connect, &QPushButton::clicked);
    QSignalSpy saves(page.save, &QPushButton::clicked);
    QSignalSpy rows(page.row, &QToolButton::clicked);
    const auto press = [](QWidget* widget) {
        widget->setFocus(Qt::TabFocusReason);
        QTest::keyClick(widget, Qt::Key_Return);
    };

    const struct Case {
        const char* what;
        std::function<void()> act;
        int connects;
        int saves;
        int rows;
    } cases[]{
        {"the address", [&] { press(page.address); }, 1, 0, 0},
        {"the spin box", [&] { press(page.port); }, 2, 0, 0},
        {"Connect off: nothing", [&] { page.connect->setEnabled(false); press(page.address); page.connect->setEnabled(true); }, 2, 0, 0},
        {"Connect hidden: the page saves", [&] { page.connect->hide(); press(page.address); page.connect->show(); }, 2, 1, 0},
        {"the filter: nothing", [&] { press(page.filter); }, 2, 1, 0},
        {"the name: the page saves", [&] { press(page.name); }, 2, 2, 0},
        {"a row: pressed, not Save", [&] { press(page.row); }, 2, 2, 1},
    };
    for (const Case& step : cases) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(connects.size(), step.connects);
        EXPECT_EQ(saves.size(), step.saves);
        EXPECT_EQ(rows.size(), step.rows);
    }
}

TEST(SectionKeys, ReturnPressesAFocusedButtonOutsideAnyDialogKeys)
{
    ButtonKeys::watch();
    QWidget page;
    auto* layout = new QVBoxLayout(&page);
    auto* tool = new QToolButton;
    tool->setFocusPolicy(Qt::StrongFocus);
    auto* segment = new QPushButton(QStringLiteral("Groups"));
    segment->setCheckable(true);
    layout->addWidget(tool);
    layout->addWidget(segment);
    page.show();
    page.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    QSignalSpy tools(tool, &QToolButton::clicked);
    tool->setFocus(Qt::TabFocusReason);
    QTest::keyClick(tool, Qt::Key_Return);
    EXPECT_EQ(tools.size(), 1);
    // A held key presses once.
    QTest::keyPress(tool, Qt::Key_Return, Qt::NoModifier);
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(tool, &repeat);
    QTest::keyRelease(tool, Qt::Key_Return, Qt::NoModifier);
    EXPECT_EQ(tools.size(), 2);
    segment->setFocus(Qt::TabFocusReason);
    QTest::keyClick(segment, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_TRUE(segment->isChecked()) << "Enter on a segment outside a dialog does what Space does";
}
