#include "Orlentis/PlaybackWindow.h"

#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/CameraGroupCatalog.h"
#include "CameraPersistence/OfflineDefaultsStore.h"
#include "CameraPlayback/LivePlaybackViewModel.h"
#include "CameraPlayback/LiveVideoSurface.h"
#include "OrlentisPlayback/ForegroundPlaybackCounter.h"
#include "OrlentisDesign/Appearance.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>

#include <cmath>

namespace orlentis {

struct PlaybackWindow::Tile {
    Tile(const CameraRecord& camera, double aspectRatio, QWidget* parent)
        : viewModel(camera, aspectRatio, LivePlaybackViewModel::standardDependencies(OfflineDefaultsStore::shared(), {}))
        , surface(viewModel, camera.orientation, true, parent)
    {
    }
    LivePlaybackViewModel viewModel;
    LiveVideoSurface surface;
};

PlaybackWindow* PlaybackWindow::camera(const QUuid& cameraID, CameraCatalog& catalog)
{
    const auto& cameras = catalog.cameras();
    const auto found = std::ranges::find_if(cameras, [&](const CameraRecord& record) { return record.id == cameraID; });
    const QString title = found != cameras.end() ? found->name : QStringLiteral("Camera");
    auto* window = new PlaybackWindow(title, {cameraID}, catalog, QStringLiteral("This camera is no longer in the library."));
    window->setObjectName(QStringLiteral("camera-playback"));
    return window;
}

PlaybackWindow* PlaybackWindow::group(const QUuid& groupID, CameraGroupCatalog& groups, CameraCatalog& cameras)
{
    const auto& list = groups.groups();
    const auto found = std::ranges::find_if(list, [&](const CameraGroupRecord& record) { return record.id == groupID; });
    QList<QUuid> cameraIDs;
    if (found != list.end()) {
        for (const auto& entry : found->entries)
            cameraIDs.append(entry.cameraID);
    }
    const QString title = found != list.end() ? found->name : QStringLiteral("Group");
    auto* window = new PlaybackWindow(title, cameraIDs, cameras,
                                      found != list.end() ? QStringLiteral("This group has no cameras.")
                                                          : QStringLiteral("This group is no longer in the library."));
    window->setObjectName(QStringLiteral("group-playback"));
    return window;
}

PlaybackWindow::PlaybackWindow(const QString& title, const QList<QUuid>& cameraIDs, CameraCatalog& catalog,
                               const QString& missingText)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    resize(1280, 720);
    auto* content = new QWidget(this);
    content->setAutoFillBackground(true);
    QPalette palette = content->palette();
    palette.setColor(QPalette::Window, Qt::black);
    palette.setColor(QPalette::WindowText, QColor(235, 235, 235));
    content->setPalette(palette);
    auto* grid = new QGridLayout(content);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(2);

    QList<CameraRecord> records;
    for (const QUuid& id : cameraIDs) {
        const auto& cameras = catalog.cameras();
        const auto found = std::ranges::find_if(cameras, [&](const CameraRecord& record) { return record.id == id; });
        if (found != cameras.end())
            records.append(*found);
    }
    if (records.isEmpty()) {
        auto* label = new QLabel(missingText, content);
        label->setObjectName(QStringLiteral("playbackMissing"));
        label->setAccessibleName(missingText);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignCenter);
        label->setFont(Appearance::font(TextStyle::title3, label->font()));
        grid->addWidget(label, 0, 0);
    }
    const int columns = std::max(1, int(std::ceil(std::sqrt(double(records.size())))));
    for (int index = 0; index < records.size(); ++index) {
        const auto& record = records[index];
        m_tiles.push_back(std::make_unique<Tile>(record, catalog.videoAspectRatio(record.id), content));
        m_tiles.back()->surface.setObjectName(QStringLiteral("playbackTile"));
        m_tiles.back()->surface.setAccessibleName(record.name);
        grid->addWidget(&m_tiles.back()->surface, index / columns, index % columns);
    }
    setCentralWidget(content);
    for (const auto& tile : m_tiles)
        tile->viewModel.start();
}

PlaybackWindow::~PlaybackWindow()
{
    if (m_onScreen)
        ForegroundPlaybackCounter::viewDisappeared();
}

QCoro::Task<void> PlaybackWindow::stopPlayback(QString reason)
{
    QPointer<PlaybackWindow> self(this);
    for (std::size_t index = 0; self && index < m_tiles.size(); ++index)
        co_await m_tiles[index]->viewModel.stop(false, reason);
}

void PlaybackWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!m_onScreen && !m_tiles.empty()) {
        m_onScreen = true;
        ForegroundPlaybackCounter::viewAppeared();
    }
}

void PlaybackWindow::hideEvent(QHideEvent* event)
{
    QMainWindow::hideEvent(event);
    if (m_onScreen && !isMinimized()) {
        m_onScreen = false;
        ForegroundPlaybackCounter::viewDisappeared();
    }
}

void PlaybackWindow::closeEvent(QCloseEvent* event)
{
    // The window goes at once; it is deleted once its sessions have stopped.
    event->ignore();
    if (m_closing)
        return;
    m_closing = true;
    hide();
    QPointer<PlaybackWindow> self(this);
    [](QPointer<PlaybackWindow> window) -> QCoro::Task<void> {
        if (window)
            co_await window->stopPlayback(QStringLiteral("window closed"));
        if (window)
            window->deleteLater();
    }(self);
}

} // namespace orlentis
