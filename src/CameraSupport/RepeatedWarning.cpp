#include "CameraSupport/RepeatedWarning.h"

#include <chrono>

namespace orlentis {

std::optional<QString> RepeatedWarning::admit(qint64 nowMs)
{
    if (m_logged && nowMs - m_lastLoggedMs < m_intervalMs) {
        ++m_suppressed;
        return std::nullopt;
    }
    const QString suffix = m_suppressed == 0 ? QString()
                                             : QStringLiteral(" suppressedSinceLastWarning=") + QString::number(m_suppressed);
    m_logged = true;
    m_lastLoggedMs = nowMs;
    m_suppressed = 0;
    return suffix;
}

std::optional<QString> RepeatedWarning::admit()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return admit(qint64(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()));
}

} // namespace orlentis
