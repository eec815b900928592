#pragma once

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

    bool operator==(const CameraStreamOption&) const = default;
};

} // namespace orlentis
