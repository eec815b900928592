#pragma once

#include <QDateTime>
#include <QString>

namespace orlentis {

// The time text of the WS-Security Created element and of the ONVIF clock log lines.
namespace OnvifDateFormatter {

// "YYYY-MM-DDThh:mm:ss.000Z" at UTC; the milliseconds are always written as zero.
QString string(const QDateTime& date);

} // namespace OnvifDateFormatter

} // namespace orlentis
