#pragma once

#include "OrlentisShellSeams/ScenePhase.h"

#include <QObject>
#include <QUuid>

#include <chrono>
#include <optional>

namespace orlentis {

// Issues an Auto Start launch request (a fresh `requestID`) when the application becomes active
// for the first time after launch, and again when it comes back after at least 300 s in the
// background. The workspace consumes a request and opens the target. Times are monotonic.
// Main thread only.
class AutoStartController : public QObject {
    Q_OBJECT

public:
    using TimePoint = std::chrono::steady_clock::time_point;
    static constexpr std::chrono::seconds kBackgroundInterval{300};

    explicit AutoStartController(QObject* parent = nullptr);

    const std::optional<QUuid>& requestID() const { return m_requestID; }
    // The workspace clears a pending request when the user opens something themselves.
    void clearRequest() { setRequestID(std::nullopt); }
    bool isActive() const { return m_isActive; }
    bool hasActivated() const { return m_hasActivated; }
    const std::optional<TimePoint>& backgroundAt() const { return m_backgroundAt; }

    void scenePhaseChanged(ScenePhase phase, TimePoint now);
    // True when the caller now owns the request and must open the target. A request seen while
    // the application is not active stays pending.
    bool consumeRequest(const QUuid& requestID);

Q_SIGNALS:
    void requestIDChanged();
    void isActiveChanged();

private:
    void setRequestID(const std::optional<QUuid>& requestID);
    void setActive(bool active);

    std::optional<QUuid> m_requestID;
    bool m_isActive = false;
    bool m_hasActivated = false;
    std::optional<TimePoint> m_backgroundAt;
};

} // namespace orlentis
