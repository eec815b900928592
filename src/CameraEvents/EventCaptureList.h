#pragma once

#include "CameraCapture/CaptureAsset.h"
#include "CameraCapture/CaptureFailure.h"
#include "CameraEvents/EventCaptureReference.h"
#include "NimbraCore/Json.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <expected>
#include <vector>

namespace orlentis {

// The capture list "events.json" beside an automatic capture's media file: the events that
// caused it, in arrival order. Written once, whole, atomically and private to the user.
class EventCaptureList {
public:
    static constexpr const char* kFileName = "events.json";
    // A recording lists this many events; later joins still lengthen it.
    static constexpr std::size_t kReferenceLimit = 1024;
    // A list of our own stays far below this; a bigger file is not one of ours.
    static constexpr std::int64_t kFileSizeLimit = 4 * 1024 * 1024;

    // The list's path for a capture: the media file's folder plus "events.json".
    static QString path(const CaptureAsset& asset);

    // A compact array, "/" written "\/".
    static std::expected<QByteArray, CaptureFailure> encode(const std::vector<EventCaptureReference>& references);
    static std::expected<void, CaptureFailure> write(const std::vector<EventCaptureReference>& references,
                                                     const CaptureAsset& asset);

    // Reads a list back strictly: an array of at most kReferenceLimit records of exactly our keys.
    static nimbra::json::Decoded<std::vector<EventCaptureReference>> decode(QByteArrayView bytes);
    // Reads the list of a capture without following a link and only up to kFileSizeLimit.
    static std::expected<std::vector<EventCaptureReference>, CaptureFailure> read(const CaptureAsset& asset);
};

} // namespace orlentis
