#pragma once

#include "CameraONVIF/XmlElement.h"

#include <QDateTime>
#include <QList>
#include <QTimeZone>

#include <optional>

namespace orlentis {

// A device's answer to GetSystemDateAndTime, with the local instant it arrived at.
struct OnvifSystemClock {
    QDateTime capturedAt;
    std::optional<QDateTime> utcDateTime;
    std::optional<QDateTime> localDateTime;
    std::optional<QDateTime> daylightSavingEarlierDateTime;
    std::optional<QDateTime> daylightSavingLaterDateTime;

    // UTC, local, local - 1 h, local + 1 h; absent ones and near-repeats (< 0.5 s) left out.
    QList<QDateTime> candidateDates() const;
    // Each candidate minus capturedAt, in seconds.
    QList<double> candidateOffsets() const;

    static OnvifSystemClock parse(const XmlElement& systemDateAndTime, const QDateTime& capturedAt);
    // The TZ text of a TimeZone element: an abbreviation, an identifier or "GMT+hh:mm".
    static std::optional<QTimeZone> timeZone(const std::optional<XmlElement>& element);
    static std::optional<QTimeZone> timeZone(const QString& text);
    static std::optional<QDateTime> date(const std::optional<XmlElement>& element, const QTimeZone& zone);
};

} // namespace orlentis
