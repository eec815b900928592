#pragma once

#include <QString>

namespace orlentis {

// The state of a live source, carried by status events. `failed` and `stopped` are final.
struct LiveStreamStatus {
    enum class Kind { idle, connecting, streaming, stopped, failed };

    Kind kind = Kind::idle;
    QString message; // only for `failed`: a finished user-facing sentence

    static LiveStreamStatus idle() { return {Kind::idle, {}}; }
    static LiveStreamStatus connecting() { return {Kind::connecting, {}}; }
    static LiveStreamStatus streaming() { return {Kind::streaming, {}}; }
    static LiveStreamStatus stopped() { return {Kind::stopped, {}}; }
    static LiveStreamStatus failed(QString message) { return {Kind::failed, std::move(message)}; }

    bool isFinal() const { return kind == Kind::stopped || kind == Kind::failed; }
    bool operator==(const LiveStreamStatus&) const = default;
};

} // namespace orlentis
