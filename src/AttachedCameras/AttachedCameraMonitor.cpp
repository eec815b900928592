#include "AttachedCameras/AttachedCameraMonitor.h"

#include "NimbraCore/ProcessWide.h"

#include <QDir>
#include <QFileSystemWatcher>

namespace orlentis {

namespace {
const QString kDeviceFolder = QStringLiteral("/dev");
}

AttachedCameraMonitor& AttachedCameraMonitor::shared()
{
    // Lives as long as the process; the watcher belongs to it.
    static auto* monitor = new nimbra::ProcessWide<AttachedCameraMonitor>(
        [] { return nimbra::neverDeleted(new AttachedCameraMonitor); });
    return **monitor;
}

AttachedCameraMonitor::AttachedCameraMonitor(QObject* parent)
    : QObject(parent)
    , m_watcher(new QFileSystemWatcher(this))
    , m_nodes(videoNodes())
{
    if (QDir(kDeviceFolder).exists())
        m_watcher->addPath(kDeviceFolder);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &AttachedCameraMonitor::devFolderChanged);
}

void AttachedCameraMonitor::notifyChanged()
{
    Q_EMIT devicesChanged();
}

void AttachedCameraMonitor::devFolderChanged()
{
    // /dev changes for every terminal and disk too: only a different set of video nodes counts.
    QSet<QString> nodes = videoNodes();
    if (nodes == m_nodes)
        return;
    m_nodes = std::move(nodes);
    Q_EMIT devicesChanged();
}

QSet<QString> AttachedCameraMonitor::videoNodes()
{
    const QStringList names = QDir(kDeviceFolder).entryList({QStringLiteral("video*")}, QDir::System | QDir::Files);
    return QSet<QString>(names.begin(), names.end());
}

} // namespace orlentis
