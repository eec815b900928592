#pragma once

#include <QString>

#include <cstdint>

namespace orlentis {

// Audio codecs that sources report. Cases with a payload carry it in `bitRate`, `sampleRate` or
// `name`; equality compares the case and its payload only.
struct LiveAudioCodec {
    enum class Kind { g726, hpcm, l16, unknown, aac, ac3, alaw, ulaw, g7221, mpa, mp2, amr };

    Kind kind = Kind::unknown;
    std::int64_t bitRate = 0;    // g726: kbit/s (16, 24, 32 or 40)
    std::int64_t sampleRate = 0; // hpcm, l16: Hz
    QString name;                // unknown: the encoding name as the peer gave it

    static LiveAudioCodec g726(std::int64_t kbps) { return {Kind::g726, kbps, 0, {}}; }
    static LiveAudioCodec hpcm(std::int64_t hz) { return {Kind::hpcm, 0, hz, {}}; }
    static LiveAudioCodec l16(std::int64_t hz) { return {Kind::l16, 0, hz, {}}; }
    static LiveAudioCodec unknown(QString name) { return {Kind::unknown, 0, 0, std::move(name)}; }
    static LiveAudioCodec of(Kind kind) { return {kind, 0, 0, {}}; }

    // The codec's name for display and logs.
    QString description() const;
    // Whether the application can decode and play it.
    bool isRenderable() const;

    bool operator==(const LiveAudioCodec&) const = default;
};

} // namespace orlentis
