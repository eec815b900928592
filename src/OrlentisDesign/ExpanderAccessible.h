#pragma once

#include <QAccessibleWidget>

class QAbstractButton;

namespace orlentis {

// A button that opens and closes a section below it (a disclosure, "Advanced") as assistive
// technology meets it: a push button named by its accessible name or its text, expandable, its
// state expanded or collapsed. A screen reader reads that state as the control's own and hears
// it change; a description saying "Expanded" was read as help text, and a checkable one was a
// check box. A press from a screen reader is a click, as Space. Main thread only.
class ExpanderAccessible final : public QAccessibleWidget {
public:
    explicit ExpanderAccessible(QAbstractButton& expander);

    // Gives `expander` this interface (once for the application: a factory, and an interface made
    // earlier is made anew) and makes `expanded` its state, told when it changes.
    static void setExpanded(QAbstractButton& expander, bool expanded);

    QString text(QAccessible::Text kind) const override;
    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;

private:
    QAbstractButton* expander() const;
};

} // namespace orlentis
