#include "OrlentisAutomationUI/CameraAutomationView.h"

#include "OrlentisAutomation/AutomationSummaries.h"
#include "OrlentisAutomation/AutomationTexts.h"
#include "OrlentisAutomation/ExecutionOutputs.h"
#include "OrlentisAutomationUI/ActionsLibrarySection.h"
#include "OrlentisAutomationUI/AutomationActivitySection.h"
#include "OrlentisAutomationUI/AutomationCamerasSection.h"
#include "OrlentisAutomationUI/AutomationOverviewSection.h"
#include "OrlentisAutomationUI/AutomationPlaceholderPage.h"
#include "OrlentisAutomationUI/CameraActionEditorView.h"
#include "OrlentisAutomationUI/CameraActionExecutionView.h"
#include "OrlentisAutomationUI/CameraEventSampleView.h"
#include "OrlentisAutomationUI/CameraEventTypeView.h"
#include "OrlentisAutomationUI/CameraEventsView.h"
#include "OrlentisAutomationUI/CameraEventRuleEditorView.h"

#include "CameraPersistence/CameraCatalog.h"
#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/DesignAlert.h"
#include "OrlentisDesign/LibraryPalette.h"
#include "OrlentisDesign/PageFocus.h"
#include "OrlentisDesign/WorkspacePageHeader.h"
#include "OrlentisDesign/WorkspaceSectionBar.h"
#include "OrlentisDesign/WorkspaceSidebar.h"
#include "OrlentisDesign/WorkspaceSidebarNote.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace orlentis {

namespace {

const CameraRecord* findCamera(const QList<CameraRecord>& cameras, const QUuid& id)
{
    for (const CameraRecord& camera : cameras) {
        if (camera.id == id)
            return &camera;
    }
    return nullptr;
}

// The camera a pushed destination depends on, if any.
std::optional<QUuid> destinationCamera(const AutomationDestination& destination)
{
    if (const auto* camera = std::get_if<CameraDestination>(&destination))
        return camera->cameraID;
    if (const auto* event = std::get_if<EventTypeDestination>(&destination))
        return event->cameraID;
    if (const auto* rule = std::get_if<CameraEventRule>(&destination))
        return rule->cameraID;
    if (const auto* sample = std::get_if<CameraEvent>(&destination))
        return sample->cameraID;
    return std::nullopt;
}

// A pushed page for a camera that has left the library.
HostedPage* missingCameraPage(std::function<void()> goBack)
{
    auto* page = new AutomationPlaceholderPage(QStringLiteral("automation.missingCamera"),
                                               QStringLiteral("Camera unavailable"),
                                               QStringLiteral("This camera is no longer in your library."),
                                               QStringLiteral("video.slash"), QString(), std::move(goBack));
    return page;
}

} // namespace

AutomationPushedPageFactory CameraAutomationView::placeholderPages()
{
    return [](const AutomationDestination& destination, const CameraRecord* camera,
              const AutomationPageCallbacks& callbacks, const AutomationSectionContext& context) -> HostedPage* {
        if (const auto* action = std::get_if<CameraActionDefinition>(&destination)) {
            // The editor's close pops its page; the workspace redraws from the event loop.
            return new CameraActionEditorView(
                new ActionEditorModel(context.catalog, context.cameras, *action, callbacks.goBack));
        }
        if (std::holds_alternative<CameraDestination>(destination)) {
            const auto navigate = callbacks.navigate;
            const QUuid cameraID = camera->id;
            return new CameraEventsView(
                *context.catalog, context.coordinator, *camera, context.devices,
                {callbacks.goBack,
                 [navigate, cameraID](const LearnedCameraEventType& type) {
                     navigate(AutomationDestination(EventTypeDestination{cameraID, type.descriptor.id}));
                 },
                 [navigate](const CameraEventRule& rule) { navigate(AutomationDestination(rule)); },
                 [navigate](const CameraActionExecution& execution) { navigate(AutomationDestination(execution)); }});
        }
        if (const auto* event = std::get_if<EventTypeDestination>(&destination)) {
            const auto navigate = callbacks.navigate;
            return new CameraEventTypeView(
                *context.catalog, *camera, event->typeID,
                {callbacks.goBack, [navigate](const CameraEventRule& rule) { navigate(AutomationDestination(rule)); },
                 [navigate](const CameraEvent& sample) { navigate(AutomationDestination(sample)); }});
        }
        if (const auto* rule = std::get_if<CameraEventRule>(&destination)) {
            // New and existing rules alike; an action created inline opens in the action editor.
            CameraEventRuleEditorView::Options options;
            options.inlineActionPage = [](CameraAutomationCatalog& catalog, const CameraRecord& ruleCamera,
                                          const CameraActionDefinition& action,
                                          std::function<void()> onClose) -> QWidget* {
                return new CameraActionEditorView(
                    new ActionEditorModel(&catalog, {ruleCamera}, action, std::move(onClose)));
            };
            return new CameraEventRuleEditorView({.catalog = context.catalog,
                                                  .camera = *camera,
                                                  .devices = context.devices,
                                                  .rule = *rule,
                                                  .onClose = callbacks.goBack},
                                                 std::move(options));
        }
        // A sample stands on its own copy: it shows even after its camera left the library.
        return new CameraEventSampleView(std::get<CameraEvent>(destination),
                                         camera ? camera->name : QStringLiteral("Camera"), callbacks.goBack);
    };
}

