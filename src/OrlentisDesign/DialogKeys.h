#pragma once

#include <QAbstractButton>
#include <QObject>
#include <QPointer>

#include <functional>

class QKeyEvent;
class QWidget;

namespace orlentis {

// The default and cancel keys of a dialog, sheet or editor page: Return and Enter (the keypad's
// too) press its primary button while that is enabled and do nothing while it is off; Escape
// presses its cancel button (or runs its cancel action), which asks about unsaved changes where
// the page does. A key goes to the focused control first: a multi-line field keeps Return for a
// new line, an open list or menu keeps Escape, and a focused push button other than the primary
// takes Return itself (a choice too, on a page whose keys have no primary). Scopes may nest (an editor inside a sheet): the innermost answers.
//
// QDialog's own default button only knows buttons that were inside the dialog when they were made
// default, and a workspace page has no dialog at all, so every dialog, sheet and editor page uses
// this one filter instead. Main thread only.
class DialogKeys final : public QObject {
    Q_OBJECT

public:
    // Installs the keys on `scope` (owned by it). `primary` may be none (a sheet without one);
    // without `cancel`, Escape rejects the scope's dialog, else closes its window.
    static DialogKeys& install(QWidget& scope, QAbstractButton* primary, QAbstractButton* cancel);
    static DialogKeys& install(QWidget& scope, QAbstractButton* primary, std::function<void()> cancel = {});
    // The keys installed on `scope` itself; none when it has none.
    static DialogKeys* of(const QWidget& scope);
    // The keys that answer in `widget`: its own, else those of the nearest scope above it in its
    // window.
    static DialogKeys* governing(const QWidget& widget);

    QWidget* scope() const;
    QAbstractButton* primary() const { return m_primary; }
    void setPrimary(QAbstractButton* primary);
    QAbstractButton* cancelButton() const { return m_cancelButton; }
    void setCancel(QAbstractButton* cancel);

    // What the keys do, for a caller that takes the same key another way (a shortcut).
    bool pressPrimary();
    void cancel();

Q_SIGNALS:
    // Return or Enter pressed the primary button (just before its press).
    void primaryPressed();
    // Escape pressed the cancel button or ran the cancel action (just before it).
    void cancelPressed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit DialogKeys(QWidget& scope);
    bool handle(QKeyEvent& key);

    QPointer<QAbstractButton> m_primary;
    QPointer<QAbstractButton> m_cancelButton;
    std::function<void()> m_cancel;
};

} // namespace orlentis
