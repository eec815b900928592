#pragma once

#include <QObject>
#include <QString>

#include <expected>
#include <functional>

namespace orlentis {

// The update framework the update model drives: start it, read and change its automatic checks,
// run a user-initiated check, and answer whether the relaunch that completes an update may go on
// now. Main thread only.
class Updater : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Asked before the relaunch: true holds it until `proceed` is called (exactly once).
    std::function<bool(std::function<void()> proceed)> shouldPostponeRelaunch;

    // The error is a sentence; a failed start leaves the updater unused.
    virtual std::expected<void, QString> start() = 0;
    virtual bool automaticallyChecks() const = 0;
    virtual void setAutomaticallyChecks(bool enabled) = 0;
    virtual void checkForUpdates() = 0;

Q_SIGNALS:
    // The automatic-check setting changed, by the model or by the framework itself.
    void automaticallyChecksChanged(bool enabled);
};

// The updater of our Linux builds: the system's package manager updates the application, so it
// never starts and the update commands stay disabled.
class NullUpdater final : public Updater {
public:
    using Updater::Updater;
    std::expected<void, QString> start() override
    {
        return std::unexpected(QStringLiteral("Orlentis is updated by the system's package manager."));
    }
    bool automaticallyChecks() const override { return false; }
    void setAutomaticallyChecks(bool) override {}
    void checkForUpdates() override {}
};

} // namespace orlentis
