#include "OrlentisPlayback/CameraGroupPlaybackView.h"

#include "CameraPlayback/LivePlaybackViewModel.h"
#include "Models/ManagedFeatureGate.h"
#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/DesignAlert.h"
#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisDesign/SymbolIcon.h"
#include "OrlentisPlayback/CameraGroupPlaybackViewModel.h"
#include "OrlentisPlayback/CameraMosaicSurface.h"
#include "OrlentisPlayback/CameraPlaybackControlPanel.h"
#include "OrlentisPlayback/CameraPlaybackSessionModel.h"
#include "OrlentisPlayback/ForegroundPlaybackCounter.h"
#include "OrlentisPlayback/ManagedControlLimits.h"
#include "OrlentisPlayback/ManagedPlaybackControl.h"
#include "OrlentisPlayback/PlaybackChromeButton.h"
#include "OrlentisPlayback/PlaybackChromeInteraction.h"
#include "OrlentisPlayback/PlaybackIssueButton.h"
#include "OrlentisPlayback/PlaybackTopControlOverlay.h"
#include "OrlentisPlayback/PTZKeyboardCapture.h"

#include <QActionGroup>
#include <QCoro/QCoroTask>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QWidgetAction>

#include <cmath>
#include <utility>

namespace orlentis {

namespace {

constexpr int kStatusSide = 12;
constexpr int kStatusTop = 64;
constexpr int kPanelBottom = 18;


} // namespace

CameraGroupPlaybackView::CameraGroupPlaybackView(const CameraGroupRecord& group, const QList<CameraRecord>& cameras,
                                                 CameraGroupCatalog* groupCatalog, CameraCatalog* cameraCatalog,
                                                 UniFiProtectSystemCatalog* uniFiSystemCatalog, std::function<void()> dismiss,
                                                 QWidget* parent)
    : CameraGroupPlaybackView(std::make_unique<CameraGroupPlaybackViewModel>(group, cameras, groupCatalog, cameraCatalog,
                                                                             uniFiSystemCatalog),
                              std::move(dismiss), parent)
{
}

CameraGroupPlaybackView::CameraGroupPlaybackView(std::unique_ptr<CameraGroupPlaybackViewModel> viewModel,
                                                 std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(std::move(viewModel))
    , m_dismiss(std::move(dismiss))
    , m_allowsCapture(ManagedFeatureGate::shared().permits(ManagedFeature::capture))
{
    setObjectName(QStringLiteral("groupPlaybackView"));
    setMouseTracking(true);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);
    build();
    connect(m_viewModel.get(), &CameraGroupPlaybackViewModel::changed, this, &CameraGroupPlaybackView::refresh);
    connect(&m_panelAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_panelPresence = value.toDouble();
        if (m_panel)
            placePanel(m_panel);
        if (m_leavingPanel)
            placePanel(m_leavingPanel);
    });
    connect(&m_panelAnimation, &QAbstractAnimation::finished, this, [this] {
        if (m_panelPresence <= 0 && m_leavingPanel)
            delete m_leavingPanel.data();
    });
    connect(&ManagedFeatureGate::shared(), &ManagedFeatureGate::policyDidChange, this, [this] {
        m_allowsCapture = ManagedFeatureGate::shared().permits(ManagedFeature::capture);
        m_viewModel->applyManagedPolicy();
        rebuildMenu();
    });
    connect(&ManagedPlaybackControl::shared(), &ManagedPlaybackControl::mustStop, this,
            [this] { close(QStringLiteral("managed playback stopped"), true); });
    refresh();
}

CameraGroupPlaybackView::~CameraGroupPlaybackView()
{
    m_panelAnimation.stop();
    disappear();
    if (m_alert)
        delete m_alert.data();
    // The key filter and the surface's pipelines go before the view model (and its sessions):
    // QWidget's own destructor runs after the members, and events sent then still reach filters.
    delete m_keys;
    m_keys = nullptr;
    delete m_surface;
    m_surface = nullptr;
}

