#include "OrlentisEditor/CameraStreamOption.h"

#include "Models/LocalizedFormatting.h"

#include <clocale>
#include <cstdio>
#include <locale.h>

namespace orlentis {

namespace {

const QString kSeparator = QStringLiteral(" \u00B7 ");

// "%.1f" as the C library rounds it, with a full stop whatever LC_NUMERIC the application set.
QString oneDecimal(double value, const char* unit)
{
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    const locale_t previous = cLocale ? uselocale(cLocale) : static_cast<locale_t>(nullptr);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.1f %s", value, unit);
    if (cLocale)
        uselocale(previous);
    return QString::fromLatin1(buffer);
}

QString sizeText(std::int64_t width, std::int64_t height)
{
    return QString::number(width) + u'\u00D7' + QString::number(height);
}

QString videoCodecName(LiveVideoCodec codec)
{
    switch (codec) {
    case LiveVideoCodec::h264: return QStringLiteral("H.264");
    case LiveVideoCodec::h265: return QStringLiteral("H.265");
    case LiveVideoCodec::av1: return QStringLiteral("AV1");
    }
    return {};
}

} // namespace

std::optional<QString> CameraStreamOption::videoCodecLabel(const std::optional<QString>& encoding)
{
    if (!encoding)
        return std::nullopt;
    const QString name = encoding->trimmed().toUpper();
    if (name.isEmpty())
        return std::nullopt;
    if (name == u"H264")
        return QStringLiteral("H.264");
    if (name == u"H265" || name == u"HEVC")
        return QStringLiteral("H.265");
    if (name == u"JPEG" || name == u"MJPEG")
        return QStringLiteral("MJPEG");
    if (name == u"MPEG4" || name == u"MPV4-ES")
        return QStringLiteral("MPEG-4");
    return name;
}

QString CameraStreamOption::audioCodecLabel(const std::optional<QString>& encoding)
{
    const QString name = encoding.value_or(QString()).trimmed().toUpper();
    if (name.isEmpty())
        return QStringLiteral("Audio");
    if (name == u"G711")
        return QStringLiteral("G.711");
    if (name == u"G726")
        return QStringLiteral("G.726");
    if (name == u"AAC" || name == u"MP4A-LATM")
        return QStringLiteral("AAC");
    return name;
}

} // namespace orlentis

namespace orlentis {

QString CameraStreamOption::bitrateLabel(std::int64_t kbps)
{
    if (kbps < 1000)
        return QString::number(kbps) + QStringLiteral(" kbps");
    if (kbps % 1000 == 0)
        return QString::number(kbps / 1000) + QStringLiteral(" Mbps");
    return oneDecimal(double(kbps) / 1000.0, "Mbps");
}

QString CameraStreamOption::sampleRateLabel(std::int64_t hertz)
{
    if (hertz % 1000 == 0)
        return QString::number(hertz / 1000) + QStringLiteral(" kHz");
    return oneDecimal(double(hertz) / 1000.0, "kHz");
}

QString CameraStreamOption::ordinalLabel(std::int64_t number)
{
    return localizedOrdinal(number);
}

std::optional<QString> CameraStreamOption::videoSummary(const std::optional<CameraStreamProbeResult>& probe) const
{
    const std::optional<LiveVideoFormat>& probed = probe ? probe->videoFormat : std::optional<LiveVideoFormat>();
    QStringList parts;
    std::optional<QString> codecText = probed ? std::optional<QString>(videoCodecName(probed->codec)) : codec;
    if (codecText) {
        if (videoProfile)
            *codecText += u' ' + *videoProfile;
        parts.append(*codecText);
    }
    if (probed && probed->dimensions && probed->dimensions->width > 0 && probed->dimensions->height > 0)
        parts.append(sizeText(std::int64_t(probed->dimensions->width), std::int64_t(probed->dimensions->height)));
    else if (width && height)
        parts.append(sizeText(*width, *height));
    if (frameRate)
        parts.append(QString::number(*frameRate) + QStringLiteral(" fps"));
    if (bitrateKbps)
        parts.append(bitrateLabel(*bitrateKbps));
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(kSeparator);
}

std::optional<CameraStreamOption::AudioSummary>
CameraStreamOption::audioSummary(const std::optional<CameraStreamProbeResult>& probe) const
{
    if (probe && probe->videoFormat) {
        if (!probe->audioFormat)
            return AudioSummary::noAudio();
        const LiveAudioFormat& format = *probe->audioFormat;
        QStringList parts{format.codec.description(), sampleRateLabel(format.sampleRate)};
        if (format.channels > 1)
            parts.append(QStringLiteral("Stereo"));
        return AudioSummary{false, parts.join(kSeparator)};
    }
    if (!audioAdvertised)
        return std::nullopt;
    if (!audio)
        return AudioSummary::noAudio();
    QStringList parts{audio->codec};
    if (audio->sampleRate)
        parts.append(sampleRateLabel(*audio->sampleRate));
    if (audio->bitrateKbps)
        parts.append(bitrateLabel(*audio->bitrateKbps));
    return AudioSummary{false, parts.join(kSeparator)};
}

std::optional<QString> CameraStreamOption::encodingSummary() const
{
    QStringList parts;
    if (govLength && *govLength >= 1)
        parts.append(QStringLiteral("Keyframe every %1 frames").arg(*govLength));
    if (encodingInterval && *encodingInterval > 1)
        parts.append(QStringLiteral("Codes every ") + ordinalLabel(*encodingInterval) + QStringLiteral(" frame"));
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(kSeparator);
}

QString CameraStreamOption::accessibilitySummary(const std::optional<CameraStreamProbeResult>& probe) const
{
    QStringList parts;
    if (auto video = videoSummary(probe))
        parts.append(*video);
    if (auto line = audioSummary(probe))
        parts.append(line->text);
    if (unavailableReason)
        parts.append(*unavailableReason);
    return parts.join(QStringLiteral(", "));
}

} // namespace orlentis
