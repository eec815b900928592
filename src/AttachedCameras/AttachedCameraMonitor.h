#pragma once

#include <QObject>
#include <QSet>
#include <QString>

class QFileSystemWatcher;

namespace orlentis {

// Tells the main thread that a capture device came or went. On Linux a camera is a /dev/video*
// node: the folder is watched and a change of that set of nodes is one notification. Installing
// another discovery backend (tests, the synthetic devices) is also a change. Main thread only.
class AttachedCameraMonitor : public QObject {
    Q_OBJECT

public:
    static AttachedCameraMonitor& shared();

    // Announces a change that the folder watch cannot see (a new backend, a test's device).
    void notifyChanged();

Q_SIGNALS:
    void devicesChanged();

private:
    explicit AttachedCameraMonitor(QObject* parent = nullptr);
    void devFolderChanged();
    static QSet<QString> videoNodes();

    QFileSystemWatcher* m_watcher = nullptr;
    QSet<QString> m_nodes;
};

} // namespace orlentis
