#include "OrlentisDesign/PageFocus.h"

#include "Support/TestEnvironment.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

using namespace orlentis;

namespace {

// A window with a toolbar button, then the page.
struct Window {
    QWidget window;
    QPushButton* toolbar = new QPushButton(QStringLiteral("Cameras"));
    QWidget* page = new QWidget;
    QVBoxLayout* rows = new QVBoxLayout(page);

    Window()
    {
        auto* layout = new QVBoxLayout(&window);
        toolbar->setObjectName(QStringLiteral("toolbar"));
        layout->addWidget(toolbar);
        layout->addWidget(page);
    }

    template <typename T>
    T* add(const QString& name)
    {
        auto* widget = new T;
        widget->setObjectName(name);
        rows->addWidget(widget);
        return widget;
    }

    bool show()
    {
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }
};

QString nameOf(const QWidget* widget)
{
    return widget ? widget->objectName() : QStringLiteral("(none)");
}

} // namespace

// The page's first field that takes typing, else its first control; never a control outside the
// page, a hidden, disabled or read-only one, or a scroll area.
TEST(PageFocusTest, FirstFieldElseFirstControlOfThePage)
{
    struct Case {
        const char* name;
        std::function<void(Window&)> fill;
        QString first;
    };
    const Case cases[]{
        {"field after buttons",
         [](Window& w) {
             w.add<QPushButton>(QStringLiteral("back"));
             w.add<QLineEdit>(QStringLiteral("name"));
         },
         QStringLiteral("name")},
        {"buttons only",
         [](Window& w) {
             w.add<QPushButton>(QStringLiteral("back"));
             w.add<QPushButton>(QStringLiteral("save"));
         },
         QStringLiteral("back")},
        {"hidden and disabled skipped, a read-only field is no field",
         [](Window& w) {
             w.add<QPushButton>(QStringLiteral("hidden"))->hide();
             w.add<QPushButton>(QStringLiteral("disabled"))->setEnabled(false);
             w.add<QPushButton>(QStringLiteral("save"));
             w.add<QLineEdit>(QStringLiteral("readOnly"))->setReadOnly(true);
         },
         QStringLiteral("save")},
        {"scroll area is no control",
         [](Window& w) {
             auto* area = w.add<QScrollArea>(QStringLiteral("area"));
             auto* inside = new QPushButton(QStringLiteral("Inside"));
             inside->setObjectName(QStringLiteral("inside"));
             area->setWidget(inside);
         },
         QStringLiteral("inside")},
        {"nothing to focus", [](Window&) {}, QStringLiteral("(none)")},
        // The window's tab order, not the chain from the page on: here a control of the page comes
        // before the page itself.
        {"the window's tab order puts a later control first",
         [](Window& w) {
             w.add<QPushButton>(QStringLiteral("back"));
             QWidget::setTabOrder(w.toolbar, w.add<QPushButton>(QStringLiteral("save")));
         },
         QStringLiteral("save")},
        // Its controls are shown only with the page: a page hidden has none to take the focus.
        {"a hidden page",
         [](Window& w) {
             w.add<QPushButton>(QStringLiteral("save"));
             w.page->hide();
         },
         QStringLiteral("(none)")},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        Window w;
        entry.fill(w);
        ASSERT_TRUE(w.show());
        EXPECT_EQ(nameOf(PageFocus::firstControl(w.page)), entry.first);
    }
}

// A page replaced under the focus: held by its owner, then given to the new page's first field as
// soon as the page shows one, a turn later included; focus moved meanwhile stays where it went.
TEST(PageFocusTest, HeldFocusEntersTheNewPage)
{
    Window w;
    auto* old = w.add<QPushButton>(QStringLiteral("newAction"));
    ASSERT_TRUE(w.show());
    old->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(test::waitUntil([&] { return old->hasFocus(); }));

    EXPECT_FALSE(PageFocus::hold(&w.window, w.toolbar)) << "focus is not in the toolbar";
    ASSERT_TRUE(PageFocus::hold(w.page, w.page));
    old->hide();
    EXPECT_TRUE(w.page->hasFocus()) << "held, not handed to the window's next control";
    EXPECT_TRUE(PageFocus::isWithin(w.page));

    // The new page's field comes a turn later.
    QLineEdit* name = nullptr;
    QTimer::singleShot(0, w.page, [&] { name = w.add<QLineEdit>(QStringLiteral("name")); });
    PageFocus::enter(w.page);
    EXPECT_TRUE(test::waitUntil([&] { return name && name->hasFocus(); })) << nameOf(QApplication::focusWidget()).toStdString();

    // A person who moved on before the new page showed a control keeps the focus where it went.
    Window other;
    ASSERT_TRUE(other.show());
    other.page->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(test::waitUntil([&] { return other.page->hasFocus(); }));
    QLineEdit* later = nullptr;
    QTimer::singleShot(0, other.page, [&] { later = other.add<QLineEdit>(QStringLiteral("later")); });
    PageFocus::enter(other.page);
    other.toolbar->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(test::waitUntil([&] { return later != nullptr; }));
    for (int turn = 0; turn < 20; ++turn)
        QCoreApplication::processEvents();
    EXPECT_EQ(nameOf(QApplication::focusWidget()), QStringLiteral("toolbar"));
}

// A list built again while its window is inactive (an alert over it) keeps the focus on the same
// control: shown at once, so the window's activation gives the focus to it and not to its first
// tab stop, however soon the activation comes.
TEST(PageFocusTest, AListBuiltAgainUnderAnAlertHandsTheFocusBackOnActivation)
{
    Window window;
    auto build = [&] {
        auto* section = new QWidget;
        auto* inner = new QVBoxLayout(section);
        auto* edit = new QPushButton(QStringLiteral("Edit"));
        edit->setObjectName(QStringLiteral("edit"));
        auto* remove = new QPushButton(QStringLiteral("Remove"));
        remove->setObjectName(QStringLiteral("remove"));
        inner->addWidget(edit);
        inner->addWidget(remove);
        window.rows->addWidget(section);
        return remove;
    };
    QPushButton* remove = build();
    ASSERT_TRUE(window.show());
    remove->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(test::waitUntil([&] { return remove->hasFocus(); }));

    QWidget alert;
    alert.show();
    alert.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&alert));
    const PageFocus::Place place = PageFocus::placeOfFocus(*window.rows);
    ASSERT_EQ(place.objectName, QStringLiteral("remove"));
    while (QLayoutItem* item = window.rows->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    QPushButton* again = build();
    ASSERT_TRUE(PageFocus::restore(place, *window.rows));
    // What the window gives the focus to when it is activated before the next event-loop pass.
    EXPECT_EQ(window.window.focusWidget(), again);
    EXPECT_TRUE(again->isVisible()) << "the window's focus widget is not shown yet: activation skips it";

    alert.hide();
    window.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window.window));
    EXPECT_TRUE(test::waitUntil([&] { return again->hasFocus(); })) << "focus on " << nameOf(QApplication::focusWidget()).toStdString();
}