void CameraGroupPlaybackView::build()
{
    CameraMosaicSurface::Bindings bindings;
    bindings.selectedEntryID = [this] { return m_selectedEntryID; };
    bindings.setSelectedEntryID = [this](std::optional<QUuid> id) { setSelectedEntryID(id); };
    bindings.setErrorEntryID = [this](std::optional<QUuid> id) { setErrorEntryID(id); };
    bindings.imageTransform = [this](const QUuid& id) { return m_imageTransforms.value(id, CameraImageTransform{}); };
    bindings.setImageTransform = [this](const QUuid& id, const CameraImageTransform& transform) {
        m_imageTransforms.insert(id, transform);
    };
    bindings.onToggleFullScreen = [this](const QUuid& id) { toggleFullScreen(id); };
    bindings.onShowControls = [this] { m_chrome->setPresented(true); };
    m_surface = new CameraMosaicSurface(*m_viewModel, std::move(bindings), this);

    m_stopAllButton = new QPushButton(SymbolIcon::icon(QStringLiteral("stop.circle.fill"), Qt::white, QFont::DemiBold),
                                      QStringLiteral("Stop All Recordings"), this);
    m_stopAllButton->setObjectName(QStringLiteral("stopAllRecordingsButton"));
    m_stopAllButton->setStyleSheet(QStringLiteral(
        "QPushButton { color: white; background: #e5383b; border: none; border-radius: 6px; padding: 5px 12px; }"
        "QPushButton:hover { background: #f04a4d; } QPushButton:pressed { background: #c92f31; }"));
    m_stopAllButton->setCursor(Qt::PointingHandCursor);
    connect(m_stopAllButton, &QPushButton::clicked, this, [this] { m_viewModel->stopAllRecordings(); });
    m_stopAllButton->hide();

    m_captureMessage = new QLabel(this);
    m_captureMessage->setObjectName(QStringLiteral("captureMessage"));
    m_captureMessage->setTextFormat(Qt::PlainText);
    m_captureMessage->setWordWrap(true);
    m_captureMessage->setAlignment(Qt::AlignCenter);
    m_captureMessage->setFont(Appearance::font(TextStyle::caption, font()));
    m_captureMessage->setStyleSheet(QStringLiteral("QLabel { color: white; background: rgba(0,0,0,191); padding: 8px; }"));
    m_captureMessage->hide();

    // Under a message about saved snapshots: their folder in the file manager.
    m_showCaptures =
        new QPushButton(SymbolIcon::icon(QStringLiteral("folder"), Qt::white), QStringLiteral("Show in Folder"), this);
    m_showCaptures->setObjectName(QStringLiteral("showCapturesButton"));
    m_showCaptures->setStyleSheet(QStringLiteral(
        "QPushButton { color: white; background: rgba(0,0,0,191); border: none; border-radius: 6px; padding: 5px 12px; }"
        "QPushButton:hover { background: rgba(40,40,40,220); } QPushButton:pressed { background: rgba(0,0,0,230); }"));
    m_showCaptures->setCursor(Qt::PointingHandCursor);
    connect(m_showCaptures, &QPushButton::clicked, this, [this] {
        if (const auto& folder = m_viewModel->captureFolder())
            QDesktopServices::openUrl(QUrl::fromLocalFile(*folder));
    });
    m_showCaptures->hide();

    m_topControls = new QWidget;
    auto* row = new QHBoxLayout(m_topControls);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_returnButton = new PlaybackChromeButton(QStringLiteral("arrow.down.right.and.arrow.up.left"), QStringLiteral("Return to Group"),
                                              QStringLiteral("Return to Group"), [this] {
                                                  if (m_fullScreenEntryID)
                                                      toggleFullScreen(*m_fullScreenEntryID);
                                              },
                                              m_topControls);
    m_returnButton->setObjectName(QStringLiteral("returnToGroupButton"));
    m_returnButton->hide();
    row->addWidget(m_returnButton);
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("groupOptionsMenu"));
    m_optionsButton = new PlaybackChromeButton(QStringLiteral("ellipsis.circle.fill"), QStringLiteral("Group Options"),
                                               QStringLiteral("Group Options"), [this] {
                                                   rebuildMenu();
                                                   m_menu->popup(m_optionsButton->mapToGlobal(
                                                       QPoint(m_optionsButton->width() - m_menu->sizeHint().width(),
                                                              m_optionsButton->height())));
                                               },
                                               m_topControls);
    m_optionsButton->setObjectName(QStringLiteral("groupOptionsButton"));
    row->addWidget(m_optionsButton);
    m_topOverlay = new PlaybackTopControlOverlay(m_topControls, true, this);
    m_topOverlay->setFocusHome(this);
    rebuildMenu();

    m_chrome = new PlaybackChromeInteraction(this, true, this);
    connect(m_chrome, &PlaybackChromeInteraction::presentedChanged, this,
            [this](bool presented) {
                m_topOverlay->setPresented(presented);
                updateChromeReserve();
            });
    m_keys = new PTZKeyboardCapture(this, [this] { return m_viewModel ? m_viewModel->activePTZController() : nullptr; }, this);
    // The arrows steer from the mosaic and its tiles (their pads); a slider of the tile's panel or
    // a button of the chrome keeps its own keys.
    m_keys->setSteersFrom([this](const QWidget* focused) {
        return focused == this || (m_surface && (focused == m_surface || m_surface->isAncestorOf(focused)));
    });
}