CameraAutomationView::CameraAutomationView(AutomationsPageInputs inputs, QWidget* parent)
    : CameraAutomationView(std::move(inputs),
                           Options{.captureRoots = captureRoots(),
                                   .desktop = CameraActionExecutionView::Desktop::standard(),
                                   .pushedPage = {}},
                           parent)
{
}

CameraAutomationView::CameraAutomationView(AutomationsPageInputs inputs, Options options, QWidget* parent)
    : HostedPage(parent)
    , m_inputs(std::move(inputs))
    , m_options(std::move(options))
{
    Q_ASSERT(m_inputs.catalog);
    setObjectName(QStringLiteral("automation-workspace"));
    // What a screen reader says of the workspace: its name in the toolbar.
    setAccessibleName(QStringLiteral("Automations"));
    if (!m_options.pushedPage)
        m_options.pushedPage = placeholderPages();
    if (m_inputs.cameras)
        m_cameras = m_inputs.cameras->cameras();

    m_model.deleteAction = [this](const CameraActionDefinition& action) {
        // After the alert has closed: the catalog's publish redraws the section.
        QTimer::singleShot(0, this, [this, action] { reportEdit(m_inputs.catalog->deleteAction(action)); });
    };

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* footer = new WorkspaceSidebarNote(
        QStringLiteral("On this device"), QStringLiteral("desktopcomputer"),
        QStringLiteral("Configuration is saved locally. Keep Orlentis active to run your automations."));
    footer->setObjectName(QStringLiteral("automation.deviceNote"));
    const auto onSelect = [this](const QVariant& id) { m_model.select(static_cast<WorkspaceSection>(id.toInt())); };
    const QVariant selection = QVariant::fromValue(static_cast<int>(m_model.section()));
    m_sidebar = new WorkspaceSidebar(QStringLiteral("Automations"), QStringLiteral("bolt"), navigationItems(), selection,
                                     onSelect, footer);
    m_sidebar->setFixedWidth(AutomationWorkspaceModel::kSidebarWidth);
    row->addWidget(m_sidebar);
    auto* column = new QWidget;
    m_column = new QVBoxLayout(column);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_sectionBar = new WorkspaceSectionBar(navigationItems(), selection, onSelect);
    m_column->addWidget(m_sectionBar);
    row->addWidget(column, 1);

    connect(&m_model, &AutomationWorkspaceModel::pageChanged, this, [this] { schedule(true); });
    connect(&m_model, &AutomationWorkspaceModel::searchChanged, this, &CameraAutomationView::searchChanged);
    connect(&m_model, &AutomationWorkspaceModel::unsavedChangesChanged, this, &HostedPage::unsavedChangesChanged);
    connect(&m_model, &AutomationWorkspaceModel::pendingNavigationChanged, this, &CameraAutomationView::updateDiscardAlert);
    connect(&m_model, &AutomationWorkspaceModel::actionPendingDeletionChanged, this,
            &CameraAutomationView::updateDeleteAlert);

    CameraAutomationCatalog* catalog = m_inputs.catalog;
    for (const auto signal : {&CameraAutomationCatalog::actionsChanged, &CameraAutomationCatalog::rulesChanged,
                              &CameraAutomationCatalog::assignmentsChanged,
                              &CameraAutomationCatalog::monitoredCameraIDsChanged,
                              &CameraAutomationCatalog::learnedTypesChanged, &CameraAutomationCatalog::historyChanged,
                              &CameraAutomationCatalog::lastErrorChanged})
        connect(catalog, signal, this, &CameraAutomationView::catalogChanged);
    if (m_inputs.cameras)
        connect(m_inputs.cameras, &CameraCatalog::camerasChanged, this, &CameraAutomationView::camerasChanged);
    connect(&Appearance::shared(), &Appearance::changed, this, qOverload<>(&QWidget::update));

    rebuildPage();
    updateLayout();
}

