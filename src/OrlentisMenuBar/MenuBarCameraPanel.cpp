#include "OrlentisMenuBar/MenuBarCameraPanel.h"

#include "CameraPersistence/CameraCatalog.h"
#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisDesign/SymbolView.h"
#include "OrlentisDesign/WorkspaceButton.h"
#include "OrlentisMenuBar/MenuBarCameraGrid.h"
#include "OrlentisMenuBar/MenuBarPreferences.h"
#include "OrlentisShellSeams/SettingsRequests.h"

#include <QEvent>
#include <QPainter>
#include <QHBoxLayout>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace orlentis {
namespace {

// A hairline in the separator colour between the content and the footer.
class Divider : public QWidget {
public:
    explicit Divider(QWidget* parent)
        : QWidget(parent)
    {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(&Appearance::shared(), &Appearance::changed, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Appearance::shared().separator()); }
};

} // namespace

MenuBarCameraPanel::MenuBarCameraPanel(Context context, QWidget* parent)
    : QWidget(parent)
    , m_context(std::move(context))
{
    setObjectName(QStringLiteral("menuBarCameraPanel"));
    setAccessibleName(QStringLiteral("Camera Panel"));
    m_model = new MenuBarPanelModel(*m_context.catalog, m_context.uniFiSystemCatalog, m_context.makeSession, this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->setSizeConstraint(QLayout::SetFixedSize);

    auto* content = new QWidget(this);
    m_content = new QStackedLayout(content);
    m_noCameras = makeEmptyState(QStringLiteral("video.slash"), QStringLiteral("No Cameras"),
                                 QStringLiteral("Add a camera in Orlentis to see it here."),
                                 QStringLiteral("Open Orlentis"), [this] { openLibrary(); });
    m_noCameras->setObjectName(QStringLiteral("noCameras"));
    m_noneChosen = makeEmptyState(QStringLiteral("menubar.rectangle"), QStringLiteral("No Cameras Chosen"),
                                  QStringLiteral("Choose the cameras to show here in Settings."),
                                  QStringLiteral("Choose Cameras\u2026"),
                                  [this] { openSettings(QStringLiteral("menuBar")); });
    m_noneChosen->setObjectName(QStringLiteral("noCamerasChosen"));
    m_grid = new MenuBarCameraGrid;
    m_content->addWidget(m_noCameras);
    m_content->addWidget(m_noneChosen);
    m_content->addWidget(m_grid);
    column->addWidget(content, 0, Qt::AlignHCenter);

    auto* divider = new Divider(this);
    divider->setObjectName(QStringLiteral("menuBarPanelDivider"));
    column->addWidget(divider);

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(10, 8, 10, 8);
    auto* open = new WorkspaceButton(QStringLiteral("Open Orlentis"), WorkspaceButtonRole::standard, this);
    open->setObjectName(QStringLiteral("footerOpenOrlentis"));
    open->setControlSize(ControlSize::small);
    connect(open, &QPushButton::clicked, this, [this] { openLibrary(); });
    auto* settings = new WorkspaceButton(QStringLiteral("Settings\u2026"), WorkspaceButtonRole::standard, this);
    settings->setObjectName(QStringLiteral("footerSettings"));
    settings->setControlSize(ControlSize::small);
    connect(settings, &QPushButton::clicked, this, [this] { openSettings(std::nullopt); });
    footer->addWidget(open);
    footer->addStretch(1);
    footer->addWidget(settings);
    column->addLayout(footer);

    connect(m_context.catalog, &CameraCatalog::camerasChanged, this, &MenuBarCameraPanel::evaluate);
    connect(m_context.catalog, &CameraCatalog::videoSizesChanged, this, &MenuBarCameraPanel::evaluate);
    connect(m_context.preferences, &MenuBarPreferences::cameraIDsChanged, this, &MenuBarCameraPanel::evaluate);
    connect(m_model, &MenuBarPanelModel::sessionsChanged, this, &MenuBarCameraPanel::evaluate);
    evaluate();
}

MenuBarCameraPanel::~MenuBarCameraPanel()
{
    // Usually destroyed with its window, whose other widgets may be gone already: the model's
    // closing stops the cameras but lays nothing out again, and the window's own teardown can
    // no longer open it.
    m_isBeingDestroyed = true;
    if (m_window)
        m_window->removeEventFilter(this);
    m_model->panelClosed();
}

QWidget* MenuBarCameraPanel::makeEmptyState(const QString& symbol, const QString& title, const QString& message,
                                            const QString& buttonTitle, std::function<void()> action)
{
    auto* state = new QWidget;
    state->setFixedWidth(kEmptyWidth);
    auto* column = new QVBoxLayout(state);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(10);
    auto* glyph = new SymbolView(symbol, TextStyle::largeTitle, state);
    glyph->setForeground(Foreground::secondary);
    auto* titleLabel = new DesignLabel(title, TextStyle::headline, state);
    titleLabel->setAlignment(Qt::AlignHCenter);
    auto* messageLabel = new DesignLabel(message, TextStyle::callout, state);
    messageLabel->setForeground(Foreground::secondary);
    messageLabel->setWrapping(true);
    messageLabel->setAlignment(Qt::AlignHCenter);
    auto* button = new WorkspaceButton(buttonTitle, WorkspaceButtonRole::standard, state);
    button->setObjectName(QStringLiteral("emptyStateAction"));
    button->setControlSize(ControlSize::small);
    connect(button, &QPushButton::clicked, state, std::move(action));
    column->addWidget(glyph, 0, Qt::AlignHCenter);
    column->addWidget(titleLabel);
    column->addWidget(messageLabel);
    column->addSpacing(2);
    column->addWidget(button, 0, Qt::AlignHCenter);
    return state;
}

void MenuBarCameraPanel::evaluate()
{
    if (m_isBeingDestroyed)
        return;
    const auto& cameras = m_context.catalog->cameras();
    const auto chosen = m_context.preferences->chosenCameras(cameras);
    const MenuBarPanelInputs inputs{chosen};
    if (!m_lastInputs || *m_lastInputs != inputs) {
        m_lastInputs = inputs;
        m_model->update(inputs);
    }
    QWidget* shown = nullptr;
    if (cameras.isEmpty()) {
        m_state = QStringLiteral("noCameras");
        shown = m_noCameras;
    } else if (chosen.isEmpty()) {
        m_state = QStringLiteral("noCamerasChosen");
        shown = m_noneChosen;
    } else {
        m_state = QStringLiteral("grid");
        shown = m_grid;
        CameraCatalog* catalog = m_context.catalog;
        m_grid->show(chosen, m_model->sessions(),
                     [catalog](const CameraRecord& camera) { return catalog->videoAspectRatio(camera.id); },
                     [this](const CameraRecord& camera) { openCameraWindow(camera); });
    }
    // A hidden grid keeps no tiles: the sessions they showed are gone once the page changes.
    if (shown != m_grid)
        m_grid->clear();
    // The stack would take the largest page's size: each page gets its own.
    for (int index = 0; index < m_content->count(); ++index) {
        QWidget* page = m_content->widget(index);
        page->setSizePolicy(page == shown ? QSizePolicy::Preferred : QSizePolicy::Ignored,
                            page == shown ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    }
    m_content->setCurrentWidget(shown);
    // Pages have a fixed width; wrapped messages decide the height at that width.
    shown->ensurePolished();
    if (shown->layout())
        shown->layout()->activate();
    const int width = std::max(shown->minimumWidth(), shown->sizeHint().width());
    const int height = shown->hasHeightForWidth() ? shown->heightForWidth(width) : shown->sizeHint().height();
    m_content->parentWidget()->setFixedSize(width, std::max(height, shown->minimumSizeHint().height()));
    adjustSize();
    Q_EMIT contentResized();
}

void MenuBarCameraPanel::closePanel()
{
    m_model->panelClosed();
    Q_EMIT closeRequested();
}

void MenuBarCameraPanel::openLibrary()
{
    closePanel();
    if (m_context.showLibraryWindow)
        m_context.showLibraryWindow();
}

void MenuBarCameraPanel::openSettings(const std::optional<QString>& section)
{
    closePanel();
    if (m_context.settingsRequests)
        m_context.settingsRequests->setPending(SettingsRequests::Request{QUuid::createUuid(), section});
    if (m_context.showLibraryWindow)
        m_context.showLibraryWindow();
}

void MenuBarCameraPanel::openCameraWindow(const CameraRecord& camera)
{
    // Closing drops the tile that holds `camera`.
    const QUuid id = camera.id;
    closePanel();
    if (m_context.openCameraWindow)
        m_context.openCameraWindow(id);
}

bool MenuBarCameraPanel::event(QEvent* event)
{
    // Moving into another window (or out of one) changes whose visibility opens the model.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        watchWindow();
    return QWidget::event(event);
}

bool MenuBarCameraPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Close:
        case QEvent::WindowActivate:
        case QEvent::WindowDeactivate:
        case QEvent::WindowStateChange:
            reportVisibility();
            break;
        default:
            break;
        }
    }
    return false;
}

void MenuBarCameraPanel::watchWindow()
{
    QWidget* current = window();
    if (current == m_window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = current;
    if (m_window)
        m_window->installEventFilter(this);
    reportVisibility();
}

void MenuBarCameraPanel::reportVisibility()
{
    // Reported after the window change that caused it has finished, never from inside it.
    QPointer<MenuBarCameraPanel> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        const bool visible = self->m_window && self->m_window->isVisible() && !self->m_window->isMinimized() && self->isVisible();
        if (visible)
            self->m_model->panelOpened();
        else
            self->m_model->panelClosed();
    });
}

} // namespace orlentis
