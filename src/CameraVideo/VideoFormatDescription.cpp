#include "CameraVideo/VideoFormatDescription.h"

#include <QtEndian>

namespace orlentis {

namespace {

void appendSized(QByteArray& record, const QByteArray& unit)
{
    char size[2];
    qToBigEndian<quint16>(quint16(unit.size()), size);
    record.append(size, 2);
    record.append(unit);
}

void applyDimensions(VideoFormatDescription& description, const std::optional<LiveVideoDimensions>& dimensions)
{
    if (dimensions && dimensions->width > 0 && dimensions->height > 0 && dimensions->width < 65536
        && dimensions->height < 65536) {
        description.width = int(dimensions->width);
        description.height = int(dimensions->height);
    }
}

} // namespace

std::optional<VideoFormatDescription> VideoFormatDescription::h264(const QByteArray& sps, const QByteArray& pps,
                                                                   const std::optional<LiveVideoDimensions>& dimensions)
{
    // An SPS needs its header byte plus profile, constraint flags and level; both units must fit
    // the 16-bit length fields of the record.
    if (sps.size() < 4 || pps.isEmpty() || sps.size() > 0xFFFF || pps.size() > 0xFFFF)
        return std::nullopt;
    VideoFormatDescription description;
    description.codec = LiveVideoCodec::h264;
    QByteArray& record = description.configurationRecord;
    record.append(char(1));
    record.append(sps.mid(1, 3)); // profile, constraint flags, level
    record.append(char(0xFF));    // NAL length size 4
    record.append(char(0xE1));    // one SPS
    appendSized(record, sps);
    record.append(char(1)); // one PPS
    appendSized(record, pps);
    applyDimensions(description, dimensions);
    return description;
}

std::optional<VideoFormatDescription> VideoFormatDescription::h265(const QByteArray& vps, const QByteArray& sps,
                                                                   const QByteArray& pps,
                                                                   const std::optional<LiveVideoDimensions>& dimensions)
{
    if (vps.size() < 2 || sps.size() < 2 || pps.size() < 2 || vps.size() > 0xFFFF || sps.size() > 0xFFFF
        || pps.size() > 0xFFFF)
        return std::nullopt;
    VideoFormatDescription description;
    description.codec = LiveVideoCodec::h265;
    QByteArray& record = description.configurationRecord;
    // Version 1; the profile, level and format fields the decoder reads again from the SPS stay zero.
    record.append(char(1));
    record.append(QByteArray(20, '\0'));
    record.append(char(0x0F)); // NAL length size 4
    record.append(char(3));    // three arrays
    const std::pair<int, const QByteArray*> arrays[] = {{32, &vps}, {33, &sps}, {34, &pps}};
    for (const auto& [type, unit] : arrays) {
        record.append(char(0x80 | type));
        record.append(char(0));
        record.append(char(1));
        appendSized(record, *unit);
    }
    applyDimensions(description, dimensions);
    return description;
}

std::optional<VideoFormatDescription> VideoFormatDescription::fromParameterSets(const LiveVideoFormat& format)
{
    const auto& sets = format.parameterSets;
    switch (format.codec) {
    case LiveVideoCodec::h264:
        if (sets.size() < 2)
            return std::nullopt;
        return h264(sets[0], sets[1], format.dimensions);
    case LiveVideoCodec::h265:
        if (sets.size() < 3)
            return std::nullopt;
        return h265(sets[0], sets[1], sets[2], format.dimensions);
    case LiveVideoCodec::av1:
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace orlentis
