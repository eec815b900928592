#pragma once

#include <QAccessibleWidget>

class QComboBox;

namespace orlentis {

// A combo box as assistive technology meets it: named by its label (its accessible name), its
// choice as its value. Qt names a combo box by its current text on Linux, leaving the label to a
// relation, so a screen reader's tree showed "POST" where the person needs "HTTP method". The
// rest is Qt's: the list of choices as the child, so a change of choice is read from its
// selection, the text field of an editable box, the menu opened by its action. Main thread only.
class ComboBoxAccessible final : public QAccessibleWidget {
public:
    explicit ComboBoxAccessible(QComboBox& comboBox);

    // Gives `comboBox` this interface (once for the application: a factory, and an interface made
    // earlier is dropped). The design style calls it for every combo box it polishes.
    static void adopt(QComboBox& comboBox);

    QString text(QAccessible::Text text) const override;
    QAccessible::State state() const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;

    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString& actionName) const override;

private:
    QComboBox* comboBox() const;
};

} // namespace orlentis
