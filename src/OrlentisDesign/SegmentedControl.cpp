#include "OrlentisDesign/SegmentedControl.h"

#include "OrlentisDesign/ChoiceAccessible.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QPushButton>
#include <QWidget>

namespace orlentis {

namespace {

constexpr const char* kSegmentProperty = "orlentisSegment";

} // namespace

void SegmentedControl::install(QButtonGroup& segments, QWidget& row, const QString& label)
{
    segments.setExclusive(true);
    ChoiceAccessible::adoptGroup(row, label);
    for (QAbstractButton* segment : segments.buttons()) {
        segment->setProperty(kSegmentProperty, true);
        // Inside a dialog a push button presses itself on Return: a segment leaves Return to the
        // form's primary, as a check box does.
        if (auto* push = qobject_cast<QPushButton*>(segment))
            push->setAutoDefault(false);
        ChoiceAccessible::adopt(*segment);
    }
}

bool SegmentedControl::isSegment(const QWidget& widget)
{
    return widget.property(kSegmentProperty).toBool();
}

} // namespace orlentis