void CameraGroupPlaybackView::rebuildMenu()
{
    // clear() deletes the actions but not the submenus it made; they go on a later turn, as one may
    // still be open.
    for (auto* submenu : m_menu->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) {
        submenu->hide();
        submenu->setObjectName(QString());
        submenu->deleteLater();
    }
    m_menu->clear();
    if (m_allowsCapture) {
        const bool saving = m_viewModel->capturingSnapshots();
        auto* save = m_menu->addAction(SymbolIcon::icon(QStringLiteral("camera"), palette().color(QPalette::WindowText)),
                                       saving ? QStringLiteral("Saving Snapshots…") : QStringLiteral("Save All Snapshots"));
        save->setObjectName(QStringLiteral("saveAllSnapshotsAction"));
        save->setEnabled(!saving);
        connect(save, &QAction::triggered, this, [this] {
            QPointer<CameraGroupPlaybackViewModel> model(m_viewModel.get());
            [](QPointer<CameraGroupPlaybackViewModel> model) -> QCoro::Task<> {
                if (model)
                    co_await model->saveAllSnapshots();
            }(model);
        });
        auto* record = m_menu->addAction(SymbolIcon::icon(QStringLiteral("record.circle"), palette().color(QPalette::WindowText)),
                                         QStringLiteral("Record All Cameras"));
        record->setObjectName(QStringLiteral("recordAllCamerasAction"));
        record->setEnabled(m_viewModel->hasCapturableCamera());
        connect(record, &QAction::triggered, this, [this] { m_viewModel->recordAllCameras(); });
        auto* stop = m_menu->addAction(SymbolIcon::icon(QStringLiteral("stop.circle.fill"), palette().color(QPalette::WindowText)),
                                       QStringLiteral("Stop All Recordings"));
        stop->setObjectName(QStringLiteral("stopAllRecordingsAction"));
        stop->setEnabled(m_viewModel->canStopRecordings());
        connect(stop, &QAction::triggered, this, [this] { m_viewModel->stopAllRecordings(); });
        m_menu->addSeparator();
    }
    // A managed group keeps the layout its organization set: its controls stay in the menu, off,
    // with the reason beside them.
    const auto locked = ManagedControlLimits::groupLayout(m_viewModel->spaceID());
    m_menu->setToolTipsVisible(true);
    auto* scales = m_menu->addMenu(QStringLiteral("Group Scale"));
    scales->setObjectName(QStringLiteral("groupScaleMenu"));
    scales->menuAction()->setEnabled(!locked);
    scales->menuAction()->setToolTip(locked.value_or(QString()));
    auto* group = new QActionGroup(scales);
    for (int n = 1; n <= 10; ++n) {
        auto* option = scales->addAction(QString::number(n));
        option->setCheckable(true);
        option->setChecked(m_viewModel->group().groupScale == n);
        group->addAction(option);
        connect(option, &QAction::triggered, this,
                [this, n] { m_viewModel->updateLayout([n](CameraGroupRecord& record) { record.setGroupScale(n); }); });
    }
    auto* reset = m_menu->addAction(QStringLiteral("Reset Layout"));
    reset->setObjectName(QStringLiteral("resetLayoutAction"));
    reset->setEnabled(!locked);
    reset->setToolTip(locked.value_or(QString()));
    connect(reset, &QAction::triggered, this,
            [this] { m_viewModel->updateLayout([](CameraGroupRecord& record) { record.resetAutomaticLayout(); }); });
    if (locked) {
        auto* why = new DesignLabel(*locked, TextStyle::caption);
        why->setObjectName(QStringLiteral("groupLayoutLockedReason"));
        why->setForeground(Foreground::secondary);
        why->setWrapping(true);
        why->setFixedWidth(260);
        why->setContentsMargins(12, 2, 12, 6);
        auto* note = new QWidgetAction(m_menu);
        note->setObjectName(QStringLiteral("groupLayoutLockedNote"));
        note->setDefaultWidget(why);
        // Read, not chosen: the keyboard passes over it.
        note->setEnabled(false);
        m_menu->addAction(note);
    }
}

