#include "OrlentisDesign/ComboBoxAccessible.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>

namespace orlentis {

namespace {

constexpr const char* kAdopted = "orlentisComboBoxAccessible";

QAccessibleInterface* comboBoxFactory(const QString&, QObject* object)
{
    auto* box = qobject_cast<QComboBox*>(object);
    if (box && box->property(kAdopted).toBool())
        return new ComboBoxAccessible(*box);
    return nullptr;
}

} // namespace

ComboBoxAccessible::ComboBoxAccessible(QComboBox& comboBox)
    : QAccessibleWidget(&comboBox, QAccessible::ComboBox)
{
}

void ComboBoxAccessible::adopt(QComboBox& comboBox)
{
    static const bool installed = [] {
        QAccessible::installFactory(comboBoxFactory);
        return true;
    }();
    Q_UNUSED(installed);
    if (comboBox.property(kAdopted).toBool())
        return;
    comboBox.setProperty(kAdopted, true);
    // An interface made before (Qt's, named by the text) is dropped: the next query makes this one.
    if (QAccessibleInterface* existing = QAccessible::queryAccessibleInterface(&comboBox);
        existing && !dynamic_cast<ComboBoxAccessible*>(existing))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(existing));
}

QComboBox* ComboBoxAccessible::comboBox() const
{
    return static_cast<QComboBox*>(object());
}

QString ComboBoxAccessible::text(QAccessible::Text text) const
{
    QComboBox* box = comboBox();
    switch (text) {
    case QAccessible::Name:
        // A box without a label of its own is still read by its choice.
        return box->accessibleName().isEmpty() ? box->currentText() : box->accessibleName();
    case QAccessible::Value:
        return box->isEditable() && box->lineEdit() ? box->lineEdit()->text() : box->currentText();
    default:
        return QAccessibleWidget::text(text);
    }
}

QAccessible::State ComboBoxAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    QComboBox* box = comboBox();
    state.expandable = true;
    const bool open = box->view() && box->view()->isVisible();
    state.expanded = open;
    state.collapsed = !open;
    state.editable = box->isEditable();
    state.hasPopup = true;
    return state;
}

int ComboBoxAccessible::childCount() const
{
    return comboBox()->isEditable() && comboBox()->lineEdit() ? 2 : 1;
}

QAccessibleInterface* ComboBoxAccessible::child(int index) const
{
    QComboBox* box = comboBox();
    if (index == 0)
        return box->view() ? QAccessible::queryAccessibleInterface(box->view()) : nullptr;
    if (index == 1 && box->isEditable() && box->lineEdit())
        return QAccessible::queryAccessibleInterface(box->lineEdit());
    return nullptr;
}

int ComboBoxAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    if (!child)
        return -1;
    QComboBox* box = comboBox();
    if (box->view() && child->object() == box->view())
        return 0;
    if (box->isEditable() && box->lineEdit() && child->object() == box->lineEdit())
        return 1;
    return -1;
}

QAccessibleInterface* ComboBoxAccessible::childAt(int x, int y) const
{
    QComboBox* box = comboBox();
    if (box->isEditable() && box->lineEdit()) {
        const QRect field(box->lineEdit()->mapToGlobal(QPoint(0, 0)), box->lineEdit()->size());
        if (field.contains(x, y))
            return child(1);
    }
    return nullptr;
}

QStringList ComboBoxAccessible::actionNames() const
{
    return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
}

void ComboBoxAccessible::doAction(const QString& actionName)
{
    QComboBox* box = comboBox();
    if (actionName == showMenuAction() || actionName == pressAction()) {
        if (!box->isEnabled())
            return;
        if (box->view() && box->view()->isVisible())
            box->hidePopup();
        else
            box->showPopup();
        return;
    }
    QAccessibleWidget::doAction(actionName);
}

QStringList ComboBoxAccessible::keyBindingsForAction(const QString&) const
{
    return {};
}

} // namespace orlentis
