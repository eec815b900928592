#pragma once

#include <QString>

#include <optional>

namespace orlentis {

// The state of a live source, carried by status events. `failed` and `stopped` are final.
struct LiveStreamStatus {
    enum class Kind { idle, connecting, streaming, stopped, failed };

    Kind kind = Kind::idle;
    QString message; // only for `failed`: a finished user-facing sentence
    // Only for `failed`: the protocol text behind a message in a person's words.
    std::optional<QString> detail;

    static LiveStreamStatus idle() { return {Kind::idle, {}, {}}; }
    static LiveStreamStatus connecting() { return {Kind::connecting, {}, {}}; }
    static LiveStreamStatus streaming() { return {Kind::streaming, {}, {}}; }
    static LiveStreamStatus stopped() { return {Kind::stopped, {}, {}}; }
    static LiveStreamStatus failed(QString message, std::optional<QString> detail = std::nullopt)
    {
        return {Kind::failed, std::move(message), std::move(detail)};
    }

    bool isFinal() const { return kind == Kind::stopped || kind == Kind::failed; }
    bool operator==(const LiveStreamStatus&) const = default;
};

} // namespace orlentis
