#include "CameraONVIF/OnvifDateFormatter.h"

#include <QTimeZone>

namespace orlentis::OnvifDateFormatter {

QString string(const QDateTime& date)
{
    const QDateTime utc = date.toTimeZone(QTimeZone::utc());
    const QDate day = utc.date();
    const QTime time = utc.time();
    const auto field = [](int value, int width) { return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0')); };
    return field(day.isValid() ? day.year() : 0, 4) + u'-' + field(day.isValid() ? day.month() : 0, 2) + u'-'
           + field(day.isValid() ? day.day() : 0, 2) + u'T' + field(time.isValid() ? time.hour() : 0, 2) + u':'
           + field(time.isValid() ? time.minute() : 0, 2) + u':' + field(time.isValid() ? time.second() : 0, 2)
           + QStringLiteral(".000Z");
}

} // namespace orlentis::OnvifDateFormatter
