#pragma once

#include <QString>
#include <QStringView>

namespace orlentis {

// Removes secrets from support texts (a description, the device report, saved log lines) before
// they leave the device: in every link of a camera or web scheme the user information, each path
// segment, each query value and the fragment; and the value of every secret-bearing key
// ("password=", "\"token\":") or header line ("Authorization:", "a=control:"). Each removed run
// becomes the marker "<redacted>". One forward pass over the UTF-8 bytes, so whole log files of
// several megabytes go through it. Pure; any thread.
class SupportRedaction {
public:
    SupportRedaction() = delete;

    static constexpr QStringView kMarker = u"<redacted>";

    static QString redactURLs(QStringView text);
    // One link without its scheme and "://": the authority up to its path, and the rest.
    static QString redactURL(QStringView authority, QStringView remainder);
};

} // namespace orlentis
