#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace orlentis {

// A saved recording.
struct RecordedMovie {
    QUrl url;
    bool hasAudio = false;               // at least one audio sample was written
    std::optional<QString> warning;      // why it stopped, or that audio is missing

    bool operator==(const RecordedMovie&) const = default;
};

} // namespace orlentis
