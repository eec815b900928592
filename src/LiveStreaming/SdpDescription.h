#pragma once

#include "LiveStreaming/LiveAudioCodec.h"
#include "LiveStreaming/LiveVideoFormat.h"
#include "Models/OrlentisError.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

namespace orlentis {

// A session description as cameras send it in answer to DESCRIBE. Only the lines the RTSP client
// needs are read; everything else is skipped. Each media section keeps the first format of its
// media line.
struct SdpDescription {
    struct Media {
        QString type;                  // lower-cased: "video", "audio", ...
        std::int64_t payloadType = 0;  // 0..127
        std::optional<QString> control;
        std::optional<QString> codecName; // upper-cased rtpmap encoding name
        std::int64_t clockRate = 90000;   // 1..2^31-1
        std::int64_t channels = 1;        // 1..8
        QMap<QString, QString> formatParameters; // fmtp of `payloadType`, keys lower-cased
        QString transportProtocol = QStringLiteral("RTP/AVP");
        QStringList cryptoAttributes;

        std::optional<LiveVideoCodec> videoCodec() const;
        std::optional<LiveAudioCodec> audioCodec() const;
        // Decoded sprop-parameter-sets, undecodable pieces skipped.
        std::vector<QByteArray> h264ParameterSets() const;
        // Decoded sprop-vps, sprop-sps and sprop-pps, in that order.
        std::vector<QByteArray> h265ParameterSets() const;
        std::vector<QByteArray> parameterSets(LiveVideoCodec codec) const;

        // The clock rate of a section without an rtpmap rate (static payload types of RFC 3551).
        static std::int64_t defaultClockRate(const QString& type, std::int64_t payloadType);

        bool operator==(const Media&) const = default;
    };

    std::optional<QString> sessionControl;
    std::vector<Media> media;
    QStringList sessionCryptoAttributes;

    const Media* firstVideo() const;
    const Media* firstAudio() const;

    // Fails only when the body is not UTF-8; a description without usable sections has no media.
    static std::expected<SdpDescription, OrlentisError> parse(const QByteArray& body);

    bool operator==(const SdpDescription&) const = default;
};

} // namespace orlentis