CameraAutomationView::~CameraAutomationView()
{
    if (m_alert)
        delete m_alert.data();
}

AutomationSectionContext CameraAutomationView::sectionContext() const
{
    AutomationSectionContext context;
    context.catalog = m_inputs.catalog;
    context.model = const_cast<AutomationWorkspaceModel*>(&m_model);
    context.cameras = m_cameras;
    context.devices = m_inputs.devices ? m_inputs.devices() : QList<CameraActionDevice>();
    context.snapshots = m_inputs.snapshots;
    context.coordinator = m_inputs.coordinator;
    context.editNotice = m_editNotice;
    context.reportEdit = [self = QPointer(const_cast<CameraAutomationView*>(this))](
                             const CameraAutomationCatalog::EditResult& result) {
        if (self)
            self->reportEdit(result);
    };
    return context;
}

QList<WorkspaceNavigationItem> CameraAutomationView::navigationItems() const
{
    QList<WorkspaceNavigationItem> items;
    const auto& catalog = *m_inputs.catalog;
    for (const auto& entry :
         AutomationWorkspaceModel::navigationEntries(catalog.rules().size(), catalog.actions().size(), m_cameras.size())) {
        std::optional<int> count;
        if (entry.count)
            count = int(*entry.count);
        items.append({QVariant::fromValue(static_cast<int>(entry.section)), entry.title, entry.symbol, count});
    }
    return items;
}

void CameraAutomationView::updateNavigation()
{
    const QVariant selection = QVariant::fromValue(static_cast<int>(m_model.section()));
    const auto items = navigationItems();
    // Rows are rebuilt only when a count changed; new rows of a shown list are shown at once.
    QList<std::optional<int>> counts;
    for (const auto& item : items)
        counts.append(item.count);
    if (counts != m_shownCounts) {
        m_shownCounts = counts;
        m_sidebar->setItems(items);
        m_sectionBar->setItems(items);
        for (auto* row : m_sidebar->rows())
            row->show();
        for (auto* chip : m_sectionBar->chips())
            chip->show();
    }
    m_sidebar->setSelection(selection);
    m_sectionBar->setSelection(selection);
}

void CameraAutomationView::schedule(bool rebuild)
{
    // Pages change from the event loop: the click or publish that asked may come from a widget of
    // the page being replaced.
    if (rebuild)
        m_rebuildScheduled = true;
    else
        m_refreshScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (std::exchange(m_rebuildScheduled, false)) {
                m_refreshScheduled = false;
                rebuildPage();
            } else if (std::exchange(m_refreshScheduled, false)) {
                updateNavigation();
                if (m_sectionPage)
                    m_sectionPage->refresh(sectionContext());
                else if (auto* run = qobject_cast<CameraActionExecutionView*>(m_page.data()))
                    run->update(shownExecution(), m_cameras, sectionContext().devices);
            }
        },
        Qt::QueuedConnection);
}

void CameraAutomationView::catalogChanged()
{
    if (m_model.path().isEmpty()) {
        schedule(false);
        return;
    }
    updateNavigation();
    // Of the pushed pages, only a run's page is looked up in the catalog again, and updated.
    if (std::holds_alternative<CameraActionExecution>(m_model.path().last()))
        schedule(false);
}

void CameraAutomationView::camerasChanged()
{
    m_cameras = m_inputs.cameras->cameras();
    if (m_model.path().isEmpty()) {
        schedule(false);
        return;
    }
    updateNavigation();
    const auto& top = m_model.path().last();
    if (std::holds_alternative<CameraActionExecution>(top)) {
        schedule(false);
    } else if (const auto cameraID = destinationCamera(top)) {
        if ((findCamera(m_cameras, *cameraID) != nullptr) != m_pageFoundCamera)
            schedule(true);
    }
}