void CameraGroupPlaybackView::appear()
{
    if (m_appeared)
        return;
    m_appeared = true;
    m_allowsCapture = ManagedFeatureGate::shared().permits(ManagedFeature::capture);
    rebuildMenu();
    m_viewModel->applyManagedPolicy();
    m_viewModel->start();
    ForegroundPlaybackCounter::viewAppeared();
    m_chrome->setPresented(m_chrome->isPresented());
}

void CameraGroupPlaybackView::disappear()
{
    if (!m_appeared || m_disappeared)
        return;
    m_disappeared = true;
    m_viewModel->stop(false, QStringLiteral("group playback view disappeared"));
    ForegroundPlaybackCounter::viewDisappeared();
}

void CameraGroupPlaybackView::close(const QString& reason, bool immediate)
{
    if (m_isClosing)
        return;
    m_isClosing = true;
    m_viewModel->stop(immediate, reason);
    // Without a dismiss action (a host that cannot be closed from the mosaic) it only stops.
    if (m_dismiss)
        m_dismiss();
}

void CameraGroupPlaybackView::toggleFullScreen(const QUuid& id)
{
    if (m_staysInGroup && m_fullScreenEntryID != id)
        return;
    m_fullScreenEntryID = m_fullScreenEntryID == id ? std::nullopt : std::optional<QUuid>(id);
    m_surface->setFullScreenEntryID(m_fullScreenEntryID, !Appearance::shared().reduceMotion());
    setSelectedEntryID(std::nullopt);
    m_chrome->setPresented(!m_fullScreenEntryID);
    m_returnButton->setVisible(m_fullScreenEntryID.has_value());
    layoutOverlays();
}

void CameraGroupPlaybackView::setSelectedEntryID(const std::optional<QUuid>& id)
{
    if (id == m_selectedEntryID)
        return;
    const bool wasPresented = m_selectedEntryID.has_value();
    m_selectedEntryID = id;
    if (m_leavingPanel && (id || m_panel))
        delete m_leavingPanel.data();
    if (!id && m_panel) {
        // The deselected tile's panel slides out with the overlay; it takes no more clicks.
        m_leavingPanel = std::exchange(m_panel, nullptr);
        m_leavingPanel->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_leavingPanel->clearFocus();
    }
    rebuildPanel();
    // The overlay slides in or out when a selection begins or ends; from one tile to another the
    // panel only changes its content.
    if (wasPresented != id.has_value()) {
        const double target = id ? 1.0 : 0.0;
        if (Appearance::shared().reduceMotion()) {
            m_panelAnimation.stop();
            m_panelPresence = target;
            if (m_leavingPanel)
                delete m_leavingPanel.data();
        } else {
            m_panelAnimation.animate(m_panelPresence, target);
        }
    }
    layoutOverlays();
    m_surface->refresh();
}

