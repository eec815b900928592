#pragma once

#include <QVariantAnimation>

namespace orlentis {

// A value animated by a damped spring, described as views describe it: the response (the period
// of the undamped spring, in seconds) and the damping fraction (1 settles without overshoot, less
// overshoots a little). It runs until the spring has settled within a thousandth of its travel and
// ends exactly on its end value. A QVariantAnimation of doubles, so tests drive it with
// setCurrentTime(). Whether to animate at all (reduced motion) is the caller's decision.
class SpringAnimation : public QVariantAnimation {
    Q_OBJECT

public:
    SpringAnimation(double response, double dampingFraction, QObject* parent = nullptr);

    double response() const { return m_response; }
    double dampingFraction() const { return m_damping; }

    // Starts from `from` towards `to`, replacing any run in progress.
    void animate(double from, double to);
    // Stops a run in progress and leaves the value at its end.
    void finish();

    // The spring's travel from 0 towards 1 after `seconds`.
    static double position(double response, double dampingFraction, double seconds);
    // How long the spring takes to stay within 0.001 of its end.
    static int settlingMilliseconds(double response, double dampingFraction);

protected:
    QVariant interpolated(const QVariant& from, const QVariant& to, qreal progress) const override;

private:
    double m_response;
    double m_damping;
};

} // namespace orlentis
