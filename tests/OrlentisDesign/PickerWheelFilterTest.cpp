#include "OrlentisDesign/PickerWheelFilter.h"

#include "OrlentisDesign/DesignStyle.h"

#include <QApplication>
#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace orlentis;

namespace {

// One notch down, delivered as the window system delivers it: spontaneous, so QApplication hands
// an ignored wheel on to the parents.
void wheelDown(QWidget& widget)
{
    const QPointF centre = QRectF(widget.rect()).center();
    QWheelEvent wheel(centre, widget.mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    qApp->notify(&widget, &wheel);
}

struct PickerCase {
    const char* name;
    std::function<QWidget*()> make;
    std::function<int(const QWidget&)> value;
};

} // namespace

// A page scrolled with the wheel passes over its pickers without changing them; a picker focused by
// a click or Tab takes the wheel as before, and the page stays put.
TEST(PickerWheelFilterTest, UnfocusedPickersLeaveTheWheelToThePage)
{
    const PickerCase cases[] = {
        {"combo box",
         [] {
             auto* combo = new QComboBox;
             combo->addItems({QStringLiteral("Equals"), QStringLiteral("Contains"), QStringLiteral("Is present")});
             return combo;
         },
         [](const QWidget& widget) { return static_cast<const QComboBox&>(widget).currentIndex(); }},
        {"spin box",
         [] {
             auto* spin = new QSpinBox;
             spin->setRange(0, 100);
             spin->setValue(50);
             return spin;
         },
         [](const QWidget& widget) { return static_cast<const QSpinBox&>(widget).value(); }},
        {"slider",
         [] {
             auto* slider = new QSlider(Qt::Horizontal);
             slider->setRange(0, 100);
             slider->setValue(50);
             return slider;
         },
         [](const QWidget& widget) { return static_cast<const QSlider&>(widget).value(); }},
    };
    DesignStyle style;
    for (const PickerCase& pickerCase : cases) {
        SCOPED_TRACE(pickerCase.name);
        QScrollArea page;
        page.resize(320, 200);
        auto* column = new QWidget;
        auto* layout = new QVBoxLayout(column);
        auto* field = new QComboBox;
        field->setStyle(&style);
        QWidget* picker = pickerCase.make();
        picker->setStyle(&style);
        layout->addWidget(field);
        layout->addWidget(picker);
        layout->addSpacing(1000);
        page.setWidget(column);
        page.setWidgetResizable(true);
        page.show();
        page.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
        field->setFocus(Qt::OtherFocusReason);

        EXPECT_EQ(picker->focusPolicy(), Qt::StrongFocus) << "the wheel gives no focus";
        const int before = pickerCase.value(*picker);
        wheelDown(*picker);
        EXPECT_EQ(pickerCase.value(*picker), before);
        EXPECT_FALSE(picker->hasFocus());
        const int scrolled = page.verticalScrollBar()->value();
        EXPECT_GT(scrolled, 0) << "the page scrolls instead";

        picker->setFocus(Qt::TabFocusReason);
        wheelDown(*picker);
        EXPECT_NE(pickerCase.value(*picker), before);
        EXPECT_EQ(page.verticalScrollBar()->value(), scrolled);
    }
}

// Scroll bars are sliders too, and keep scrolling under the pointer without focus.
TEST(PickerWheelFilterTest, ScrollBarsStillTakeTheWheel)
{
    DesignStyle style;
    QScrollBar bar(Qt::Vertical);
    bar.setStyle(&style);
    bar.setRange(0, 100);
    bar.resize(16, 200);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    wheelDown(bar);
    EXPECT_GT(bar.value(), 0);
}
