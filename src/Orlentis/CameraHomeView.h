#pragma once

#include "Orlentis/MainWindowModel.h"
#include "Orlentis/StandardWorkspacePages.h"
#include "Orlentis/WorkspaceConfirmations.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>

class QButtonGroup;
class QMessageBox;
class QToolButton;
class QVBoxLayout;

class QStackedWidget;
class QToolBar;

namespace orlentis {

class CameraGroupEditorView;

// The main window ("orlentis-library"): the workspace picker in the toolbar, the page of the
// chosen workspace (the library or the camera editor page in Cameras), the group and Auto Start
// sheets and the alerts. What it shows comes from its `MainWindowModel`; the pages are built by
// the given factories when shown and destroyed when left.
class CameraHomeView : public QMainWindow {
    Q_OBJECT

public:
    struct Context {
        MainWindowModel::Context model;
        // The camera editor, Settings and the Auto Start picker need the application: the scenes
        // add them; a page is built only when it is shown.
        WorkspacePageFactories pages = standardWorkspacePages();
        CameraSnapshotStore* snapshots = nullptr;
        std::function<LocalConfigurationState()> localConfiguration;
        // What the Automations workspace observes.
        AutomationsPageInputs automations;
    };

    explicit CameraHomeView(Context context, QWidget* parent = nullptr);
    ~CameraHomeView() override;

    MainWindowModel& model() { return *m_model; }
    HostedPage* currentPage() const { return m_page; }
    QButtonGroup* picker() const { return m_picker; }
    QToolButton* addMenuButton() const { return m_addButton; }
    CameraGroupEditorView* groupEditor() const;
    QWidget* sheet() const { return m_sheet; }
    // The alert shown now (discard, folder error, deletion or offer), if any.
    QMessageBox* alert() const;

    // The managed viewer stands in for the workspace (and its toolbar) while it is set, with the
    // window filling the screen (F11 gives the screen back); the window owns it, and setting
    // another or none deletes the one before.
    void setManagedViewer(QWidget* viewer);
    QWidget* managedViewer() const { return m_managedViewer; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void rebuildPage();
    void keepToolbarWhole();
    void updatePicker();
    void updateUnsaved();
    void updateSheet();
    void updateDiscardAlert();
    void updateFolderErrorAlert();
    void updateDeletionAlerts();
    void updateOfferAlert();
    QWidget* alertParent() const;
    // A Delete/Cancel alert; `confirm` runs on Delete, Cancel or Escape cancels the pending deletion.
    void showDeletionAlert(const QString& name, const QString& title, const QString& message,
                           std::function<void()> confirm);

    Context m_context;
    MainWindowModel* m_model;
    QWidget* m_pageHost;
    QStackedWidget* m_root = nullptr;
    QToolBar* m_toolbar = nullptr;
    QPointer<QWidget> m_managedViewer;
    QVBoxLayout* m_pageLayout;
    QPointer<HostedPage> m_page;
    std::optional<LibraryPageMemo> m_libraryMemo;
    QString m_pageIdentity;
    QButtonGroup* m_picker;
    QToolButton* m_addButton;
    QPointer<QWidget> m_sheet;
    QString m_sheetIdentity;
    QPointer<QMessageBox> m_discardAlert;
    QPointer<QMessageBox> m_folderAlert;
    QPointer<QMessageBox> m_deletionAlert;
    QPointer<QMessageBox> m_offerAlert;
    QUuid m_offerShown;
    bool m_closeApproved = false;
};

} // namespace orlentis