void CameraGroupPlaybackView::setErrorEntryID(const std::optional<QUuid>& id)
{
    m_errorEntryID = id;
    if (id)
        showAlert();
    else if (m_alert)
        m_alert->close();
}

CameraPlaybackControlPanel* CameraGroupPlaybackView::leavingControlPanel() const
{
    return m_leavingPanel.data();
}

bool CameraGroupPlaybackView::event(QEvent* event)
{
    // Escape puts the selected tile's panel away, from the mosaic or any control of the panel, as
    // in a camera window: the focus goes back to the mosaic, not to wherever Qt puts it once the
    // panel goes. Before the window's own Escape (leaving full screen) takes it.
    const bool keyEvent = event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress;
    if (keyEvent && m_selectedEntryID) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && !(key->modifiers() & ~Qt::KeypadModifier)) {
            event->accept();
            if (event->type() == QEvent::KeyPress) {
                const QWidget* focused = window()->focusWidget();
                if (m_panel && focused && m_panel->isAncestorOf(focused))
                    setFocus(Qt::ShortcutFocusReason);
                setSelectedEntryID(std::nullopt);
            }
            return true;
        }
    }
    return QWidget::event(event);
}

bool CameraGroupPlaybackView::showingPlaybackChrome() const
{
    return m_chrome->isPresented();
}

int CameraGroupPlaybackView::roundedScale(double value)
{
    return int(std::round(value));
}

std::optional<CameraPlaybackControlPanel::Fields> CameraGroupPlaybackView::panelFields(const QUuid& e)
{
    auto* s = m_viewModel->session(e);
    const auto g = m_viewModel->entry(e);
    if (!s || !g)
        return std::nullopt;
    QPointer<CameraGroupPlaybackViewModel> model(m_viewModel.get());
    CameraPlaybackControlPanel::Fields fields;
    fields.cameraName = s->camera().name;
    fields.audioEnabled = g->audioPlaybackEnabled ? true : s->playback().audioPlaybackEnabled();
    fields.orientation = s->orientation();
    fields.space = m_viewModel->spaceID();
    fields.setOrientation = [model, e](CameraOrientation orientation) {
        if (model)
            model->updateOrientation(orientation, e);
    };
    if (!m_fullScreenEntryID) {
        fields.scale = double(g->tileScale);
        fields.setScale = [model, e](double value) {
            if (model)
                model->updateTileScale(roundedScale(value), e);
        };
    }
    fields.maxScale = m_viewModel->group().groupScale;
    fields.ptz = &s->ptz();
    fields.onPTZSpeedsChange = [model, e](PTZSpeeds speeds) {
        if (model)
            model->updatePTZSpeeds(speeds, e);
    };
    fields.onToggleAudio = [model, e] {
        if (model)
            model->toggleAudio(e);
    };
    fields.onClose = [this] {
        QMetaObject::invokeMethod(this, [this] { setSelectedEntryID(std::nullopt); }, Qt::QueuedConnection);
    };
    return fields;
}

