#include "OrlentisDesign/ChoiceAccessible.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QRegularExpression>

namespace orlentis {

namespace {

constexpr const char* kChoiceProperty = "orlentisChoice";
constexpr const char* kChosenProperty = "orlentisChosen";
constexpr const char* kGroupProperty = "orlentisChoiceGroup";

class ChoiceGroupAccessible final : public QAccessibleWidget {
public:
    explicit ChoiceGroupAccessible(QWidget& holder)
        : QAccessibleWidget(&holder, QAccessible::Grouping)
    {
    }
};

QAccessibleInterface* choiceFactory(const QString&, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    if (auto* button = qobject_cast<QAbstractButton*>(widget); button && button->property(kChoiceProperty).toBool())
        return new ChoiceAccessible(*button);
    if (widget->property(kGroupProperty).toBool())
        return new ChoiceGroupAccessible(*widget);
    return nullptr;
}

void installFactory()
{
    static const bool installed = [] {
        QAccessible::installFactory(choiceFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

// An interface made before the widget was a choice (read while it was being built) is made anew,
// at once: the interface a widget has when it shows is the one it keeps.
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

ChoiceAccessible::ChoiceAccessible(QAbstractButton& choice)
    : QAccessibleWidget(&choice, QAccessible::RadioButton)
{
}

void ChoiceAccessible::adopt(QAbstractButton& choice)
{
    installFactory();
    if (choice.property(kChoiceProperty).toBool())
        return;
    choice.setProperty(kChoiceProperty, true);
    forgetOtherInterface<ChoiceAccessible>(choice);
}

void ChoiceAccessible::setChosen(QAbstractButton& choice, bool chosen)
{
    adopt(choice);
    const QVariant was = choice.property(kChosenProperty);
    choice.setProperty(kChosenProperty, chosen);
    if (!was.isValid() || was.toBool() != chosen) {
        QAccessible::State changed;
        changed.checked = true;
        QAccessibleStateChangeEvent event(&choice, changed);
        QAccessible::updateAccessibility(&event);
    }
}

bool ChoiceAccessible::isChoice(const QWidget& widget)
{
    return widget.property(kChoiceProperty).toBool();
}

void ChoiceAccessible::adoptGroup(QWidget& holder, const QString& label)
{
    installFactory();
    holder.setProperty(kGroupProperty, true);
    holder.setAccessibleName(label);
    forgetOtherInterface<ChoiceGroupAccessible>(holder);
}

QString ChoiceAccessible::text(QAccessible::Text kind) const
{
    if (kind != QAccessible::Name)
        return QAccessibleWidget::text(kind);
    if (const QString name = choice()->accessibleName(); !name.isEmpty())
        return name;
    QString shown = choice()->text();
    return shown.remove(QRegularExpression(QStringLiteral("&(?!&)")));
}

QAccessible::State ChoiceAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    const QVariant chosen = choice()->property(kChosenProperty);
    state.checkable = true;
    state.checked = chosen.isValid() ? chosen.toBool() : choice()->isChecked();
    state.pressed = choice()->isDown();
    return state;
}

QStringList ChoiceAccessible::actionNames() const
{
    QStringList names;
    if (choice()->isEnabled())
        names << pressAction() << toggleAction();
    return names + QAccessibleWidget::actionNames();
}

void ChoiceAccessible::doAction(const QString& actionName)
{
    if (actionName == pressAction() || actionName == toggleAction()) {
        if (choice()->isEnabled())
            choice()->click();
        return;
    }
    QAccessibleWidget::doAction(actionName);
}

QAbstractButton* ChoiceAccessible::choice() const
{
    return static_cast<QAbstractButton*>(widget());
}

} // namespace orlentis
