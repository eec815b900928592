#pragma once

#include <QAccessibleWidget>

class QAbstractButton;
class QString;

namespace orlentis {

// A button that is one choice of several (a segment, a settings row of a list, a sidebar row, a
// tile, a chip) as assistive technology meets it: a radio button named by its accessible name or
// its text, checked while chosen, in a group named by the list's label. Qt reads a checkable
// button as a check box, and a plain one as a push button with no state at all. Chosen is the
// button's checked state unless its owner decides the choice itself (`setChosen`, for a button
// that is not checkable). A press or toggle from a screen reader is a click, as Space: the owner
// hears it as from a person. Main thread only.
class ChoiceAccessible final : public QAccessibleWidget {
public:
    explicit ChoiceAccessible(QAbstractButton& choice);

    // Gives `choice` this interface (once for the application: a factory, and an interface made
    // earlier, while the button was being built, is made anew at once).
    static void adopt(QAbstractButton& choice);
    // Adopts `choice` and makes `chosen` its state, told to assistive technology when it changes.
    static void setChosen(QAbstractButton& choice, bool chosen);
    static bool isChoice(const QWidget& widget);
    // Makes `holder` (the widget the choices sit in) their group, named `label`.
    static void adoptGroup(QWidget& holder, const QString& label);

    QString text(QAccessible::Text kind) const override;
    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;

private:
    QAbstractButton* choice() const;
};

} // namespace orlentis