void CameraGroupPlaybackView::rebuildPanel()
{
    // A panel under the pointer may be inside one of its handlers: it goes on a later turn.
    if (m_panel) {
        m_panel->hide();
        m_panel->deleteLater();
    }
    m_panel = nullptr;
    m_panelSession = nullptr;
    m_panelEntryID = m_selectedEntryID;
    if (!m_selectedEntryID)
        return;
    const QUuid e = *m_selectedEntryID;
    auto* s = m_viewModel->session(e);
    auto fields = panelFields(e);
    // A selection whose tile is gone keeps the overlay empty until it changes.
    if (!s || !fields)
        return;
    m_panel = new CameraPlaybackControlPanel(s->playback(), s->capture(), std::move(*fields), this);
    m_panel->setObjectName(QStringLiteral("tileControlPanel"));
    m_panelSession = s;
    connect(m_panel, &CameraPlaybackControlPanel::captureContentChanged, this, [this] { layoutOverlays(); });
    connect(m_panel, &CameraPlaybackControlPanel::contentSizeChanged, this, [this] { layoutOverlays(); });
    m_panel->show();
    layoutOverlays();
}

void CameraGroupPlaybackView::refresh()
{
    m_stopAllButton->setVisible(m_viewModel->canStopRecordings());
    const auto& message = m_viewModel->captureMessage();
    m_captureMessage->setVisible(message.has_value());
    m_captureMessage->setText(message.value_or(QString()));
    m_showCaptures->setVisible(message.has_value() && m_viewModel->captureFolder().has_value());
    // The panel shows the tile's stored values, updated in place (a drag on its scale slider
    // goes on); only another session for the tile needs a new panel, on a later turn.
    if (m_panel && m_panelEntryID) {
        auto fields = panelFields(*m_panelEntryID);
        if (fields && m_viewModel->session(*m_panelEntryID) == m_panelSession)
            m_panel->setFields(std::move(*fields));
        else
            QMetaObject::invokeMethod(this, [this] { rebuildPanel(); }, Qt::QueuedConnection);
    }
    if (m_alert && m_errorEntryID)
        updateAlert();
    layoutOverlays();
}

QString CameraGroupPlaybackView::issueAlertTitle(const QUuid& id) const
{
    auto* session = m_viewModel->session(id);
    if (!session)
        return QStringLiteral("Camera Issue");
    const auto& issue = session->playback().currentIssue();
    if (!issue)
        return problemEnded(id) ? QStringLiteral("Playback Issue") : QStringLiteral("Camera Error");
    return PlaybackIssueButton::accessibilityLabel(issue->kind);
}

bool CameraGroupPlaybackView::problemEnded(const QUuid& id) const
{
    auto* session = m_viewModel->session(id);
    return m_alertShowedProblem && m_errorEntryID == id && session && !session->playback().currentIssue()
           && !session->playback().errorMessage();
}

QString CameraGroupPlaybackView::issueAlertMessage(const QUuid& id) const
{
    auto* session = m_viewModel->session(id);
    if (!session)
        return QStringLiteral("Unknown error");
    if (const auto& issue = session->playback().currentIssue())
        return issue->userVisibleMessage();
    // The alert stays open over a problem that has ended: it says so instead of guessing at one.
    if (problemEnded(id))
        return QStringLiteral("No active playback issue.");
    return session->playback().errorMessage().value_or(QStringLiteral("Unknown error"));
}

void CameraGroupPlaybackView::showAlert()
{
    if (!m_alert) {
        auto* alert = new QMessageBox(this);
        alert->setObjectName(QStringLiteral("groupIssueAlert"));
        alert->setAttribute(Qt::WA_DeleteOnClose);
        alert->setTextFormat(Qt::PlainText);
        alert->setStandardButtons(QMessageBox::Ok);
        // However the alert goes, the reported tile is cleared.
        connect(alert, &QMessageBox::finished, this, [this] {
            m_errorEntryID.reset();
            m_alertShowedProblem = false;
        });
        m_alert = alert;
    }
    m_alertShowedProblem = false;
    updateAlert();
    DesignAlert::style(*m_alert);
    m_alert->open();
}

