#include "OrlentisDesign/SegmentedControl.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QButtonGroup>
#include <QPushButton>
#include <QRegularExpression>
#include <QWidget>

namespace orlentis {

namespace {

constexpr const char* kSegmentProperty = "orlentisSegment";
constexpr const char* kRowProperty = "orlentisSegmentedControl";

// Qt reads a checkable push or tool button as a check box: a segment is one choice of several.
class SegmentAccessible final : public QAccessibleWidget {
public:
    explicit SegmentAccessible(QAbstractButton& segment)
        : QAccessibleWidget(&segment, QAccessible::RadioButton)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind != QAccessible::Name)
            return QAccessibleWidget::text(kind);
        if (const QString name = segment()->accessibleName(); !name.isEmpty())
            return name;
        QString shown = segment()->text();
        return shown.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = segment()->isChecked();
        state.pressed = segment()->isDown();
        return state;
    }

    QStringList actionNames() const override
    {
        QStringList names;
        if (segment()->isEnabled())
            names << pressAction() << toggleAction();
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& actionName) override
    {
        // Choosing is a click, as Space: the owner hears it through its group.
        if (segment()->isEnabled() && (actionName == pressAction() || actionName == toggleAction())) {
            segment()->click();
            return;
        }
        QAccessibleWidget::doAction(actionName);
    }

private:
    QAbstractButton* segment() const { return static_cast<QAbstractButton*>(widget()); }
};

class GroupAccessible final : public QAccessibleWidget {
public:
    explicit GroupAccessible(QWidget& row)
        : QAccessibleWidget(&row, QAccessible::Grouping)
    {
    }
};

QAccessibleInterface* segmentFactory(const QString&, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    if (auto* button = qobject_cast<QAbstractButton*>(widget); button && button->property(kSegmentProperty).toBool())
        return new SegmentAccessible(*button);
    if (widget->property(kRowProperty).toBool())
        return new GroupAccessible(*widget);
    return nullptr;
}

// An interface made before the control was one (read while it was being built) is made anew, at
// once: the interface a control has when it shows is the one it keeps.
template <typename Interface>
void forgetOtherInterface(QWidget& widget)
{
    QAccessibleInterface* existing = QAccessible::queryAccessibleInterface(&widget);
    if (existing && !dynamic_cast<Interface*>(existing)) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(existing));
        QAccessible::queryAccessibleInterface(&widget);
    }
}

} // namespace

void SegmentedControl::install(QButtonGroup& segments, QWidget& row, const QString& label)
{
    static const bool installed = [] {
        QAccessible::installFactory(segmentFactory);
        return true;
    }();
    Q_UNUSED(installed);
    segments.setExclusive(true);
    row.setProperty(kRowProperty, true);
    row.setAccessibleName(label);
    forgetOtherInterface<GroupAccessible>(row);
    for (QAbstractButton* segment : segments.buttons()) {
        segment->setProperty(kSegmentProperty, true);
        // Inside a dialog a push button presses itself on Return: a segment leaves Return to the
        // form's primary, as a check box does.
        if (auto* push = qobject_cast<QPushButton*>(segment))
            push->setAutoDefault(false);
        forgetOtherInterface<SegmentAccessible>(*segment);
    }
}

bool SegmentedControl::isSegment(const QWidget& widget)
{
    return widget.property(kSegmentProperty).toBool();
}

} // namespace orlentis
