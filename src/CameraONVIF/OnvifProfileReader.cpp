#include "CameraONVIF/OnvifProfileReader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace orlentis::OnvifProfileReader {

namespace {

// from_chars rejects a leading "+", which devices do write.
std::optional<double> decimalNumber(const QString& trimmed)
{
    QByteArray bytes = trimmed.toLatin1();
    if (bytes.startsWith('+'))
        bytes.remove(0, 1);
    if (bytes.isEmpty() || (bytes.startsWith('-') && bytes.size() == 1))
        return std::nullopt;
    double value = 0;
    const auto result = std::from_chars(bytes.constData(), bytes.constData() + bytes.size(), value);
    if (result.ec != std::errc() || result.ptr != bytes.constData() + bytes.size())
        return std::nullopt;
    return value;
}

std::optional<OnvifAudioEncoder> audioEncoder(const XmlElement& profile)
{
    const auto element = profile.firstElement(u"AudioEncoderConfiguration");
    if (!element)
        return std::nullopt;
    OnvifAudioEncoder audio;
    audio.encoding = element->stringValue(u"Encoding");
    if (auto bitrate = onvifInteger(element->stringValue(u"Bitrate")))
        audio.bitrate = *bitrate >= 1000 ? *bitrate / 1000 : *bitrate;
    if (auto sampleRate = onvifInteger(element->stringValue(u"SampleRate"))) {
        // Devices give kilohertz or hertz; a product beyond the 64-bit range is dropped.
        std::int64_t hertz = *sampleRate;
        if (*sampleRate > 999 || !__builtin_mul_overflow(*sampleRate, std::int64_t(1000), &hertz))
            audio.sampleRate = hertz;
    }
    return audio;
}

} // namespace

std::optional<std::int64_t> onvifInteger(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    QByteArray bytes = trimmed.toLatin1();
    const char* begin = bytes.constData();
    const char* end = begin + bytes.size();
    const char* digits = (*begin == '+' || *begin == '-') ? begin + 1 : begin;
    if (digits < end && std::all_of(digits, end, [](char c) { return c >= '0' && c <= '9'; })) {
        std::int64_t value = 0;
        const char* from = *begin == '+' ? begin + 1 : begin;
        const auto result = std::from_chars(from, end, value);
        if (result.ec == std::errc() && result.ptr == end)
            return value;
    }
    const auto number = decimalNumber(trimmed);
    // Non-finite numbers and numbers outside the 64-bit range have no integer.
    if (!number || !std::isfinite(*number) || *number >= 9223372036854775808.0 || *number < -9223372036854775808.0)
        return std::nullopt;
    return static_cast<std::int64_t>(std::trunc(*number));
}

std::optional<OnvifProfile> parseProfile(const XmlElement& element)
{
    const auto token = element.attribute(u"token");
    if (!token || token->isEmpty())
        return std::nullopt;
    OnvifProfile profile;
    profile.token = *token;
    profile.name = element.stringValue(u"Name");

    if (const auto encoder = element.firstElement(u"VideoEncoderConfiguration")) {
        profile.encoding = encoder->stringValue(u"Encoding");
        if (const auto resolution = encoder->firstElement(u"Resolution")) {
            profile.width = onvifInteger(resolution->stringValue(u"Width"));
            profile.height = onvifInteger(resolution->stringValue(u"Height"));
        }
        if (const auto rate = encoder->firstElement(u"RateControl")) {
            profile.frameRate = onvifInteger(rate->stringValue(u"FrameRateLimit"));
            if (auto bitrate = onvifInteger(rate->stringValue(u"BitrateLimit")))
                profile.bitrate = *bitrate > 100000 ? *bitrate / 1000 : *bitrate;
            profile.encodingInterval = onvifInteger(rate->stringValue(u"EncodingInterval"));
        }
        if (const auto quality = encoder->stringValue(u"Quality"))
            profile.quality = decimalNumber(quality->trimmed());
        profile.govLength = onvifInteger(encoder->stringValue(u"GovLength"));
        profile.videoProfile = encoder->stringValue(u"H264Profile");
        if (!profile.videoProfile)
            profile.videoProfile = encoder->stringValue(u"Mpeg4Profile");
    }
    profile.audio = audioEncoder(element);
    if (const auto source = element.firstElement(u"VideoSourceConfiguration")) {
        profile.videoSourceToken = source->stringValue(u"SourceToken");
        profile.videoSourceConfigurationToken = source->attribute(u"token");
    }
    if (const auto analytics = element.firstElement(u"VideoAnalyticsConfiguration"))
        profile.videoAnalyticsConfigurationToken = analytics->attribute(u"token");
    if (const auto ptz = element.firstElement(u"PTZConfiguration"))
        profile.ptzConfiguration = OnvifPTZConfiguration::from(*ptz);
    return profile;
}

QList<OnvifProfile> parseProfiles(const XmlElement& root)
{
    QList<OnvifProfile> profiles;
    for (const XmlElement& element : root.elements(u"Profiles")) {
        if (profiles.size() == kMaxProfiles)
            break;
        if (auto profile = parseProfile(element))
            profiles.append(std::move(*profile));
    }
    return profiles;
}

} // namespace orlentis::OnvifProfileReader
