#pragma once

#include "Orlentis/LaunchRequest.h"

#include <QDeadlineTimer>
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
// One settings file is also used by one instance, whatever its runtime folder: the instance holds a
// lock beside the settings file ("<file>.lock", which names its socket), and a launch from another
// runtime folder hands its request to that socket instead of writing the same file.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds kTerminatingWait{10};
    static constexpr qsizetype kMaximumMessage = 64 * 1024;

    enum class Outcome { primary, handedOver, failed };

    explicit SingleInstance(QString folder = defaultFolder(), QString settingsPath = defaultSettingsPath(),
                            QObject* parent = nullptr);
    ~SingleInstance() override;

    static QString defaultFolder(); // $XDG_RUNTIME_DIR/orlentis (else a per-user temporary folder)
    static QString defaultSettingsPath(); // the user's settings file

    // Becomes the running instance (its locks taken), or hands `request` to it. Needs no
    // application object: a launch without a display still hands its request over. A running
    // instance that is starting (not yet listening) or terminating does not answer; then this
    // tries again, both handing over and taking its lock, for up to 10 s. A request once delivered
    // is never sent again: an instance that took it but did not answer in time would carry it out
    // twice. A lock that cannot be made or taken is said as such.
    Outcome claim(const LaunchRequest& request);
    // The running instance takes later launches' requests: after `claim` was primary, once the
    // application object exists. False, with the reason in errorMessage(), when its socket cannot
    // be made.
    bool listen();
    QString errorMessage() const { return m_error; }

    // The running instance stops taking requests (its quit has begun).
    void stopListening();

Q_SIGNALS:
    void requestReceived(const orlentis::LaunchRequest& request);

private:
    enum class Delivery { accepted, refused, notReached, unanswered };
    // `heldLock`: a descriptor of a lock file; the request goes only to the process that holds its lock.
    Delivery handOver(const LaunchRequest& request, const QString& socketPath, const QDeadlineTimer& deadline,
                      int heldLock = -1);
    // The sentence when the instance lock is another user's and cannot be read; empty otherwise.
    static QString unreadableLock(const QString& lockPath);
    // The sentence when the socket's path is longer than a socket address holds; empty when it fits.
    QString socketPathTooLong() const;
    QString socketPath() const;
    // The settings file's lock, or the instance that holds it handed `request`.
    Outcome claimSettings(const LaunchRequest& request, const QDeadlineTimer& deadline);
    void serve(class QLocalSocket* socket);

    QString m_folder;
    QString m_settingsPath;
    std::unique_ptr<QLockFile> m_lock;
    int m_settingsLock = -1; // released (closed) before the instance lock
    QLocalServer m_server;
    QString m_error;
};

} // namespace orlentis
