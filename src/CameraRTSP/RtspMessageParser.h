#pragma once

#include "CameraRTSP/RtspResponse.h"
#include "Models/OrlentisError.h"

#include <QByteArray>
#include <QByteArrayView>

#include <expected>
#include <optional>
#include <variant>

namespace orlentis {

// One "$"-framed binary frame of the control connection.
struct RtspInterleavedFrame {
    int channel = 0;    // 0..255
    QByteArray payload; // 0..65535 bytes
    bool operator==(const RtspInterleavedFrame&) const = default;
};

// A request the camera sends on the control connection (OPTIONS, GET_PARAMETER, SET_PARAMETER,
// ANNOUNCE, ...). The session answers it; it is not a fault of the connection.
struct RtspServerRequest {
    QString method;
    QString target;
    QList<RtspHeader> headerLines;
    QByteArray body;

    std::optional<QString> header(QStringView name) const { return lastHeaderValue(headerLines, name); }
    std::optional<std::int64_t> cSeq() const { return cSeqValue(headerLines); }

    bool operator==(const RtspServerRequest&) const = default;
};

using RtspFrame = std::variant<RtspResponse, RtspInterleavedFrame, RtspServerRequest>;

// Splits the byte stream of the control connection into frames. Stateless: the caller owns the
// receive buffer. Incomplete input gives no frame and leaves the index where it was.
class RtspMessageParser {
public:
    RtspMessageParser() = delete;

    // A header block or body beyond these is an invalid response: a camera that never ends its
    // headers, or announces a huge body, must not make the client buffer without bound.
    static constexpr qsizetype kMaximumHeaderBytes = 64 * 1024;
    static constexpr qsizetype kMaximumBodyBytes = 1024 * 1024;

    using Result = std::expected<std::optional<RtspFrame>, OrlentisError>;

    // Reads one frame at `index`; on a frame the index moves past it. Errors (always
    // `networkInvalidResponse`) leave the index unchanged.
    static Result nextFrame(QByteArrayView buffer, qsizetype& index);
    // The same at the front of `buffer`, removing the frame's bytes.
    static Result nextFrame(QByteArray& buffer);

    // A status line and header lines without the terminating empty line.
    static std::expected<RtspResponse, OrlentisError> parseResponse(QByteArrayView headerData, QByteArray body);
    // The body length a header block announces: 0 when absent or not a number; an error when it
    // is negative, does not fit, or exceeds kMaximumBodyBytes.
    static std::expected<qsizetype, OrlentisError> contentLength(QByteArrayView headerData);
};

} // namespace orlentis
