#pragma once

#include <QString>
#include <QStringList>

namespace orlentis {

// How an automation action ended when it succeeded: the sentence the history shows and the
// absolute URLs of the files it produced (none for requests and announcements).
struct CameraActionResult {
    QString message;
    QStringList outputURLs;
    bool operator==(const CameraActionResult&) const = default;
};

} // namespace orlentis
