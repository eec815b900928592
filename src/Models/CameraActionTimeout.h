#pragma once

#include <QList>
#include <QString>

#include <cstdint>

namespace orlentis {

// The repeat-timeout limit shared by actions and assignment overrides, the values pickers offer
// and their wording.
struct CameraActionTimeout {
    CameraActionTimeout() = delete;

    // 365 days of 86,400 seconds.
    static constexpr std::int64_t maximum = 31'536'000;

    // 45 values in seconds, ascending, from 0 to `maximum`.
    static const QList<std::int64_t>& presets();
    // "No timeout", or the count in the largest unit that divides the seconds exactly ("61 minutes").
    static QString description(std::int64_t seconds);
};

} // namespace orlentis
