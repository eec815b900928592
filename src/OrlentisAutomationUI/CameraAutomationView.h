#pragma once

#include "OrlentisAutomation/AutomationWorkspaceModel.h"
#include "OrlentisAutomationUI/AutomationSectionContext.h"
#include "OrlentisAutomationUI/CameraActionExecutionView.h"
#include "OrlentisDesign/PageFocus.h"
#include "OrlentisDesign/WorkspaceNavigationItem.h"
#include "OrlentisShellSeams/WorkspacePages.h"

#include <QMessageBox>
#include <QPointer>
#include <QStringList>

#include <functional>


class QVBoxLayout;

namespace orlentis {

class AutomationSectionPage;
class WorkspaceSectionBar;
class WorkspaceSidebar;

// What a pushed page gets from the workspace: going back (never guarded) and navigating further
// (guarded while a page reports unsaved edits).
struct AutomationPageCallbacks {
    std::function<void()> goBack;
    std::function<void(const NavigationIntent&)> navigate;
};

// Builds the page of a pushed destination other than a run's page. `camera` is the destination's
// camera when the workspace's cameras hold it (none for an action; for a sample, possibly none).
using AutomationPushedPageFactory = std::function<HostedPage*(const AutomationDestination& destination,
                                                              const CameraRecord* camera,
                                                              const AutomationPageCallbacks& callbacks,
                                                              const AutomationSectionContext& context)>;

// The Automations workspace of the main window: the section list (a sidebar from 900 wide, else
// a bar above the page), the page of the section or of the last pushed destination, the
// "Discard unsaved changes?" guard and the "Delete action?" question. It observes the automation
// and camera catalogs and draws its pages again, from the event loop, when they publish.
class CameraAutomationView final : public HostedPage {
    Q_OBJECT

public:
    struct Options {
        // Where a run's outputs may be opened from.
        QStringList captureRoots;
        // How a run's page hands its outputs to the desktop.
        CameraActionExecutionView::Desktop desktop = CameraActionExecutionView::Desktop::standard();
        // The action editor, a camera's events pages, the rule editor and samples;
        // `placeholderPages()` where empty.
        AutomationPushedPageFactory pushedPage;
    };

    CameraAutomationView(AutomationsPageInputs inputs, Options options, QWidget* parent = nullptr);
    explicit CameraAutomationView(AutomationsPageInputs inputs, QWidget* parent = nullptr);
    ~CameraAutomationView() override;

    bool hasUnsavedChanges() const override { return m_model.unsavedChanges(); }

    AutomationWorkspaceModel& model() { return m_model; }
    // The page shown now: a section page or a pushed page.
    QWidget* currentPage() const { return m_page; }
    WorkspaceSidebar* sidebar() const { return m_sidebar; }
    WorkspaceSectionBar* sectionBar() const { return m_sectionBar; }
    bool isWide() const { return m_wide; }
    // The question shown now (discard or delete), if any.
    QMessageBox* alert() const { return m_alert; }

    // The rule editor, and placeholders for the pages whose views come later.
    static AutomationPushedPageFactory placeholderPages();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    AutomationSectionContext sectionContext() const;
    QList<WorkspaceNavigationItem> navigationItems() const;
    void updateNavigation();
    void updateLayout();
    void schedule(bool rebuild);
    void catalogChanged();
    void camerasChanged();
    void rebuildPage();
    // The run on top of the path, as the history holds it.
    CameraActionExecution shownExecution() const;
    void searchChanged();
    void updateDiscardAlert();
    void updateDeleteAlert();
    void reportEdit(const CameraAutomationCatalog::EditResult& result);

    AutomationsPageInputs m_inputs;
    Options m_options;
    AutomationWorkspaceModel m_model;
    QList<CameraRecord> m_cameras;
    QString m_editNotice;
    bool m_wide = false;
    QList<std::optional<int>> m_shownCounts;
    // The path the shown page was built for: going back from an editor gives its row the focus.
    QList<AutomationDestination> m_shownPath;
    // For each page of the shown path that was left for a deeper one, where its focus stood.
    struct PlaceLeft {
        WorkspaceSection section;
        PageFocus::Place place;
    };
    QList<PlaceLeft> m_placesLeft;
    WorkspaceSidebar* m_sidebar = nullptr;
    WorkspaceSectionBar* m_sectionBar = nullptr;
    QVBoxLayout* m_column = nullptr;
    QPointer<QWidget> m_page;
    QPointer<AutomationSectionPage> m_sectionPage;
    // Whether the shown pushed page found its camera when it was built.
    bool m_pageFoundCamera = false;
    bool m_rebuildScheduled = false;
    bool m_refreshScheduled = false;
    QPointer<QMessageBox> m_alert;
};

} // namespace orlentis
