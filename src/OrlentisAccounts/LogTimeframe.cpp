#include "OrlentisAccounts/LogTimeframe.h"

namespace orlentis {

QList<LogTimeframe> LogTimeframes::allCases()
{
    return {LogTimeframe::last15Minutes, LogTimeframe::lastHour, LogTimeframe::last4Hours, LogTimeframe::last24Hours,
            LogTimeframe::allSaved};
}

QString LogTimeframes::rawValue(LogTimeframe timeframe)
{
    switch (timeframe) {
    case LogTimeframe::last15Minutes: return QStringLiteral("last15Minutes");
    case LogTimeframe::lastHour: return QStringLiteral("lastHour");
    case LogTimeframe::last4Hours: return QStringLiteral("last4Hours");
    case LogTimeframe::last24Hours: return QStringLiteral("last24Hours");
    case LogTimeframe::allSaved: return QStringLiteral("allSaved");
    }
    return {};
}

std::optional<LogTimeframe> LogTimeframes::fromRawValue(QStringView text)
{
    for (const LogTimeframe timeframe : allCases())
        if (rawValue(timeframe) == text)
            return timeframe;
    return std::nullopt;
}

QString LogTimeframes::title(LogTimeframe timeframe)
{
    switch (timeframe) {
    case LogTimeframe::last15Minutes: return QStringLiteral("Last 15 minutes");
    case LogTimeframe::lastHour: return QStringLiteral("Last hour");
    case LogTimeframe::last4Hours: return QStringLiteral("Last 4 hours");
    case LogTimeframe::last24Hours: return QStringLiteral("Last 24 hours");
    case LogTimeframe::allSaved: return QStringLiteral("All saved logs");
    }
    return {};
}

std::optional<double> LogTimeframes::interval(LogTimeframe timeframe)
{
    switch (timeframe) {
    case LogTimeframe::last15Minutes: return 900;
    case LogTimeframe::lastHour: return 3'600;
    case LogTimeframe::last4Hours: return 14'400;
    case LogTimeframe::last24Hours: return 86'400;
    case LogTimeframe::allSaved: return std::nullopt;
    }
    return std::nullopt;
}

LogTimeRange LogTimeframes::range(LogTimeframe timeframe, nimbra::Date now)
{
    const auto seconds = interval(timeframe);
    return LogTimeRange{.start = seconds ? std::optional<nimbra::Date>(now.addingSeconds(-*seconds)) : std::nullopt,
                        .end = now};
}

} // namespace orlentis
