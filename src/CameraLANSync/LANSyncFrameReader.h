#pragma once

#include "CameraLANSync/LANSyncError.h"

#include <QByteArray>

#include <cstdint>
#include <expected>
#include <optional>

namespace orlentis {

// Reads one frame (a 4-byte big-endian length, then that many bytes) from bytes as they arrive.
// The payload grows with what arrived, never with what the header announced, so a peer cannot make
// us reserve memory it never sends.
class LANSyncFrameReader {
public:
    explicit LANSyncFrameReader(std::int64_t limit) : m_limit(limit) {}

    // Takes bytes up to the end of the frame and returns how many it took; the rest belongs to
    // the next frame. After a header above the limit it takes nothing more.
    qsizetype feed(QByteArrayView bytes);

    bool isComplete() const { return m_length && m_payload.size() == *m_length; }
    // Set once a header above the limit arrived.
    std::optional<LANSyncError> error() const { return m_error; }
    // How many more bytes the frame needs.
    std::int64_t missing() const;
    QByteArray takePayload() { return std::move(m_payload); }

    // The frame for a payload; refused, with nothing to write, above the largest frame.
    static std::expected<QByteArray, LANSyncError> frame(QByteArrayView payload);

private:
    std::int64_t m_limit;
    QByteArray m_header;
    std::optional<std::int64_t> m_length;
    QByteArray m_payload;
    std::optional<LANSyncError> m_error;
};

} // namespace orlentis
