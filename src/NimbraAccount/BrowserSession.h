#pragma once

#include "NimbraCore/NimbraError.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <expected>
#include <functional>
#include <optional>

namespace nimbra {

// One browser sign-in: opens the start address in the user's browser and waits for the browser to
// come back through the application's URL scheme. The callback arrives from outside (the scheme
// handler starts the application, whose running instance passes the address on through
// deliverCallback), so any local program could send one: an address is taken only while a session
// waits, and only for its scheme. The user can give up (cancel) and a session ends by itself after
// a while; both read as closed without returning. Main thread; one session at a time.
class BrowserSession : public QObject {
    Q_OBJECT
public:
    using OpenURL = std::function<bool(const QUrl&)>;
    using Result = std::expected<std::optional<QString>, NimbraError>;

    static constexpr std::chrono::minutes kDefaultTimeout{10};

    // `openURL` defaults to the desktop's URL handler.
    explicit BrowserSession(OpenURL openURL = {}, std::chrono::milliseconds timeout = kDefaultTimeout,
                            QObject* parent = nullptr);
    ~BrowserSession() override;

    // The callback address as it arrived; nothing when the user cancelled or the wait ran out;
    // invalidResponse when the browser could not be opened or another session is waiting.
    QCoro::Task<Result> open(QUrl url, QString callbackScheme);
    void cancel();
    bool isWaiting() const { return m_waiting; }

    // True when a waiting session took the address. Nothing of a refused address is logged.
    static bool deliverCallback(const QString& url);
    static bool hasWaitingSession();

Q_SIGNALS:
    void ended();

private:
    void finish(std::optional<QString> callback);

    OpenURL m_openURL;
    std::chrono::milliseconds m_timeout;
    QTimer m_timer;
    QString m_scheme;
    bool m_waiting = false;
    std::optional<QString> m_callback;
};

} // namespace nimbra
