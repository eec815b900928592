#include "OrlentisDesign/SpringAnimation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orlentis {

SpringAnimation::SpringAnimation(double response, double dampingFraction, QObject* parent)
    : QVariantAnimation(parent)
    , m_response(response > 0 ? response : 0.01)
    , m_damping(std::clamp(dampingFraction, 0.01, 1.0))
{
    setDuration(settlingMilliseconds(m_response, m_damping));
    setEasingCurve(QEasingCurve::Linear);
    setStartValue(0.0);
    setEndValue(0.0);
}

void SpringAnimation::animate(double from, double to)
{
    stop();
    setStartValue(from);
    setEndValue(to);
    start();
}

void SpringAnimation::finish()
{
    if (state() == Running)
        setCurrentTime(duration());
}

double SpringAnimation::position(double response, double dampingFraction, double seconds)
{
    if (!(seconds > 0))
        return 0;
    const double omega = 2 * std::numbers::pi / response;
    const double zeta = std::clamp(dampingFraction, 0.0, 1.0);
    const double decay = std::exp(-zeta * omega * seconds);
    if (zeta >= 1)
        return 1 - decay * (1 + omega * seconds);
    const double damped = omega * std::sqrt(1 - zeta * zeta);
    return 1 - decay * (std::cos(damped * seconds) + zeta * omega / damped * std::sin(damped * seconds));
}

int SpringAnimation::settlingMilliseconds(double response, double dampingFraction)
{
    // The last millisecond at which the spring is still more than 0.001 away from its end, within 10 s.
    int last = 0;
    for (int ms = 1; ms <= 10000; ++ms) {
        if (std::abs(1 - position(response, dampingFraction, ms / 1000.0)) > 0.001)
            last = ms;
    }
    return last + 1;
}

QVariant SpringAnimation::interpolated(const QVariant& from, const QVariant& to, qreal progress) const
{
    const double a = from.toDouble();
    const double b = to.toDouble();
    if (progress >= 1)
        return b;
    const double x = position(m_response, m_damping, progress * duration() / 1000.0);
    return a + (b - a) * x;
}

} // namespace orlentis