void CameraAutomationView::searchChanged()
{
    if (auto* actions = qobject_cast<ActionsLibrarySection*>(m_sectionPage.data()))
        actions->updateGrid();
    else if (auto* cameras = qobject_cast<AutomationCamerasSection*>(m_sectionPage.data()))
        cameras->updateGrid();
}

void CameraAutomationView::rebuildPage()
{
    // The new page takes the keyboard focus from the old one (or from wherever it went), unless the
    // person keeps it in the sections' navigation.
    QWidget* focused = QApplication::focusWidget();
    const bool navigating = PageFocus::isWithin(m_sidebar) || PageFocus::isWithin(m_sectionBar);
    const bool carriesFocus = m_page && isVisible() && !navigating && (!focused || focused->window() == window());
    // Going deeper, where the focus stood on the page left: coming back, that control (a template,
    // "New action") takes it again.
    const qsizetype depth = m_model.path().size();
    if (depth > m_shownPath.size()) {
        m_placesLeft.resize(m_shownPath.size());
        m_placesLeft.append({m_model.section(), m_page ? PageFocus::placeOfFocus(*m_page) : PageFocus::Place{}});
    }
    if (carriesFocus)
        PageFocus::hold(this, m_page);
    // Back from a page, the row of what it showed, edited or made takes the focus.
    QString cameBackFrom;
    PageFocus::Place placeLeft;
    if (depth < m_shownPath.size()) {
        const AutomationDestination& left = m_shownPath.at(depth);
        if (const auto* action = std::get_if<CameraActionDefinition>(&left))
            cameBackFrom = action->id.toString();
        else if (const auto* rule = std::get_if<CameraEventRule>(&left))
            cameBackFrom = rule->id.toString();
        else if (const auto* camera = std::get_if<CameraDestination>(&left))
            cameBackFrom = camera->cameraID.toString();
        else if (const auto* type = std::get_if<EventTypeDestination>(&left))
            cameBackFrom = type->typeID;
        if (depth < m_placesLeft.size() && (depth > 0 || m_placesLeft.at(depth).section == m_model.section()))
            placeLeft = m_placesLeft.at(depth).place;
    }
    if (depth <= m_shownPath.size())
        m_placesLeft.resize(std::min(m_placesLeft.size(), depth));
    m_shownPath = m_model.path();
    if (m_page) {
        m_column->removeWidget(m_page);
        m_page->hide();
        m_page->deleteLater();
    }
    m_sectionPage = nullptr;
    updateNavigation();
    const AutomationSectionContext context = sectionContext();
    QWidget* page = nullptr;
    if (m_model.path().isEmpty()) {
        AutomationSectionPage* section = nullptr;
        switch (m_model.section()) {
        case WorkspaceSection::overview:
            section = new AutomationOverviewSection(context);
            break;
        case WorkspaceSection::actions:
            section = new ActionsLibrarySection(context);
            break;
        case WorkspaceSection::cameras:
            section = new AutomationCamerasSection(context);
            break;
        case WorkspaceSection::activity:
            section = new AutomationActivitySection(context);
            break;
        }
        m_sectionPage = section;
        page = section;
    } else {
        const AutomationDestination destination = m_model.path().last();
        const auto goBack = [self = QPointer(this)] {
            if (self)
                self->m_model.goBack();
        };
        if (std::holds_alternative<CameraActionExecution>(destination)) {
            page = new CameraActionExecutionView(shownExecution(), m_cameras, context.devices, goBack,
                                                 m_options.captureRoots, m_options.desktop);
        } else {
            const auto cameraID = destinationCamera(destination);
            const CameraRecord* camera = cameraID ? findCamera(m_cameras, *cameraID) : nullptr;
            m_pageFoundCamera = camera != nullptr;
            const bool needsCamera = cameraID && !std::holds_alternative<CameraEvent>(destination);
            AutomationPageCallbacks callbacks{goBack, [self = QPointer(this)](const NavigationIntent& intent) {
                                                  if (self)
                                                      self->m_model.navigate(intent);
                                              }};
            HostedPage* hosted = needsCamera && !camera
                                     ? missingCameraPage(goBack)
                                     : m_options.pushedPage(destination, camera, callbacks, context);
            connect(hosted, &HostedPage::unsavedChangesChanged, this,
                    [this](bool unsaved) { m_model.setUnsavedChanges(unsaved); });
            page = hosted;
        }
    }
    m_page = page;
    m_column->addWidget(page, 1);
    page->show();
    if (carriesFocus)
        PageFocus::enter(page, cameBackFrom, placeLeft);
}