void CameraGroupPlaybackView::updateAlert()
{
    if (auto* session = m_viewModel->session(*m_errorEntryID);
        session && (session->playback().currentIssue() || session->playback().errorMessage()))
        m_alertShowedProblem = true;
    m_alert->setWindowTitle(issueAlertTitle(*m_errorEntryID));
    m_alert->setText(issueAlertTitle(*m_errorEntryID));
    m_alert->setInformativeText(issueAlertMessage(*m_errorEntryID));
}

void CameraGroupPlaybackView::layoutOverlays()
{
    const QRect bounds = rect();
    m_surface->setGeometry(bounds);
    int y = kStatusTop;
    if (m_stopAllButton->isVisible()) {
        const QSize hint = m_stopAllButton->sizeHint();
        m_stopAllButton->setGeometry(kStatusSide, y, hint.width(), hint.height());
        y += hint.height() + 6;
    }
    if (m_captureMessage->isVisible()) {
        const int maxWidth = std::max(0, bounds.width() - 2 * kStatusSide);
        const int width = std::min(maxWidth, m_captureMessage->sizeHint().width());
        const int height = m_captureMessage->heightForWidth(width);
        m_captureMessage->setGeometry((bounds.width() - width) / 2, y, width, height);
        y += height + 6;
    }
    if (m_showCaptures->isVisible()) {
        const QSize hint = m_showCaptures->sizeHint();
        m_showCaptures->setGeometry((bounds.width() - hint.width()) / 2, y, hint.width(), hint.height());
    }
    const QSize top = m_topControls->sizeHint();
    m_topOverlay->setGeometry(bounds.width() - top.width(), 0, top.width(), top.height());
    updateChromeReserve();
    if (m_panel)
        placePanel(m_panel);
    updatePanelReserve();
    if (m_leavingPanel)
        placePanel(m_leavingPanel);
    m_stopAllButton->raise();
    m_captureMessage->raise();
    m_showCaptures->raise();
    m_topOverlay->raise();
    if (m_leavingPanel)
        m_leavingPanel->raise();
    if (m_panel)
        m_panel->raise();
}

void CameraGroupPlaybackView::placePanel(QWidget* panel)
{
    const QRect bounds = rect();
    const QSize hint = panel->sizeHint();
    const int width = std::min({hint.width(), CameraPlaybackControlPanel::kMaximumWidth, std::max(0, bounds.width() - 32)});
    const int height = std::min(hint.height(), std::max(0, bounds.height() - kPanelBottom - 12));
    // In place at presence 1, just below the bottom edge at 0.
    const double rest = bounds.height() - kPanelBottom - height;
    const double below = bounds.height();
    const int y = int(std::lround(rest + (below - rest) * (1 - m_panelPresence)));
    panel->setGeometry((bounds.width() - width) / 2, y, width, height);
}

void CameraGroupPlaybackView::updateChromeReserve()
{
    if (!m_surface || !m_chrome)
        return;
    // The overlay is sized to its buttons at the top right. Its place is kept shown or hidden: the
    // move towards a badge under it brings the bar back, and the click would land on the bar.
    const QRect buttons = m_topOverlay->geometry();
    m_surface->setChromeReserve(buttons.translated(-m_surface->pos()));
}

void CameraGroupPlaybackView::updatePanelReserve()
{
    if (!m_surface)
        return;
    // Where the open panel comes to rest, not where its slide has got to: the meters move once.
    QRect resting;
    if (m_panel) {
        const QRect bounds = rect();
        const QSize hint = m_panel->sizeHint();
        const int width = std::min({hint.width(), CameraPlaybackControlPanel::kMaximumWidth, std::max(0, bounds.width() - 32)});
        const int height = std::min(hint.height(), std::max(0, bounds.height() - kPanelBottom - 12));
        resting = QRect((bounds.width() - width) / 2, bounds.height() - kPanelBottom - height, width, height);
    }
    m_surface->setPanelReserve(resting.translated(-m_surface->pos()));
}

void CameraGroupPlaybackView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    appear();
}

void CameraGroupPlaybackView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutOverlays();
}

} // namespace orlentis
