#include "CameraONVIF/OnvifPTZConfiguration.h"

#include <charconv>
#include <cmath>

namespace orlentis {

std::optional<OnvifPTZConfiguration> OnvifPTZConfiguration::from(const XmlElement& element)
{
    const auto token = element.attribute(u"token");
    if (!token || token->trimmed().isEmpty())
        return std::nullopt;
    OnvifPTZConfiguration configuration;
    configuration.token = token->trimmed();
    if (const auto node = element.stringValue(u"NodeToken"))
        configuration.nodeToken = node->trimmed();
    configuration.continuousPanTiltSpace = element.stringValue(u"DefaultContinuousPanTiltVelocitySpace");
    configuration.continuousZoomSpace = element.stringValue(u"DefaultContinuousZoomVelocitySpace");
    configuration.relativePanTiltSpace = element.stringValue(u"DefaultRelativePanTiltTranslationSpace");
    // Some firmware misspells the absolute space's element; the misspelled one is read first.
    configuration.absolutePanTiltSpace = element.stringValue(u"DefaultAbsolutePantTiltPositionSpace");
    if (!configuration.absolutePanTiltSpace)
        configuration.absolutePanTiltSpace = element.stringValue(u"DefaultAbsolutePanTiltPositionSpace");
    if (const auto timeout = element.stringValue(u"DefaultPTZTimeout"))
        configuration.defaultTimeout = durationSeconds(*timeout);
    return configuration;
}

std::optional<double> OnvifPTZConfiguration::durationSeconds(const QString& text)
{
    const QByteArray bytes = text.trimmed().toLatin1();
    const char* at = bytes.constData();
    const char* end = at + bytes.size();
    bool negative = false;
    if (at < end && *at == '-') {
        negative = true;
        ++at;
    }
    if (at >= end || *at != 'P')
        return std::nullopt;
    ++at;
    bool inTime = false;
    bool any = false;
    double seconds = 0;
    while (at < end) {
        if (*at == 'T') {
            if (inTime)
                return std::nullopt;
            inTime = true;
            ++at;
            continue;
        }
        double value = 0;
        const auto parsed = std::from_chars(at, end, value, std::chars_format::fixed);
        if (parsed.ec != std::errc() || parsed.ptr >= end || value < 0)
            return std::nullopt;
        at = parsed.ptr;
        const char unit = *at++;
        double factor = 0;
        if (!inTime) {
            switch (unit) {
            case 'Y': factor = 365 * 86400.0; break;
            case 'M': factor = 30 * 86400.0; break;
            case 'D': factor = 86400; break;
            default: return std::nullopt;
            }
        } else {
            switch (unit) {
            case 'H': factor = 3600; break;
            case 'M': factor = 60; break;
            case 'S': factor = 1; break;
            default: return std::nullopt;
            }
        }
        seconds += value * factor;
        any = true;
    }
    if (!any || !std::isfinite(seconds))
        return std::nullopt;
    return negative ? -seconds : seconds;
}

} // namespace orlentis
