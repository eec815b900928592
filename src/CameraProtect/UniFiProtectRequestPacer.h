#pragma once

#include "NimbraCore/Clock.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace orlentis {

// Spaces the API-key requests to one console: within any 1 s, at most 8 start, background ones
// only while fewer than 6 started and no foreground request of the key waits. Main thread only;
// the shared instance serves every client, so clients of one console draw on one budget.
class UniFiProtectRequestPacer {
public:
    static constexpr int kLimit = 8;
    static constexpr int kBackgroundLimit = 6;
    static constexpr std::chrono::seconds kWindow{1};
    static constexpr std::chrono::milliseconds kYieldInterval{20};

    using Sleep = std::function<QCoro::Task<>(nimbra::MonotonicClock::TimePoint deadline)>;

    // The default sleep waits on a timer until the clock reaches the deadline.
    explicit UniFiProtectRequestPacer(std::shared_ptr<nimbra::MonotonicClock> clock = nimbra::MonotonicClock::system(),
                                      Sleep sleep = {});

    static UniFiProtectRequestPacer& shared();

    // Returns when a request of `key` may start, after recording its start. False when the pacer
    // is destroyed while the call waits.
    QCoro::Task<bool> waitForSlot(QString key, bool background);

private:
    std::shared_ptr<nimbra::MonotonicClock> m_clock;
    Sleep m_sleep;
    QHash<QString, QList<nimbra::MonotonicClock::TimePoint>> m_recent;
    QHash<QString, int> m_waitingForeground;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

public:
    ~UniFiProtectRequestPacer() { *m_alive = false; }
};

} // namespace orlentis
