#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLineEdit;

namespace orlentis {

class DesignLabel;
class WorkspaceButton;

// The bar at the top of a setup sheet: the cancelling button at the leading end, the sheet's
// title, and at the trailing end an optional search field and the primary actions.
class CameraSetupToolbar : public QWidget {
    Q_OBJECT
public:
    explicit CameraSetupToolbar(const QString& title, QWidget* parent = nullptr);

    // "Done" or "Cancel": the button that leaves without choosing.
    WorkspaceButton* setCancelAction(const QString& title);
    // A search field with its prompt, before the primary actions.
    QLineEdit* addSearchField(const QString& prompt);
    WorkspaceButton* addPrimaryAction(const QString& title, const QString& symbol = {}, bool prominent = false);

    WorkspaceButton* cancelButton() const { return m_cancel; }
    QLineEdit* searchField() const { return m_search; }
    DesignLabel* titleLabel() const { return m_title; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QHBoxLayout* m_layout = nullptr;
    DesignLabel* m_title = nullptr;
    WorkspaceButton* m_cancel = nullptr;
    QLineEdit* m_search = nullptr;
    int m_trailingIndex = 0;
};

// A modal sheet over a window holding one setup view. The view asks to go with its
// `dismissRequested()` signal; closing the sheet in any way destroys the view, which abandons the
// view's running work.
class CameraSetupSheet : public QDialog {
    Q_OBJECT
public:
    CameraSetupSheet(QWidget* view, const QString& title, QSize minimum, QSize ideal, QWidget* parent = nullptr);
    ~CameraSetupSheet() override;

    QWidget* view() const { return m_view; }

    // Shows `view` in a window-modal sheet over `parent` (not waiting for it).
    static CameraSetupSheet* present(QWidget* parent, QWidget* view, const QString& title, QSize minimum, QSize ideal);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPointer<QWidget> m_view;
};

} // namespace orlentis
