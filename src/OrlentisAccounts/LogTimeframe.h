#pragma once

#include "NimbraCore/Date.h"

#include <QList>
#include <QString>

#include <optional>

namespace orlentis {

// How far back the logs of a support request go.
enum class LogTimeframe { last15Minutes, lastHour, last4Hours, last24Hours, allSaved };

// The times a timeframe covers; both bounds included, no start for every saved line.
struct LogTimeRange {
    std::optional<nimbra::Date> start;
    nimbra::Date end;

    bool contains(nimbra::Date date) const { return date <= end && (!start || date >= *start); }
    bool operator==(const LogTimeRange&) const = default;
};

// What the logs of a timeframe amount to: lines with a time stamp, bytes (line feeds included),
// and whether older lines were dropped to stay within the budget.
struct SupportLogSummary {
    qint64 entryCount = 0;
    qint64 byteCount = 0;
    bool leftOutOlder = false;
    bool operator==(const SupportLogSummary&) const = default;
};

class LogTimeframes {
public:
    LogTimeframes() = delete;

    static QList<LogTimeframe> allCases();
    static QString rawValue(LogTimeframe timeframe);
    static std::optional<LogTimeframe> fromRawValue(QStringView text);
    static QString title(LogTimeframe timeframe);
    // Seconds; nothing for allSaved.
    static std::optional<double> interval(LogTimeframe timeframe);
    static LogTimeRange range(LogTimeframe timeframe, nimbra::Date now);
};

} // namespace orlentis
