#include "OrlentisDesign/DialogKeys.h"

#include "OrlentisDesign/ButtonKeys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPushButton>
#include <QWidget>

namespace orlentis {

namespace {

constexpr const char* kKeysObjectName = "orlentis.dialogKeys";

bool isPlain(const QKeyEvent& key)
{
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    return modifiers == Qt::NoModifier;
}

} // namespace

DialogKeys::DialogKeys(QWidget& scope)
    : QObject(&scope)
{
    setObjectName(QString::fromLatin1(kKeysObjectName));
    scope.installEventFilter(this);
}

DialogKeys& DialogKeys::install(QWidget& scope, QAbstractButton* primary, QAbstractButton* cancel)
{
    DialogKeys& keys = install(scope, primary);
    keys.setCancel(cancel);
    return keys;
}

DialogKeys& DialogKeys::install(QWidget& scope, QAbstractButton* primary, std::function<void()> cancel)
{
    DialogKeys* keys = of(scope);
    if (!keys)
        keys = new DialogKeys(scope);
    keys->setPrimary(primary);
    keys->m_cancelButton = nullptr;
    keys->m_cancel = std::move(cancel);
    return *keys;
}

DialogKeys* DialogKeys::of(const QWidget& scope)
{
    return scope.findChild<DialogKeys*>(QString::fromLatin1(kKeysObjectName), Qt::FindDirectChildrenOnly);
}

DialogKeys* DialogKeys::governing(const QWidget& widget)
{
    for (const QWidget* at = &widget; at; at = at->parentWidget()) {
        if (DialogKeys* keys = of(*at))
            return keys;
        if (at->isWindow())
            break;
    }
    return nullptr;
}

QWidget* DialogKeys::scope() const
{
    return static_cast<QWidget*>(parent());
}

void DialogKeys::setPrimary(QAbstractButton* primary)
{
    m_primary = primary;
    // Qt's own default button would answer a Return this filter lets through (a focused check
    // box ignores it), and draws the ring of a default: one default, the primary. Set again even
    // when it is one already: a view made before the dialog it goes into told no dialog, which then
    // makes its first button the default as it shows (a sheet's Cancel).
    if (auto* push = qobject_cast<QPushButton*>(primary)) {
        push->setDefault(false);
        push->setDefault(true);
    }
}

void DialogKeys::setCancel(QAbstractButton* cancel)
{
    m_cancelButton = cancel;
    m_cancel = nullptr;
}

bool DialogKeys::pressPrimary()
{
    if (!m_primary || !m_primary->isEnabled() || !m_primary->isVisible())
        return false;
    // The press may close the scope and free this object: nothing is touched after it.
    QPointer<QAbstractButton> primary = m_primary;
    Q_EMIT primaryPressed();
    if (primary)
        primary->click();
    return true;
}

void DialogKeys::cancel()
{
    if (m_cancelButton) {
        // A Cancel that is off (while saving) is off for Escape too. The press may free this object.
        if (m_cancelButton->isEnabled()) {
            QPointer<QAbstractButton> cancel = m_cancelButton;
            Q_EMIT cancelPressed();
            if (cancel)
                cancel->click();
        }
        return;
    }
    Q_EMIT cancelPressed();
    if (m_cancel) {
        const auto action = m_cancel;
        action();
        return;
    }
    if (auto* dialog = qobject_cast<QDialog*>(scope()))
        dialog->reject();
    else if (QWidget* window = scope()->window())
        window->close();
}

bool DialogKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent() && event->type() == QEvent::KeyPress)
        return handle(static_cast<QKeyEvent&>(*event));
    return QObject::eventFilter(watched, event);
}

bool DialogKeys::handle(QKeyEvent& key)
{
    const bool confirm = key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
    const bool escape = key.key() == Qt::Key_Escape;
    if ((!confirm && !escape) || !isPlain(key))
        return false;
    key.accept();
    // A held key would press again and again, into whatever shows next.
    if (key.isAutoRepeat())
        return true;
    if (escape) {
        cancel();
        return true;
    }
    // A focused button other than the primary is the one a person means (Qt's dialogs press an
    // auto-default button themselves; a workspace page's buttons and a picker's rows let Return
    // through); a choice leaves Return to the primary, where there is one.
    QWidget* focus = QApplication::focusWidget();
    auto* focusedButton = qobject_cast<QAbstractButton*>(focus);
    if (focusedButton && focusedButton != m_primary && ButtonKeys::takesReturn(*focusedButton, !m_primary.isNull())
        && scope()->isAncestorOf(focusedButton)) {
        ButtonKeys::press(*focusedButton);
        return true;
    }
    pressPrimary();
    return true;
}

} // namespace orlentis
