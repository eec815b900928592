#pragma once

#include "PeerProtocol/CameraPeerMedia.h"
#include "PeerProtocol/CameraPeerMessageSerializer.h"

namespace orlentis {

enum class CameraPeerMediaFrameFlag { keyFrame, config, discontinuity, endOfStream, corrupted };

QString cameraPeerMediaFrameFlagText(CameraPeerMediaFrameFlag flag);
std::optional<CameraPeerMediaFrameFlag> cameraPeerMediaFrameFlagFromText(QStringView text);

// What travels beside one media frame: its stream and track, sequence and timing, size and
// flags. The only rule is a byte count of at least zero; the encoded record has a size limit of
// its own, checked apart from making and decoding.
struct CameraPeerMediaFrameMetadata {
    static constexpr QStringView kTypeName = u"CameraPeerMediaFrameMetadata";

    QUuid id{};
    CameraPeerStreamID streamID;
    QString trackID{};
    CameraPeerMediaKind mediaKind = CameraPeerMediaKind::video;
    CameraPeerMediaCodec codec = CameraPeerMediaCodec::unknown;
    std::uint64_t sequenceNumber = 0;
    std::int64_t presentationTimestamp = 0;
    std::optional<std::int64_t> decodeTimestamp{};
    std::optional<std::int64_t> duration{};
    std::int32_t timeScale = 0;
    std::int64_t byteCount = 0;
    std::vector<CameraPeerMediaFrameFlag> flags{};
    std::optional<QString> checksum{};
    std::optional<CameraPeerDate> capturedAt{};
    CameraPeerDate sentAt{};

    // Refuses a negative byte count; otherwise keeps every value as given.
    static std::expected<CameraPeerMediaFrameMetadata, CameraPeerFailure> make(CameraPeerMediaFrameMetadata fields);

    // Encodes with `serializer` (whose own failures come first) and measures the bytes against
    // its frame metadata limit.
    CameraPeerChecked validateEncodedMetadataSize(const CameraPeerMessageSerializer& serializer) const;

    CameraPeerEncoded toJson() const;
    // Reads every key before the byte count is checked.
    static CameraPeerDecoded<CameraPeerMediaFrameMetadata> fromJson(const nimbra::json::ExactJsonValue& json);

    bool operator==(const CameraPeerMediaFrameMetadata&) const = default;
};

} // namespace orlentis
