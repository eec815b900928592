#pragma once

#include <QString>

#include <optional>

namespace orlentis {

// The Session header of a SETUP answer: the identifier repeated in later requests and the
// timeout that sets the keep-alive interval.
struct RtspSessionHeader {
    static constexpr int defaultTimeoutSeconds = 60;

    QString identifier; // never empty
    std::optional<int> timeoutSeconds;

    // Nothing for a missing value or an empty identifier; a timeout that is not a number of at
    // least 1 is ignored, a fraction is cut off.
    static std::optional<RtspSessionHeader> parse(const std::optional<QString>& value);

    bool operator==(const RtspSessionHeader&) const = default;
};

} // namespace orlentis
