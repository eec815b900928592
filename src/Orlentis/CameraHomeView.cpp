#include "Orlentis/CameraHomeView.h"

#include "CameraPersistence/CameraAutomationCatalog.h"
#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/CameraGroupCatalog.h"
#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/DesignAlert.h"
#include "OrlentisDesign/LibraryPalette.h"
#include "OrlentisDesign/PageFocus.h"
#include "OrlentisDesign/SegmentedControl.h"
#include "OrlentisDesign/SymbolIcon.h"
#include "OrlentisDesign/WindowFit.h"
#include "OrlentisLibrary/CameraGroupEditorView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace orlentis {
namespace {

QIcon symbol(const QString& name)
{
    return SymbolIcon::icon(name, Appearance::shared().foreground(Foreground::primary));
}

} // namespace

CameraHomeView::CameraHomeView(Context context, QWidget* parent)
    : QMainWindow(parent)
    , m_context(std::move(context))
    , m_model(new MainWindowModel(m_context.model, this))
    , m_pageHost(new QWidget)
    , m_pageLayout(new QVBoxLayout(m_pageHost))
    , m_picker(new QButtonGroup(this))
    , m_addButton(new QToolButton)
{
    setObjectName(QStringLiteral("orlentis-library"));
    setWindowTitle(QStringLiteral("Orlentis"));
    setAttribute(Qt::WA_DeleteOnClose);
    WindowFit::resizeWithinScreen(*this, QSize(1200, 800));

    m_pageLayout->setContentsMargins(0, 0, 0, 0);
    m_pageHost->setAutoFillBackground(true);
    m_root = new QStackedWidget;
    m_root->addWidget(m_pageHost);
    setCentralWidget(m_root);

    auto* toolbar = new QToolBar(tr("Workspace"));
    m_toolbar = toolbar;
    toolbar->setObjectName(QStringLiteral("main-toolbar"));
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto* leading = new QWidget;
    leading->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar->addWidget(leading);
    auto* segments = new QWidget;
    segments->setObjectName(QStringLiteral("main-workspace-picker"));
    segments->setMaximumWidth(420);
    auto* segmentsLayout = new QHBoxLayout(segments);
    segmentsLayout->setContentsMargins(0, 0, 0, 0);
    segmentsLayout->setSpacing(2);
    const struct {
        MainWorkspace workspace;
        const char* title;
        const char* icon;
    } kSegments[] = {{MainWorkspace::cameras, QT_TR_NOOP("Cameras"), "video"},
                     {MainWorkspace::automations, QT_TR_NOOP("Automations"), "bolt"},
                     {MainWorkspace::settings, QT_TR_NOOP("Settings"), "gearshape"}};
    for (const auto& segment : kSegments) {
        auto* button = new QToolButton;
        button->setText(tr(segment.title));
        button->setIcon(symbol(QString::fromLatin1(segment.icon)));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setCheckable(true);
        button->setAutoRaise(true);
        button->setObjectName(QStringLiteral("workspace-") + QString::fromLatin1(segment.title).toLower());
        button->setProperty("symbol", QString::fromLatin1(segment.icon));
        m_picker->addButton(button, static_cast<int>(segment.workspace));
        segmentsLayout->addWidget(button);
    }
    SegmentedControl::install(*m_picker, *segments, tr("Workspace"));
    toolbar->addWidget(segments);
    auto* trailing = new QWidget;
    trailing->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar->addWidget(trailing);

    m_addButton->setObjectName(QStringLiteral("add-menu"));
    m_addButton->setText(tr("Add"));
    m_addButton->setIcon(symbol(QStringLiteral("plus")));
    m_addButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_addButton->setToolTip(tr("Add a camera or group"));
    m_addButton->setPopupMode(QToolButton::InstantPopup);
    m_addButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
    auto* addMenu = new QMenu(m_addButton);
    addMenu->addAction(symbol(QStringLiteral("video.badge.plus")), tr("Add Camera\u2026"), this,
                       [this] { m_model->openCameraEditor(CameraEditorPage{}); });
    addMenu->addAction(symbol(QStringLiteral("square.grid.2x2")), tr("Add Group\u2026"), this,
                       [this] { m_model->presentSheet(Sheet{Sheet::Kind::addGroup, std::nullopt}); });
    m_addButton->setMenu(addMenu);
    // The Add button keeps its room while hidden, so the picker stays put between workspaces.
    auto* addSlot = new QWidget;
    addSlot->setObjectName(QStringLiteral("add-slot"));
    auto* addSlotLayout = new QHBoxLayout(addSlot);
    addSlotLayout->setContentsMargins(0, 0, 0, 0);
    addSlotLayout->addWidget(m_addButton);
    QSizePolicy keepsRoom = m_addButton->sizePolicy();
    keepsRoom.setRetainSizeWhenHidden(true);
    m_addButton->setSizePolicy(keepsRoom);
    toolbar->addWidget(addSlot);
    addToolBar(Qt::TopToolBarArea, toolbar);
    keepToolbarWhole();

    // A click checks a segment before the guard answers: the picker is reset to the model's
    // workspace after every request, so a held-back switch leaves it where it was.
    connect(m_picker, &QButtonGroup::idClicked, this, [this](int id) {
        m_model->selectWorkspace(static_cast<MainWorkspace>(id));
        updatePicker();
    });

    // F11 fills the screen and gives it back, as in the playback windows; a room display opens filled.
    auto* fullScreen = new QShortcut(QKeySequence(Qt::Key_F11), this);
    fullScreen->setObjectName(QStringLiteral("fullScreenShortcut"));
    connect(fullScreen, &QShortcut::activated, this, [this] { setWindowState(windowState() ^ Qt::WindowFullScreen); });

    auto* addCamera = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_N), this);
    connect(addCamera, &QShortcut::activated, m_model, &MainWindowModel::addCamera);
    auto* addGroup = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N), this);
    connect(addGroup, &QShortcut::activated, this,
            [this] { m_model->presentSheet(Sheet{Sheet::Kind::addGroup, std::nullopt}); });

    connect(m_model, &MainWindowModel::workspaceChanged, this, [this] {
        rebuildPage();
        updatePicker();
    });
    connect(m_model, &MainWindowModel::settingsSectionChanged, this, [this] {
        if (auto* settings = qobject_cast<SettingsPage*>(m_page.data()))
            settings->showSection(m_model->settingsSection());
    });
    connect(m_model, &MainWindowModel::cameraEditorChanged, this, [this] {
        rebuildPage();
        updatePicker();
    });
    connect(m_model, &MainWindowModel::launchingTargetChanged, this, [this] {
        if (auto* library = qobject_cast<LibraryPage*>(m_page.data())) {
            const auto& target = m_model->launchingTarget();
            library->setLaunching(target && target->kind == LaunchTarget::Kind::camera ? std::optional(target->id)
                                                                                        : std::nullopt,
                                  target && target->kind == LaunchTarget::Kind::group ? std::optional(target->id)
                                                                                       : std::nullopt);
        }
    });
    connect(m_model, &MainWindowModel::currentFolderIDChanged, this, [this] {
        if (auto* library = qobject_cast<LibraryPage*>(m_page.data()))
            library->setCurrentFolderID(m_model->currentFolderID());
    });
    connect(m_model, &MainWindowModel::refreshingChanged, this, [this] {
        if (auto* library = qobject_cast<LibraryPage*>(m_page.data()))
            library->setRefreshing(m_model->isRefreshing());
    });
    connect(m_model, &MainWindowModel::activeSheetChanged, this, &CameraHomeView::updateSheet);
    connect(m_model, &MainWindowModel::guardChanged, this, &CameraHomeView::updateDiscardAlert);
    connect(m_model, &MainWindowModel::folderErrorChanged, this, &CameraHomeView::updateFolderErrorAlert);
    connect(m_model, &MainWindowModel::pendingDeletionChanged, this, &CameraHomeView::updateDeletionAlerts);
    connect(m_model, &MainWindowModel::windowCloseApproved, this, [this] {
        m_closeApproved = true;
        close();
    });
    if (m_context.model.offers)
        connect(m_context.model.offers, &LanSyncOfferSource::pendingOfferChanged, this,
                &CameraHomeView::updateOfferAlert);
    connect(&Appearance::shared(), &Appearance::changed, this, [this] {
        for (QAbstractButton* button : m_picker->buttons())
            button->setIcon(symbol(button->property("symbol").toString()));
        m_addButton->setIcon(symbol(QStringLiteral("plus")));
        keepToolbarWhole();
        QPalette palette = m_pageHost->palette();
        palette.setColor(QPalette::Window, LibraryPalette::background());
        m_pageHost->setPalette(palette);
    });
    QPalette palette = m_pageHost->palette();
    palette.setColor(QPalette::Window, LibraryPalette::background());
    m_pageHost->setPalette(palette);

    rebuildPage();
    updatePicker();
}

