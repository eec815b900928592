#include "CameraProtect/UniFiProtectCameraLookup.h"

#include "Models/LocalizedStandardComparison.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace orlentis::UniFiProtectCameraLookup {

void sortByDisplayName(QList<UniFiProtectCameraConfig>& cameras)
{
    std::stable_sort(cameras.begin(), cameras.end(), [](const auto& a, const auto& b) {
        return localizedStandardCompare(a.displayName(), b.displayName()) < 0;
    });
}

void sortByDisplayName(QList<UniFiProtectCameraCandidate>& candidates)
{
    std::stable_sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
        return localizedStandardCompare(a.displayName(), b.displayName()) < 0;
    });
}

QHash<QString, UniFiProtectCameraConfig> camerasByID(const QList<std::pair<QString, UniFiProtectCameraConfig>>& cameras)
{
    QHash<QString, UniFiProtectCameraConfig> index;
    for (const auto& [id, camera] : cameras) {
        if (!index.contains(id))
            index.insert(id, camera);
    }
    return index;
}

std::optional<UniFiProtectCameraConfig> camera(const UniFiProtectCameraReference& reference,
                                               const UniFiProtectBootstrap& bootstrap)
{
    for (const auto& camera : bootstrap.cameras) {
        if (camera.id == reference.cameraID)
            return camera;
    }
    if (reference.cameraMAC) {
        const QString mac = reference.cameraMAC->toLower();
        for (const auto& camera : bootstrap.cameras) {
            if (camera.mac && camera.mac->toLower() == mac)
                return camera;
        }
    }
    return std::nullopt;
}

std::optional<UniFiProtectCameraChannelConfig> channel(const UniFiProtectCameraReference& reference,
                                                       const UniFiProtectCameraConfig& camera)
{
    if (reference.channelID) {
        for (const auto& channel : camera.channels) {
            if (channel.id == *reference.channelID)
                return channel;
        }
    }
    if (reference.rtspAlias) {
        for (const auto& channel : camera.channels) {
            if (channel.rtspAlias == reference.rtspAlias)
                return channel;
        }
    }
    if (reference.channelID || reference.rtspAlias)
        return std::nullopt;
    for (const auto& channel : camera.channels) {
        if (channel.isUsableRTSPStream())
            return channel;
    }
    if (camera.channels.isEmpty())
        return std::nullopt;
    return camera.channels.first();
}

QHash<QString, nimbra::Date> pruneStreamDates(const QHash<QString, nimbra::Date>& dates, const QSet<QString>& keeping)
{
    QHash<QString, nimbra::Date> kept;
    for (auto it = dates.cbegin(); it != dates.cend(); ++it) {
        if (keeping.contains(it.key()))
            kept.insert(it.key(), it.value());
    }
    return kept;
}

namespace {

// strtod in the C locale over the whole text; blanks before the number are refused, which
// strtod itself would skip.
std::optional<double> wholeNumber(const QByteArray& text)
{
    if (text.isEmpty() || std::isspace(static_cast<unsigned char>(text.front())))
        return std::nullopt;
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    char* end = nullptr;
    const double value = strtod_l(text.constData(), &end, cLocale);
    if (end != text.constData() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

double retryAfterDelay(const std::optional<QString>& value, nimbra::Date now, double minimum)
{
    if (!value)
        return kDefaultRetryAfter;
    const QByteArray bytes = value->toUtf8();
    // A NUL inside would end strtod's view of the text early.
    if (!bytes.contains('\0')) {
        if (const auto seconds = wholeNumber(bytes))
            return std::min(std::max(*seconds, minimum), kMaximumRetryAfter);
    }
    QDateTime date = QLocale::c().toDateTime(*value, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
    if (date.isValid()) {
        date.setTimeZone(QTimeZone::utc());
        const double seconds = nimbra::Date::fromDateTime(date).secondsSince(now);
        if (std::isfinite(seconds))
            return std::min(std::max(seconds, minimum), kMaximumRetryAfter);
    }
    return kDefaultRetryAfter;
}

} // namespace orlentis::UniFiProtectCameraLookup
