#include "NimbraCore/Date.h"

#include <chrono>
#include <cmath>

namespace nimbra {

Date Date::fromDateTime(const QDateTime& dateTime)
{
    return fromSecondsSince1970(double(dateTime.toMSecsSinceEpoch()) / 1000.0);
}

Date Date::now()
{
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    const double seconds = std::chrono::duration<double>(sinceEpoch).count();
    return fromSecondsSince1970(seconds);
}

QDateTime Date::toDateTime() const
{
    return QDateTime::fromMSecsSinceEpoch(qint64(std::floor(secondsSince1970() * 1000.0 + 0.5)), Qt::UTC);
}

} // namespace nimbra
