#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <optional>
#include <vector>

namespace orlentis {

// Cuts an H.264 Annex B byte stream, arriving in pieces of any size, into NAL units at start codes
// and groups them into access units. Keeps the latest SPS and PPS and puts them in front of key
// frames that lack them. Never fails: what it cannot use is dropped and counted.
//
// Memory is bounded: at most `kMaximumBufferedBytes` wait for a start code, and an access unit
// holds at most 256 NAL units and `kMaximumBufferedBytes` of NAL data.
class H264AnnexBAssembler {
public:
    static constexpr qsizetype kMaximumBufferedBytes = 8 * 1024 * 1024;
    static constexpr std::size_t kMaximumUnitsPerAccessUnit = 256;

    struct AccessUnit {
        std::vector<QByteArray> nals; // without start codes, in stream order
        bool isKeyFrame = false;
        std::optional<QByteArray> sequenceParameterSet;
        std::optional<QByteArray> pictureParameterSet;

        // `nals`, each preceded by its size as a 4-byte big-endian integer.
        QByteArray avccData() const;

        bool operator==(const AccessUnit&) const = default;
    };

    // Takes the next bytes of the stream; returns the access units they close, in stream order.
    std::vector<AccessUnit> append(QByteArrayView bytes);
    // Treats the end of the buffered bytes as the end of the stream.
    std::vector<AccessUnit> flush();

    const std::optional<QByteArray>& sequenceParameterSet() const { return m_sequenceParameterSet; }
    const std::optional<QByteArray>& pictureParameterSet() const { return m_pictureParameterSet; }
    std::int64_t discardedBytes() const { return m_discardedBytes; }

private:
    qsizetype findStartCode(qsizetype from) const;
    qsizetype unitEnd(qsizetype start, qsizetype startCode) const;
    void handleUnit(QByteArray nal, std::vector<AccessUnit>& out);
    void addPending(QByteArray nal);
    void closePending(std::vector<AccessUnit>& out);

    // Once synchronized, starts with the start code of the open NAL unit; its payload begins at
    // `m_headPayload`.
    QByteArray m_buffer;
    bool m_synchronized = false;
    qsizetype m_headPayload = 0;
    // Where the next start-code search resumes, so a large NAL unit arriving in many pieces is
    // scanned once, not once per piece.
    qsizetype m_searchFrom = 0;

    std::vector<QByteArray> m_pending;
    qsizetype m_pendingBytes = 0;
    bool m_pendingHasSlice = false;
    bool m_pendingIsKeyFrame = false;
    std::optional<QByteArray> m_sequenceParameterSet;
    std::optional<QByteArray> m_pictureParameterSet;
    std::int64_t m_discardedBytes = 0;
};

} // namespace orlentis
