#pragma once

#include "Orlentis/LaunchRequest.h"

#include <QLocalServer>
#include <QLockFile>
#include <QObject>

#include <chrono>
#include <memory>

namespace orlentis {

// One instance per user session: a lock file and a local socket in a 0700 folder of
// $XDG_RUNTIME_DIR. The first instance holds the lock and listens; a later launch hands its
// request to it and exits. The socket accepts only this user (the folder and the socket's access
// option), one small JSON message per connection and known requests only.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds kTerminatingWait{10};
    static constexpr qsizetype kMaximumMessage = 64 * 1024;

    enum class Outcome { primary, handedOver, failed };

    explicit SingleInstance(QString folder = defaultFolder(), QObject* parent = nullptr);
    ~SingleInstance() override;

    static QString defaultFolder(); // $XDG_RUNTIME_DIR/orlentis (else a per-user temporary folder)

    // Becomes the running instance, or hands `request` to it. A running instance that is
    // terminating no longer answers; then this waits up to 10 s for its lock.
    Outcome claim(const LaunchRequest& request);
    QString errorMessage() const { return m_error; }

    // The running instance stops taking requests (its quit has begun).
    void stopListening();

Q_SIGNALS:
    void requestReceived(const orlentis::LaunchRequest& request);

private:
    bool listen();
    bool handOver(const LaunchRequest& request);
    void serve(class QLocalSocket* socket);

    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer m_server;
    QString m_error;
};

} // namespace orlentis
