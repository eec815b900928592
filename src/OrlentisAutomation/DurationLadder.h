#pragma once

#include <QList>
#include <QLocale>
#include <QString>

#include <cstdint>
#include <optional>

namespace orlentis {

// The unit of a duration's exact entry; its title is its stored text.
enum class DurationUnit { seconds, minutes, hours, days, weeks, years };

inline constexpr DurationUnit kAllDurationUnits[]{DurationUnit::seconds, DurationUnit::minutes, DurationUnit::hours,
                                                  DurationUnit::days,    DurationUnit::weeks,   DurationUnit::years};

// "Seconds" … "Years".
QString title(DurationUnit unit);
std::int64_t secondsPerUnit(DurationUnit unit);

// The arithmetic of a duration control: a slider over the shared ladder of presets up to a
// maximum, and an exact entry in a unit. Pure.
struct DurationLadder {
    bool allowsZero = true;
    std::int64_t maximum = 0;

    // The presets up to `maximum`, without zero unless allowed, ascending.
    QList<std::int64_t> offeredValues() const;
    // The units `maximum` reaches.
    QList<DurationUnit> offeredUnits() const;
    // The index of the offered value nearest to `seconds`; the lower one on a tie.
    int position(std::int64_t seconds) const;
    // The offered value at slider position `position`, rounded half away from zero and clamped.
    std::int64_t valueAt(double position) const;
    // `seconds` in `unit` with up to 8 fraction digits in `locale`.
    static QString exactText(std::int64_t seconds, DurationUnit unit, const QLocale& locale = QLocale());
    // The seconds an entry of `amount` in `unit` commits: clamped as a double first, so any
    // finite amount lands in range; none when the amount is not finite.
    std::optional<std::int64_t> committed(double amount, DurationUnit unit) const;
    // Reads `text` with `locale` and commits it; none for text that is no finite number.
    std::optional<std::int64_t> committed(const QString& text, DurationUnit unit,
                                          const QLocale& locale = QLocale()) const;
};

} // namespace orlentis
