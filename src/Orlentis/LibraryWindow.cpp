#include "Orlentis/LibraryWindow.h"

#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/CameraGroupCatalog.h"
#include "Orlentis/AutoStartController.h"
#include "Orlentis/AutoStartPreferences.h"
#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/LibraryPalette.h"

#include <QLabel>
#include <QListWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace orlentis {
namespace {

constexpr int kKindRole = Qt::UserRole;
constexpr int kIDRole = Qt::UserRole + 1;
// How long a pending launch waits before it is served, so a window shown at launch settles first.
constexpr auto kAutoStartDelay = std::chrono::milliseconds(300);

} // namespace

LibraryWindow::LibraryWindow(Context context, QWidget* parent)
    : QMainWindow(parent)
    , m_context(context)
    , m_list(new QListWidget)
{
    setObjectName(QStringLiteral("orlentis-library"));
    setWindowTitle(QStringLiteral("Orlentis"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(1200, 800);

    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(32, 24, 32, 32);
    layout->setSpacing(12);
    auto* title = new QLabel(QStringLiteral("Library"));
    title->setObjectName(QStringLiteral("libraryTitle"));
    title->setFont(Appearance::font(TextStyle::largeTitle, title->font(), QFont::Bold));
    layout->addWidget(title);
    m_list->setObjectName(QStringLiteral("libraryList"));
    m_list->setAccessibleName(QStringLiteral("Cameras and groups"));
    m_list->setFont(Appearance::font(TextStyle::body, m_list->font()));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSpacing(2);
    layout->addWidget(m_list, 1);
    setCentralWidget(content);

    connect(m_list, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        const QUuid id = item->data(kIDRole).toUuid();
        // Opening something by hand supersedes a pending Auto Start launch.
        if (m_context.autoStart)
            m_context.autoStart->clearRequest();
        if (item->data(kKindRole).toString() == u"group")
            Q_EMIT openGroupRequested(id);
        else
            Q_EMIT openCameraRequested(id);
    });
    connect(m_context.cameras, &CameraCatalog::camerasChanged, this, &LibraryWindow::rebuild);
    connect(m_context.groups, &CameraGroupCatalog::groupsChanged, this, &LibraryWindow::rebuild);
    if (m_context.autoStart) {
        connect(m_context.autoStart, &AutoStartController::requestIDChanged, this, &LibraryWindow::serveAutoStart);
        connect(m_context.autoStart, &AutoStartController::isActiveChanged, this, &LibraryWindow::serveAutoStart);
        serveAutoStart();
    }
    rebuild();
}

void LibraryWindow::rebuild()
{
    m_list->clear();
    for (const auto& group : m_context.groups->groups()) {
        auto* item = new QListWidgetItem(group.name + QStringLiteral("  \u2014  group"), m_list);
        item->setData(kKindRole, QStringLiteral("group"));
        item->setData(kIDRole, group.id);
    }
    for (const auto& camera : m_context.cameras->cameras()) {
        auto* item = new QListWidgetItem(camera.name, m_list);
        item->setData(kKindRole, QStringLiteral("camera"));
        item->setData(kIDRole, camera.id);
    }
}

void LibraryWindow::serveAutoStart()
{
    AutoStartController* controller = m_context.autoStart;
    if (!controller->isActive() || !controller->requestID())
        return;
    const QUuid seen = *controller->requestID();
    QTimer::singleShot(kAutoStartDelay, this, [this, seen] {
        if (!m_context.autoStart->consumeRequest(seen) || !m_context.autoStartPreferences)
            return;
        const auto& target = m_context.autoStartPreferences->target();
        if (!target)
            return;
        // A target whose camera or group is gone opens nothing.
        if (target->kind == AutoStartTarget::Kind::group) {
            const auto& groups = m_context.groups->groups();
            if (std::ranges::any_of(groups, [&](const auto& group) { return group.id == target->id; }))
                Q_EMIT openGroupRequested(target->id);
        } else {
            const auto& cameras = m_context.cameras->cameras();
            if (std::ranges::any_of(cameras, [&](const auto& camera) { return camera.id == target->id; }))
                Q_EMIT openCameraRequested(target->id);
        }
    });
}

} // namespace orlentis
