// CameraEditorModel's stream lists and their selection: the cards offered, the one chosen, and applying it.
#include "OrlentisEditor/CameraEditorModel.h"

#include "OrlentisEditor/CameraEditorModelInternal.h"

#include <QUrl>

#include <charconv>

namespace orlentis {

using namespace cameraEditor;

// MARK: - Stream lists

QList<CameraStreamOption> CameraEditorModel::onvifStreamOptions() const
{
    const QList<CameraRecord> others = otherCamerasOnDevice();
    const QString defaultToken = m_onvifProfiles.isEmpty() ? QString() : m_onvifProfiles.first().token;
    QList<CameraStreamOption> options;
    for (qsizetype index = 0; index < m_onvifProfiles.size(); ++index) {
        const OnvifProfile& profile = m_onvifProfiles[index];
        CameraStreamOption option;
        option.id = profile.token;
        option.title = profile.title();
        if (profile.token != option.title)
            option.subtitle = profile.token;
        option.codec = CameraStreamOption::videoCodecLabel(profile.encoding);
        option.videoProfile = profile.videoProfile;
        option.width = profile.width;
        option.height = profile.height;
        option.frameRate = profile.frameRate;
        option.bitrateKbps = profile.bitrate;
        option.govLength = profile.govLength;
        option.encodingInterval = profile.encodingInterval;
        if (profile.audio)
            option.audio = CameraStreamOption::Audio{CameraStreamOption::audioCodecLabel(profile.audio->encoding),
                                                     profile.audio->sampleRate, profile.audio->bitrate};
        option.audioAdvertised = true;
        for (const CameraRecord& other : others)
            if (other.profileToken.value_or(defaultToken) == profile.token)
                option.usedBy.append(other.name);
        option.isDefault = index == 0;
        options.append(option);
    }
    return options;
}

QList<CameraStreamOption> CameraEditorModel::uniFiProtectStreamOptions() const
{
    QList<CameraStreamOption> options;
    for (const auto& stream : m_uniFiProtectStreams) {
        const auto& channel = stream.channel;
        CameraStreamOption option;
        option.id = QString::number(channel.id);
        option.title = channel.displayName();
        option.subtitle = channel.videoId;
        option.width = channel.width;
        option.height = channel.height;
        option.frameRate = channel.fps;
        if (channel.bitrate)
            option.bitrateKbps = *channel.bitrate <= 100000 ? *channel.bitrate : *channel.bitrate / 1000;
        if (!channel.isUsableRTSPStream())
            option.unavailableReason = QStringLiteral("RTSP is off for this quality in UniFi Protect");
        options.append(option);
    }
    return options;
}

QList<CameraStreamOption> CameraEditorModel::rhombusStreamOptions() const
{
    QList<CameraStreamOption> options;
    for (const auto& stream : m_rhombusStreams) {
        CameraStreamOption option;
        option.id = orlentis::rawValue(stream.quality);
        option.title = title(stream.quality);
        option.subtitle = stream.url.path();
        option.codec = QStringLiteral("H.264");
        option.isDefault = stream.quality == RhombusStreamQuality::high;
        options.append(option);
    }
    return options;
}

QString CameraEditorModel::onvifStreamsFooterText() const
{
    const QString base = QStringLiteral(
        "Select the stream to use for this camera. Orlentis opens each stream briefly, one at a time, to show what it "
        "carries.");
    if (!m_onvifProfiles.isEmpty() && !otherCamerasOnDevice().isEmpty())
        return base
            + QStringLiteral(" Streams marked \u201CUsed by\u201D already belong to another camera from this device. "
                             "Choose a different stream to add another channel.");
    return base;
}

std::optional<QString> CameraEditorModel::onvifSelection() const
{
    if (m_selectedProfileToken)
        return m_selectedProfileToken;
    if (!m_onvifProfiles.isEmpty())
        return m_onvifProfiles.first().token;
    return std::nullopt;
}

std::optional<QString> CameraEditorModel::uniFiProtectSelection() const
{
    const auto selected = selectedUniFiProtectStream();
    return selected ? std::optional(QString::number(selected->channel.id)) : std::nullopt;
}

std::optional<QString> CameraEditorModel::rhombusSelection() const
{
    const auto selected = selectedRhombusStream();
    return selected ? std::optional(orlentis::rawValue(selected->quality)) : std::nullopt;
}

// MARK: - The chosen stream

std::optional<UniFiProtectStreamOption> CameraEditorModel::selectedUniFiProtectStream() const
{
    if (m_selectedUniFiProtectChannelID) {
        for (const auto& option : m_uniFiProtectStreams)
            if (option.channel.id == *m_selectedUniFiProtectChannelID)
                return option;
        return std::nullopt;
    }
    if (auto usable = firstUsableStream(m_uniFiProtectStreams))
        return usable;
    if (!m_uniFiProtectStreams.isEmpty())
        return m_uniFiProtectStreams.first();
    return std::nullopt;
}

std::optional<RhombusStreamOption> CameraEditorModel::selectedRhombusStream() const
{
    if (m_selectedRhombusQuality) {
        for (const auto& option : m_rhombusStreams)
            if (option.quality == *m_selectedRhombusQuality)
                return option;
    }
    for (const auto& option : m_rhombusStreams)
        if (option.quality == RhombusStreamQuality::high)
            return option;
    if (!m_rhombusStreams.isEmpty())
        return m_rhombusStreams.first();
    return std::nullopt;
}

// MARK: - Choosing a stream

void CameraEditorModel::selectONVIFStream(std::optional<QString> id)
{
    Update update(this);
    m_selectedProfileToken = id;
    if (id)
        m_streamProbes->prioritize(*id);
}

void CameraEditorModel::selectUniFiProtectStream(std::optional<QString> id)
{
    Update update(this);
    std::optional<std::int64_t> channel;
    if (id) {
        // Decimal digits with an optional sign; anything else, or a number out of range, is none.
        QByteArray text = id->toLatin1();
        const char* first = text.constData();
        const char* last = first + text.size();
        if (first != last && *first == '+' && last - first > 1 && first[1] != '-')
            ++first;
        std::int64_t value = 0;
        const auto [end, error] = std::from_chars(first, last, value);
        if (first != last && error == std::errc() && end == last)
            channel = value;
    }
    m_selectedUniFiProtectChannelID = channel;
    applySelectedUniFiProtectStream();
    if (id)
        m_streamProbes->prioritize(*id);
}

void CameraEditorModel::selectRhombusStream(std::optional<QString> id)
{
    Update update(this);
    m_selectedRhombusQuality = id ? rhombusStreamQualityFromRawValue(*id) : std::nullopt;
    applySelectedRhombusStream();
    if (id)
        m_streamProbes->prioritize(*id);
}

// MARK: - Applying the chosen stream

void CameraEditorModel::applySelectedUniFiProtectStream()
{
    if (m_kind != CameraConnectionKind::uniFiProtect || !m_uniFiProtectReference)
        return;
    const auto selected = selectedUniFiProtectStream();
    if (!selected)
        return;
    Update update(this);
    const auto& channel = selected->channel;
    UniFiProtectCameraReference reference = *m_uniFiProtectReference;
    reference.channelID = channel.id;
    reference.channelName = channel.displayName();
    reference.rtspAlias = channel.rtspAlias;
    reference.streamURL = channel.streamURL;
    reference.videoWidth = channel.width;
    reference.videoHeight = channel.height;
    m_uniFiProtectReference = reference;
    m_endpoint = reference.endpointString();
    m_endpointDraft = reference.cameraName;
    if (channel.isUsableRTSPStream())
        m_uniFiProtectConnectionError.reset();
    else
        m_uniFiProtectConnectionError =
            QStringLiteral("RTSP is not enabled for %1. Enable RTSP for this quality in UniFi Protect, then reload the "
                           "streams in Orlentis.")
                .arg(channel.displayName());
}

void CameraEditorModel::applySelectedRhombusStream()
{
    if (m_kind != CameraConnectionKind::rhombus || !m_rhombusReference)
        return;
    const auto selected = selectedRhombusStream();
    if (!selected)
        return;
    Update update(this);
    RhombusCameraReference reference = *m_rhombusReference;
    reference.quality = selected->quality;
    reference.streamURL = selected->url.toString(QUrl::FullyEncoded);
    m_rhombusReference = reference;
    m_endpoint = reference.endpointString();
    m_endpointDraft = reference.cameraName;
    m_rhombusConnectionError.reset();
}

} // namespace orlentis
