#pragma once

#include "Models/OrlentisError.h"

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
    // Only for `failed` with a shared error: its case, which tells a failure that every retry meets
    // again (a setting only the person can change) from one that may pass.
    std::optional<OrlentisError::Case> cause;

    static LiveStreamStatus idle() { return {Kind::idle, {}, {}, {}}; }
    static LiveStreamStatus connecting() { return {Kind::connecting, {}, {}, {}}; }
    static LiveStreamStatus streaming() { return {Kind::streaming, {}, {}, {}}; }
    static LiveStreamStatus stopped() { return {Kind::stopped, {}, {}, {}}; }
    static LiveStreamStatus failed(QString message, std::optional<QString> detail = std::nullopt)
    {
        return {Kind::failed, std::move(message), std::move(detail), {}};
    }
    // Said in `words` where the source has them; the error's sentence is then the detail.
    static LiveStreamStatus failed(const OrlentisError& error, const std::optional<QString>& words = std::nullopt)
    {
        if (words)
            return {Kind::failed, *words, error.errorDescription(), error.errorCase()};
        return {Kind::failed, error.errorDescription(), {}, error.errorCase()};
    }

    bool isFinal() const { return kind == Kind::stopped || kind == Kind::failed; }
    bool operator==(const LiveStreamStatus&) const = default;
};

} // namespace orlentis
