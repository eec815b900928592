#include "OrlentisDesign/ExpanderAccessible.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QRegularExpression>

namespace orlentis {

namespace {

constexpr const char* kExpandedProperty = "orlentisExpanded";

QAccessibleInterface* expanderFactory(const QString&, QObject* object)
{
    auto* button = qobject_cast<QAbstractButton*>(object);
    if (button && button->property(kExpandedProperty).isValid())
        return new ExpanderAccessible(*button);
    return nullptr;
}

} // namespace

ExpanderAccessible::ExpanderAccessible(QAbstractButton& expander)
    : QAccessibleWidget(&expander, QAccessible::Button)
{
}

void ExpanderAccessible::setExpanded(QAbstractButton& expander, bool expanded)
{
    static const bool installed = [] {
        QAccessible::installFactory(expanderFactory);
        return true;
    }();
    Q_UNUSED(installed);
    const QVariant was = expander.property(kExpandedProperty);
    expander.setProperty(kExpandedProperty, expanded);
    if (!was.isValid()) {
        // Made anew at once: the interface read while the button was built was Qt's.
        if (QAccessibleInterface* existing = QAccessible::queryAccessibleInterface(&expander);
            existing && !dynamic_cast<ExpanderAccessible*>(existing)) {
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(existing));
            QAccessible::queryAccessibleInterface(&expander);
        }
        return;
    }
    if (was.toBool() != expanded) {
        QAccessible::State changed;
        changed.expanded = true;
        changed.collapsed = true;
        QAccessibleStateChangeEvent event(&expander, changed);
        QAccessible::updateAccessibility(&event);
    }
}

QString ExpanderAccessible::text(QAccessible::Text kind) const
{
    if (kind != QAccessible::Name)
        return QAccessibleWidget::text(kind);
    if (const QString name = expander()->accessibleName(); !name.isEmpty())
        return name;
    QString shown = expander()->text();
    return shown.remove(QRegularExpression(QStringLiteral("&(?!&)")));
}

QAccessible::State ExpanderAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    const bool expanded = expander()->property(kExpandedProperty).toBool();
    state.expandable = true;
    state.expanded = expanded;
    state.collapsed = !expanded;
    state.pressed = expander()->isDown();
    return state;
}

QStringList ExpanderAccessible::actionNames() const
{
    QStringList names;
    if (expander()->isEnabled())
        names << pressAction();
    return names + QAccessibleWidget::actionNames();
}

void ExpanderAccessible::doAction(const QString& actionName)
{
    if (actionName == pressAction()) {
        if (expander()->isEnabled())
            expander()->click();
        return;
    }
    QAccessibleWidget::doAction(actionName);
}

QAbstractButton* ExpanderAccessible::expander() const
{
    return static_cast<QAbstractButton*>(widget());
}

} // namespace orlentis