CameraActionExecution CameraAutomationView::shownExecution() const
{
    // The run as the history holds it now; the destination's copy once the history lost it.
    const auto& execution = std::get<CameraActionExecution>(m_model.path().last());
    const auto& history = m_inputs.catalog->history();
    const auto current =
        std::find_if(history.cbegin(), history.cend(), [&](const auto& entry) { return entry.id == execution.id; });
    return current != history.cend() ? *current : execution;
}

void CameraAutomationView::reportEdit(const CameraAutomationCatalog::EditResult& result)
{
    // A refused edit leaves no error in the catalog: its sentence shows until the next edit.
    QString notice = result ? QString() : result.error().sentence(QStringLiteral("The automation"));
    if (notice == m_editNotice)
        return;
    m_editNotice = notice;
    if (m_model.path().isEmpty())
        schedule(false);
}

void CameraAutomationView::updateDiscardAlert()
{
    if (!m_model.pendingNavigation()) {
        if (m_alert && m_alert->objectName() == QLatin1String("automation.discardAlert"))
            m_alert->close();
        return;
    }
    if (m_alert)
        return;
    QMessageBox* box = DesignAlert::create(*this, QStringLiteral("automation.discardAlert"),
                                           AutomationWorkspaceModel::kDiscardTitle,
                                           AutomationWorkspaceModel::kDiscardMessage);
    QPushButton* keep = box->addButton(AutomationWorkspaceModel::kKeepEditing, QMessageBox::RejectRole);
    QPushButton* discard = box->addButton(AutomationWorkspaceModel::kDiscardChanges, QMessageBox::DestructiveRole);
    discard->setObjectName(QStringLiteral("automation.discardChanges"));
    keep->setObjectName(QStringLiteral("automation.keepEditing"));
    box->setDefaultButton(keep);
    box->setEscapeButton(keep);
    DesignAlert::style(*box);
    connect(box, &QMessageBox::finished, this, [this, box, discard] {
        const bool discarding = box->clickedButton() == discard;
        QTimer::singleShot(0, this, [this, discarding] {
            if (discarding)
                m_model.discardChanges();
            else
                m_model.keepEditing();
        });
    });
    m_alert = box;
    box->open();
}

void CameraAutomationView::updateDeleteAlert()
{
    const auto& action = m_model.actionPendingDeletion();
    if (!action) {
        if (m_alert && m_alert->objectName() == QLatin1String("automation.deleteAlert"))
            m_alert->close();
        return;
    }
    if (m_alert)
        return;
    QMessageBox* box = DesignAlert::create(
        *this, QStringLiteral("automation.deleteAlert"), AutomationWorkspaceModel::kDeleteTitle,
        AutomationWorkspaceModel::deleteMessage(*action, m_inputs.catalog->assignments()));
    QPushButton* remove = box->addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("automation.confirmDelete"));
    QPushButton* cancel = box->addButton(QMessageBox::Cancel);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    DesignAlert::style(*box);
    connect(box, &QMessageBox::finished, this, [this, box, remove] {
        const bool deleting = box->clickedButton() == remove;
        QTimer::singleShot(0, this, [this, deleting] {
            if (deleting)
                m_model.confirmDeletion();
            else
                m_model.cancelDeletion();
        });
    });
    m_alert = box;
    box->open();
}

void CameraAutomationView::updateLayout()
{
    m_wide = AutomationWorkspaceModel::showsSidebar(width());
    m_sidebar->setVisible(m_wide);
    m_sectionBar->setVisible(!m_wide);
}

void CameraAutomationView::resizeEvent(QResizeEvent* event)
{
    HostedPage::resizeEvent(event);
    updateLayout();
}

void CameraAutomationView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor background = Appearance::shared().isDark() ? QColor::fromRgbF(0.055f, 0.065f, 0.085f)
                                                             : QColor::fromRgbF(0.955f, 0.963f, 0.98f);
    painter.fillRect(rect(), background);
}

} // namespace orlentis