CameraHomeView::~CameraHomeView() = default;

CameraGroupEditorView* CameraHomeView::groupEditor() const
{
    return qobject_cast<CameraGroupEditorView*>(m_sheet.data());
}

QMessageBox* CameraHomeView::alert() const
{
    for (const auto& box : {m_offerAlert, m_discardAlert, m_folderAlert, m_deletionAlert})
        if (box)
            return box;
    return nullptr;
}

void CameraHomeView::keepToolbarWhole()
{
    // The window is never narrower than the toolbar's row, so the workspace picker and Add never
    // fold behind its extension button, whatever the page's own minimum (the editor's column takes
    // any width).
    m_toolbar->setMinimumWidth(0);
    m_toolbar->setMinimumWidth(m_toolbar->sizeHint().width());
}

void CameraHomeView::showEvent(QShowEvent* event)
{
    // The toolbar's buttons are measured again in their final style and font.
    keepToolbarWhole();
    QMainWindow::showEvent(event);
    // Shown with no focus of its own (at launch, or behind the camera window Auto Start opens),
    // the window would give it on activation to the toolbar's first workspace button, where the
    // next Space switches workspace: the page's first control takes it instead.
    if (!focusWidget() && m_page) {
        if (QWidget* control = PageFocus::firstControl(m_page))
            control->setFocus(Qt::OtherFocusReason);
    }
    m_model->viewShown();
    updateOfferAlert();
}

