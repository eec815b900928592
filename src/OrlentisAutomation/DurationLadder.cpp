#include "OrlentisAutomation/DurationLadder.h"

#include "Models/CameraActionTimeout.h"

#include <cmath>

namespace orlentis {

QString title(DurationUnit unit)
{
    switch (unit) {
    case DurationUnit::seconds: return QStringLiteral("Seconds");
    case DurationUnit::minutes: return QStringLiteral("Minutes");
    case DurationUnit::hours: return QStringLiteral("Hours");
    case DurationUnit::days: return QStringLiteral("Days");
    case DurationUnit::weeks: return QStringLiteral("Weeks");
    case DurationUnit::years: return QStringLiteral("Years");
    }
    return {};
}

std::int64_t secondsPerUnit(DurationUnit unit)
{
    switch (unit) {
    case DurationUnit::seconds: return 1;
    case DurationUnit::minutes: return 60;
    case DurationUnit::hours: return 3'600;
    case DurationUnit::days: return 86'400;
    case DurationUnit::weeks: return 604'800;
    case DurationUnit::years: return 31'536'000;
    }
    return 1;
}

QList<std::int64_t> DurationLadder::offeredValues() const
{
    QList<std::int64_t> values;
    for (const std::int64_t value : CameraActionTimeout::presets()) {
        if (value <= maximum && (allowsZero || value > 0))
            values.append(value);
    }
    return values;
}

QList<DurationUnit> DurationLadder::offeredUnits() const
{
    QList<DurationUnit> units;
    for (const DurationUnit unit : kAllDurationUnits) {
        if (unit == DurationUnit::seconds ? maximum > 0 : maximum >= secondsPerUnit(unit))
            units.append(unit);
    }
    return units;
}

int DurationLadder::position(std::int64_t seconds) const
{
    const QList<std::int64_t> values = offeredValues();
    if (values.size() < 2)
        return 0;
    int best = 0;
    for (int i = 1; i < values.size(); ++i) {
        if (std::abs(values[i] - seconds) < std::abs(values[best] - seconds))
            best = i;
    }
    return best;
}

std::int64_t DurationLadder::valueAt(double position) const
{
    const QList<std::int64_t> values = offeredValues();
    if (values.isEmpty())
        return 0;
    const double last = double(values.size() - 1);
    const double index = std::isfinite(position) ? std::clamp(std::round(position), 0.0, last) : 0.0;
    return values[qsizetype(index)];
}

QString DurationLadder::exactText(std::int64_t seconds, DurationUnit unit, const QLocale& locale)
{
    QString text = locale.toString(double(seconds) / double(secondsPerUnit(unit)), 'f', 8);
    // Up to eight fraction digits: drop trailing zeros and a bare separator.
    const QString separator = locale.decimalPoint();
    if (text.contains(separator)) {
        while (text.endsWith(locale.zeroDigit()))
            text.chop(locale.zeroDigit().size());
        if (text.endsWith(separator))
            text.chop(separator.size());
    }
    return text;
}

std::optional<std::int64_t> DurationLadder::committed(double amount, DurationUnit unit) const
{
    if (!std::isfinite(amount))
        return std::nullopt;
    // Clamp before converting: an entry such as 1e300 years is finite but no int64.
    const double lowest = allowsZero ? 0.0 : 1.0;
    const double seconds = std::clamp(std::round(amount * double(secondsPerUnit(unit))), lowest,
                                      std::max(lowest, double(maximum)));
    return static_cast<std::int64_t>(seconds);
}

std::optional<std::int64_t> DurationLadder::committed(const QString& text, DurationUnit unit, const QLocale& locale) const
{
    bool ok = false;
    const double amount = locale.toDouble(text.trimmed(), &ok);
    if (!ok)
        return std::nullopt;
    return committed(amount, unit);
}

} // namespace orlentis
