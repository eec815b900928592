#pragma once

#include "LiveStreaming/AV1Obu.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <optional>

namespace orlentis {

// The fields of an AV1 sequence header that describe the coded video.
struct AV1SequenceHeader {
    std::uint8_t profile = 0;
    std::uint8_t levelIndex = 0; // operating point 0
    std::uint8_t tier = 0;       // operating point 0
    bool stillPicture = false;
    bool reducedStillPictureHeader = false;
    std::int64_t maxWidth = 0;
    std::int64_t maxHeight = 0;
    std::int64_t bitDepth = 8;
    bool monochrome = false;
    bool subsamplingX = true;
    bool subsamplingY = true;
    std::uint8_t chromaSamplePosition = 0;
    std::uint8_t colorPrimaries = 2;
    std::uint8_t transferCharacteristics = 2;
    std::uint8_t matrixCoefficients = 2;
    bool fullRange = false;
    bool filmGrainPresent = false;

    // The payload of a sequence header OBU; nothing when it cannot be read up to
    // film_grain_params_present.
    static std::optional<AV1SequenceHeader> fromPayload(QByteArrayView payload);
    // One OBU (size field optional) that must be a sequence header.
    static std::optional<AV1SequenceHeader> fromObuBytes(QByteArrayView bytes);

    // The av1C codec configuration record, followed by `sequenceHeaderObu` as configuration OBUs.
    QByteArray codecConfigurationRecord(QByteArrayView sequenceHeaderObu) const;

    bool operator==(const AV1SequenceHeader&) const = default;
};

class AV1FrameHeader {
public:
    AV1FrameHeader() = delete;

    // True when `obu` is a frame header or frame OBU that starts a key frame which is shown.
    static bool isShownKeyFrame(const AV1Obu& obu, const AV1SequenceHeader& sequenceHeader);
};

class AV1TemporalUnit {
public:
    AV1TemporalUnit() = delete;

    // True when the first OBU header of `data` has the sequence header type.
    static bool startsWithSequenceHeader(QByteArrayView data);
    // `temporalUnit` with the sequence header OBU in front, unless it already starts with one.
    static QByteArray selfContained(QByteArrayView temporalUnit, QByteArrayView sequenceHeaderObu);
};

} // namespace orlentis