void CameraHomeView::closeEvent(QCloseEvent* event)
{
    // Closing the window drops the open page's edits the same way a workspace switch would.
    if (!m_closeApproved && !m_model->requestWindowClose()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void CameraHomeView::rebuildPage()
{
    const auto& editor = m_model->cameraEditor();
    QString identity;
    switch (m_model->workspace()) {
    case MainWorkspace::cameras:
        identity = editor ? QStringLiteral("editor-") + editor->identity() : QStringLiteral("library");
        break;
    case MainWorkspace::automations:
        identity = QStringLiteral("automations");
        break;
    case MainWorkspace::settings:
        identity = QStringLiteral("settings");
        break;
    }
    if (m_page && identity == m_pageIdentity)
        return;
    // The library's search and the card a person came from outlive an editor page over it: taken
    // before the window holds the focus for the change.
    auto* leavingLibrary = qobject_cast<LibraryPage*>(m_page.data());
    if (leavingLibrary && editor)
        m_libraryMemo = leavingLibrary->memo();
    else if (!leavingLibrary && !editor && m_model->workspace() != MainWorkspace::cameras)
        m_libraryMemo.reset();
    // The new page takes the keyboard focus from the page that goes, and from a workspace button
    // other than the chosen one (a click chooses without taking the focus): else the toolbar's first
    // button keeps it, and the next Space switches workspace. Under a question ("Discard unsaved
    // changes?") the window's own focus counts, the one it gets back when the question closes.
    QWidget* focused = QApplication::focusWidget();
    if (!focused || focused->window() != this)
        focused = focusWidget();
    auto* focusedSegment = qobject_cast<QAbstractButton*>(focused);
    const bool onOtherSegment = focusedSegment && m_picker->buttons().contains(focusedSegment)
                                && m_picker->id(focusedSegment) != static_cast<int>(m_model->workspace());
    const bool inPage = m_page && focused && m_page->isAncestorOf(focused);
    // An editor page opened from the toolbar or a shortcut takes the focus too: its Return and
    // Escape answer only there, and a person who asked for it types into it next.
    const bool opensEditor = editor && !m_pageIdentity.startsWith(QLatin1String("editor-"));
    // So does the library after an editor whose save ended editing and left the focus nowhere.
    const bool leavesEditorUnfocused = !editor && m_pageIdentity.startsWith(QLatin1String("editor-"))
                                       && (!focused || focused == this);
    const bool carriesFocus = m_page && isVisible() && (inPage || onOtherSegment || opensEditor || leavesEditorUnfocused);
    if (inPage && carriesFocus)
        setFocus(Qt::OtherFocusReason);
    // The page that is left goes away with its state, so a hidden page never reports edits.
    if (m_page) {
        m_page->hide();
        m_page->deleteLater();
        m_pageLayout->removeWidget(m_page);
    }
    m_pageIdentity = identity;
    HostedPage* page = nullptr;
    const auto& pages = m_context.pages;
    switch (m_model->workspace()) {
    case MainWorkspace::cameras:
        if (editor) {
            const CameraEditorPage opened = *editor;
            page = pages.cameraEditor(
                CameraEditorPageInputs{
                    .camera = opened.camera,
                    .onSaved =
                        [this, opened](const QUuid& id) {
                            // A camera just added is the card to come back to.
                            if (!opened.camera && m_libraryMemo) {
                                m_libraryMemo->focusedItemID = id;
                                m_libraryMemo->focusedItemIsFolder = false;
                                m_libraryMemo->focusedMenuButton = false;
                            }
                            m_model->handleSavedCamera(id, opened);
                        },
                    .onClose = [this](bool force) { m_model->closeCameraEditor(force); },
                },
                m_pageHost);
        } else {
            LibraryPageInputs inputs;
            inputs.cameras = m_context.model.cameras;
            inputs.groups = m_context.model.groups;
            inputs.folders = m_context.model.folders;
            inputs.snapshots = m_context.snapshots;
            inputs.currentFolderID = m_model->currentFolderID();
            inputs.setCurrentFolderID = [this](std::optional<QUuid> id) { m_model->setCurrentFolderID(id); };
            inputs.onPlayCamera = [this](const CameraRecord& camera) { m_model->playCamera(camera); };
            inputs.onPlayGroup = [this](const CameraGroupRecord& group) { m_model->playGroup(group); };
            inputs.onEditCamera = [this](const CameraRecord& camera) {
                m_model->openCameraEditor(CameraEditorPage{camera});
            };
            inputs.onEditGroup = [this](const CameraGroupRecord& group) {
                m_model->presentSheet(Sheet{Sheet::Kind::editGroup, group});
            };
            inputs.onDeleteCamera = [this](const CameraRecord& camera) { m_model->askToDeleteCamera(camera); };
            inputs.onDeleteGroup = [this](const CameraGroupRecord& group) { m_model->askToDeleteGroup(group); };
            inputs.onAddCamera = [this] { m_model->openCameraEditor(CameraEditorPage{}); };
            inputs.onAddGroup = [this] { m_model->presentSheet(Sheet{Sheet::Kind::addGroup, std::nullopt}); };
            inputs.onRefresh = [this] { m_model->refresh(); };
            auto* library = pages.library(inputs, m_pageHost);
            library->setCurrentFolderID(m_model->currentFolderID());
            library->setRefreshing(m_model->isRefreshing());
            page = library;
        }
        break;
    case MainWorkspace::automations:
        page = pages.automations(m_context.automations, m_pageHost);
        break;
    case MainWorkspace::settings:
        page = pages.settings(
            SettingsPageInputs{
                .section = m_model->settingsSection(),
                .setSection = [this](const QString& section) { m_model->setSettingsSection(section); },
                .onChooseAutoStart = [this] { m_model->presentSheet(Sheet{Sheet::Kind::autoStart, std::nullopt}); },
            },
            m_pageHost);
        break;
    }
    m_page = page;
    m_pageLayout->addWidget(page);
    connect(page, &HostedPage::unsavedChangesChanged, this, &CameraHomeView::updateUnsaved);
    page->show();
    bool focusGiven = false;
    if (auto* library = qobject_cast<LibraryPage*>(page); library && m_libraryMemo) {
        focusGiven = library->restore(*m_libraryMemo, carriesFocus);
        m_libraryMemo.reset();
    }
    if (carriesFocus && !focusGiven) {
        // An inactive window takes the control as the focus it gives back on activation; the page
        // shows its first controls at once.
        QWidget* control = isActiveWindow() ? nullptr : PageFocus::firstControl(page);
        if (control)
            control->setFocus(Qt::OtherFocusReason);
        else
            PageFocus::enter(page);
    }
    updateUnsaved();
}

void CameraHomeView::updateUnsaved()
{
    // The OR over the pages that are open (only the shown page lives).
    m_model->setHasUnsavedChanges(m_page && m_page->hasUnsavedChanges());
}

void CameraHomeView::updatePicker()
{
    if (QAbstractButton* button = m_picker->button(static_cast<int>(m_model->workspace())))
        button->setChecked(true);
    const bool showAdd = m_model->workspace() == MainWorkspace::cameras && !m_model->cameraEditor();
    m_addButton->setVisible(showAdd);
}

QWidget* CameraHomeView::alertParent() const
{
    // Over a sheet when one is shown, so the offer is never hidden behind it.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != this)
        return modal;
    return const_cast<CameraHomeView*>(this);
}

void CameraHomeView::updateSheet()
{
    const auto& sheet = m_model->activeSheet();
    const QString identity = sheet ? sheet->identity() : QString();
    if (identity == m_sheetIdentity && (m_sheet || !sheet))
        return;
    if (m_sheet) {
        QWidget* old = m_sheet;
        m_sheet = nullptr;
        old->disconnect(this);
        old->close();
        old->deleteLater();
    }
    m_sheetIdentity = identity;
    if (!sheet)
        return;
    QDialog* dialog = nullptr;
    auto& groups = *m_context.model.groups;
    switch (sheet->kind) {
    case Sheet::Kind::editGroup:
        dialog = new CameraGroupEditorView(groups, m_context.model.cameras->cameras(), sheet->group, {}, this);
        break;
    case Sheet::Kind::addGroup:
        dialog = new CameraGroupEditorView(
            groups, m_context.model.cameras->cameras(), std::nullopt,
            [this](const QUuid& id) { m_model->placeNewItem(id, LibraryItemKind::groups); }, this);
        break;
    case Sheet::Kind::autoStart: {
        dialog = new QDialog(this);
        dialog->setObjectName(QStringLiteral("auto-start-sheet"));
        dialog->setWindowTitle(tr("Auto Start"));
        auto* layout = new QVBoxLayout(dialog);
        layout->addWidget(m_context.pages.autoStartPicker([dialog] { dialog->accept(); }, dialog));
        dialog->resize(540, 480);
        break;
    }
    }
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    m_sheet = dialog;
    connect(dialog, &QDialog::finished, this, [this, dialog] {
        if (m_sheet == dialog) {
            m_sheet = nullptr;
            m_sheetIdentity.clear();
            m_model->dismissSheet();
        }
    });
    dialog->open();
}

void CameraHomeView::updateDiscardAlert()
{
    if (!m_model->isDiscardAlertShown()) {
        if (m_discardAlert) {
            m_discardAlert->disconnect(this);
            m_discardAlert->close();
        }
        return;
    }
    if (m_discardAlert)
        return;
    auto* box = DesignAlert::create(*alertParent(), QStringLiteral("discard-alert"), tr("Discard unsaved changes?"),
                                    tr("Your saved cameras and automations will stay as they are."));
    auto* keep = box->addButton(tr("Keep Editing"), QMessageBox::RejectRole);
    auto* discard = box->addButton(tr("Discard Changes"), QMessageBox::DestructiveRole);
    box->setDefaultButton(keep);
    box->setEscapeButton(keep);
    connect(box, &QMessageBox::finished, this, [this, box, discard] {
        if (m_discardAlert != box)
            return;
        m_discardAlert = nullptr;
        if (box->clickedButton() == discard)
            m_model->discardChanges();
        else
            m_model->keepEditing();
    });
    m_discardAlert = box;
    DesignAlert::style(*box);
    box->open();
}

void CameraHomeView::updateFolderErrorAlert()
{
    const auto& error = m_model->folderError();
    if (!error || m_folderAlert)
        return;
    auto* box =
        DesignAlert::create(*alertParent(), QStringLiteral("folder-error-alert"), tr("Cannot Move Item"), *error);
    box->addButton(tr("OK"), QMessageBox::RejectRole);
    connect(box, &QMessageBox::finished, this, [this, box] {
        if (m_folderAlert == box) {
            m_folderAlert = nullptr;
            m_model->clearFolderError();
        }
    });
    m_folderAlert = box;
    DesignAlert::style(*box);
    box->open();
}

void CameraHomeView::updateDeletionAlerts()
{
    if (m_deletionAlert)
        return;
    if (const auto& camera = m_model->cameraPendingDeletion()) {
        const CameraRecord record = *camera;
        qsizetype automations = 0;
        if (const CameraAutomationCatalog* catalog = m_context.automations.catalog) {
            automations = std::count_if(catalog->rules().cbegin(), catalog->rules().cend(),
                                        [&](const CameraEventRule& rule) { return rule.cameraID == record.id; });
        }
        showDeletionAlert(QStringLiteral("delete-camera-alert"), tr("Delete Camera?"),
                          WorkspaceConfirmations::deleteCameraMessage(record.name, automations),
                          [this, record] { m_model->confirmCameraDeletion(record); });
    } else if (const auto& group = m_model->groupPendingDeletion()) {
        const CameraGroupRecord record = *group;
        showDeletionAlert(QStringLiteral("delete-group-alert"), tr("Delete Group?"),
                          WorkspaceConfirmations::deleteGroupMessage(record.name),
                          [this, record] { m_model->confirmGroupDeletion(record); });
    }
}

void CameraHomeView::showDeletionAlert(const QString& name, const QString& title, const QString& message,
                                       std::function<void()> confirm)
{
    QMessageBox* box = DesignAlert::create(*alertParent(), name, title, message);
    auto* remove = box->addButton(tr("Delete"), QMessageBox::DestructiveRole);
    box->setDefaultButton(box->addButton(tr("Cancel"), QMessageBox::RejectRole));
    connect(box, &QMessageBox::finished, this, [this, box, remove, confirm = std::move(confirm)] {
        if (m_deletionAlert != box)
            return;
        m_deletionAlert = nullptr;
        if (box->clickedButton() == remove)
            confirm();
        else
            m_model->cancelDeletion();
    });
    box->setEscapeButton(box->defaultButton());
    m_deletionAlert = box;
    DesignAlert::style(*box);
    box->open();
}

void CameraHomeView::updateOfferAlert()
{
    const auto offer = m_context.model.offers ? m_context.model.offers->pendingOffer() : std::nullopt;
    if (m_offerAlert && (!offer || offer->id != m_offerShown)) {
        // The offer the alert shows is gone or replaced: never let its buttons answer another one.
        QMessageBox* old = m_offerAlert;
        m_offerAlert = nullptr;
        old->disconnect(this);
        old->close();
    }
    if (!offer || m_offerAlert || !isVisible())
        return;
    const QUuid offerID = offer->id;
    const LocalConfigurationState local =
        m_context.localConfiguration ? m_context.localConfiguration() : LocalConfigurationState{};
    auto* box = DesignAlert::create(*alertParent(), QStringLiteral("offer-alert"),
                                    tr("Replace This Device's Configuration?"),
                                    WorkspaceConfirmations::offerMessage(*offer, local));
    auto* replace = box->addButton(tr("Replace"), QMessageBox::DestructiveRole);
    auto* decline = box->addButton(tr("Decline"), QMessageBox::RejectRole);
    box->setDefaultButton(decline);
    box->setEscapeButton(decline);
    connect(box, &QMessageBox::finished, this, [this, box, replace, offerID] {
        if (m_offerAlert != box)
            return;
        m_offerAlert = nullptr;
        if (box->clickedButton() == replace)
            m_context.model.offers->accept(offerID);
        else
            m_context.model.offers->decline(offerID);
    });
    m_offerShown = offerID;
    m_offerAlert = box;
    DesignAlert::style(*box);
    box->open();
}

void CameraHomeView::setManagedViewer(QWidget* viewer)
{
    if (viewer == m_managedViewer)
        return;
    if (m_managedViewer) {
        m_root->removeWidget(m_managedViewer);
        delete m_managedViewer.data();
    }
    m_managedViewer = viewer;
    if (viewer) {
        m_root->addWidget(viewer);
        m_root->setCurrentWidget(viewer);
    } else {
        m_root->setCurrentWidget(m_pageHost);
    }
    // The managed display offers no workspace to switch to.
    m_toolbar->setVisible(!viewer);
    // A room display fills its screen; the workspace that follows it gets its window back.
    if (viewer)
        setWindowState(windowState() | Qt::WindowFullScreen);
    else
        setWindowState(windowState() & ~Qt::WindowFullScreen);
}

} // namespace orlentis
