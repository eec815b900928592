#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace orlentis {

// One line per interval for a warning that a peer can repeat as fast as the link carries it: the
// first occurrence is logged, those within the interval after it are only counted, and the next
// line logged says how many were left out. The caller supplies the clock's milliseconds, so a
// test steps it. Not thread-safe: one owner's thread.
class RepeatedWarning {
public:
    static constexpr qint64 kDefaultIntervalMs = 10'000;

    explicit RepeatedWarning(qint64 intervalMs = kDefaultIntervalMs) : m_intervalMs(intervalMs) {}

    // Whether to log now, and if so the suffix naming the occurrences left out since the last line
    // (" suppressedSinceLastWarning=N", empty when none was); nullopt when this one is only counted.
    std::optional<QString> admit(qint64 nowMs);
    // The same on the process's steady clock.
    std::optional<QString> admit();

    qint64 suppressed() const { return m_suppressed; }

private:
    qint64 m_intervalMs;
    qint64 m_lastLoggedMs = 0;
    bool m_logged = false;
    qint64 m_suppressed = 0;
};

} // namespace orlentis
