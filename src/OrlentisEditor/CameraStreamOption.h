#pragma once

#include "CameraPlayback/CameraStreamProbeJob.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace orlentis {

// One stream a camera's source offers for choice, as the editor's stream cards show it. `id` is
// the selection value and the key of the stream's probe.
struct CameraStreamOption {
    struct Audio {
        QString codec;
        std::optional<std::int64_t> sampleRate;
        std::optional<std::int64_t> bitrateKbps;
        bool operator==(const Audio&) const = default;
    };

    QString id;
    QString title;
    std::optional<QString> subtitle;
    std::optional<QString> codec;
    std::optional<QString> videoProfile;
    std::optional<std::int64_t> width;
    std::optional<std::int64_t> height;
    std::optional<std::int64_t> frameRate;
    std::optional<std::int64_t> bitrateKbps;
    std::optional<std::int64_t> govLength;
    std::optional<std::int64_t> encodingInterval;
    std::optional<Audio> audio;
    bool audioAdvertised = false;
    QStringList usedBy;
    bool isDefault = false;
    std::optional<QString> unavailableReason;

    // "H.264" for "h264", the trimmed upper-cased name for names without a display form; none
    // for a missing or blank name.
    static std::optional<QString> videoCodecLabel(const std::optional<QString>& encoding);
    // As videoCodecLabel for audio; "Audio" for a missing or blank name.
    static QString audioCodecLabel(const std::optional<QString>& encoding);

    // The audio line of a stream card: the muted "No audio" line, or a text.
    struct AudioSummary {
        bool isNoAudio = false;
        QString text; // "No audio" for the muted line
        static AudioSummary noAudio() { return {true, QStringLiteral("No audio")}; }
        bool operator==(const AudioSummary&) const = default;
    };

    // "999 kbps" below 1000; "4 Mbps" for whole megabits; otherwise one decimal as the C library
    // rounds it ("1250" gives "1.2 Mbps"), always with a full stop.
    static QString bitrateLabel(std::int64_t kbps);
    // "48 kHz" for whole kilohertz, else one decimal ("44.1 kHz").
    static QString sampleRateLabel(std::int64_t hertz);
    // "2nd" in English: the user's locale in ordinal style, the plain number without one.
    static QString ordinalLabel(std::int64_t number);

    // The video line: codec with profile, size, frame rate and bit rate joined by " · "; a probe
    // that received video replaces the codec and size. None when there is nothing to show.
    std::optional<QString> videoSummary(const std::optional<CameraStreamProbeResult>& probe) const;
    // The audio line: decided by a probe that received video, else by what the source advertises;
    // none when the source describes no audio at all.
    std::optional<AudioSummary> audioSummary(const std::optional<CameraStreamProbeResult>& probe) const;
    // "Keyframe every 50 frames · Codes every 2nd frame"; none without either.
    std::optional<QString> encodingSummary() const;
    // What a screen reader reads for the card: its video and audio lines as the card shows them
    // (what `probe` found, where it has found it, else what the camera advertises) and the
    // unavailable reason, joined by ", ".
    QString accessibilitySummary(const std::optional<CameraStreamProbeResult>& probe = std::nullopt) const;

    bool operator==(const CameraStreamOption&) const = default;
};

} // namespace orlentis
