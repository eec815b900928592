#pragma once

#include "Orlentis/Updater.h"

#include <QObject>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>

namespace orlentis {

// Connects the application to its updater: the updater is made and started only when the build
// carries a valid update signing key (base64 text of exactly 32 bytes); the model publishes whether
// updates are available and mirrors the automatic-check setting; and it holds the relaunch that
// completes an update while a camera connects or streams, asking first whether to stop now or wait
// until streaming ends (tested every second). Main thread only.
class UpdateModel : public QObject {
    Q_OBJECT

public:
    // The build value holding the update signing key.
    static constexpr const char16_t* kPublicKeyInfoKey = u"OrlentisUpdatePublicKey";
    static constexpr std::chrono::seconds kStreamingPollInterval{1};

    struct Environment {
        QVariant publicKey; // the build value; the bundle's when not given
        std::function<std::unique_ptr<Updater>()> makeUpdater;
        std::function<bool()> hasStreaming;                  // empty: any live session model streaming
        std::function<QCoro::Task<bool>()> askToStop;       // true: "Stop and Install"; empty: the alert
        std::function<QCoro::Task<void>(std::chrono::milliseconds)> sleep; // empty: a timer
        std::function<void()> activate;                     // empty: raise the active window
    };

    explicit UpdateModel(Environment environment, QObject* parent = nullptr);
    ~UpdateModel() override;

    bool available() const { return m_available; }
    bool automaticallyChecks() const { return m_automaticallyChecks; }
    void setAutomaticallyChecks(bool enabled);
    void checkForUpdates();
    Updater* updater() const { return m_updater.get(); }

    // Whether a key is base64 text (no white space or other characters) of exactly 32 bytes.
    static bool isValidPublicKey(const QVariant& value);

    // The alert that asks whether to stop streaming now; true for "Stop and Install". Escape, or
    // the window it sits on going away, means waiting.
    static QCoro::Task<bool> askToStopStreaming();

Q_SIGNALS:
    void availableChanged(bool available);
    void automaticallyChecksChanged(bool enabled);

private:
    bool postponeRelaunch(std::function<void()> proceed);
    QCoro::Task<void> decideRelaunch(std::function<void()> proceed);

    Environment m_environment;
    std::unique_ptr<Updater> m_updater;
    bool m_available = false;
    bool m_automaticallyChecks = false;
};

} // namespace orlentis
