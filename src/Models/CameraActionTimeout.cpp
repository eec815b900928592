#include "Models/CameraActionTimeout.h"

#include <array>

namespace orlentis {

const QList<std::int64_t>& CameraActionTimeout::presets()
{
    static const QList<std::int64_t> values = [] {
        constexpr std::int64_t minute = 60, hour = 3600, day = 86400, week = 604800;
        QList<std::int64_t> list{0};
        for (std::int64_t n : {1, 2, 3, 4, 5, 10, 20, 30, 40, 50})
            list.append(n);
        for (std::int64_t n : {1, 2, 3, 4, 5, 10, 20, 30, 40, 50})
            list.append(n * minute);
        for (std::int64_t n : {1, 2, 3, 4, 5, 6, 12, 18})
            list.append(n * hour);
        for (std::int64_t n : {1, 2, 3, 4, 5, 6})
            list.append(n * day);
        for (std::int64_t n : {1, 2, 3, 4, 8, 10, 20, 30, 40})
            list.append(n * week);
        list.append(maximum);
        return list;
    }();
    return values;
}

QString CameraActionTimeout::description(std::int64_t seconds)
{
    if (seconds == 0)
        return QStringLiteral("No timeout");
    struct Unit {
        std::int64_t seconds;
        const char* name;
    };
    static constexpr std::array kUnits{Unit{31'536'000, "year"}, Unit{604'800, "week"}, Unit{86'400, "day"},
                                       Unit{3600, "hour"},       Unit{60, "minute"},    Unit{1, "second"}};
    for (const Unit& unit : kUnits) {
        if (seconds % unit.seconds != 0)
            continue;
        const std::int64_t count = seconds / unit.seconds;
        return QString::number(count) + u' ' + QLatin1String(unit.name) + (count == 1 ? QString() : QStringLiteral("s"));
    }
    return {}; // unreachable: every number divides by one second
}

} // namespace orlentis
