#pragma once

#include <QString>

namespace orlentis {

// A value that JSON cannot hold: a date that is not a finite number of seconds.
struct SpaceEncodingError {
    QString path; // the field that could not be written, e.g. "createdAt"

    QString message() const { return QStringLiteral("The membership record could not be encoded: \"%1\" is not a finite date.").arg(path); }
    bool operator==(const SpaceEncodingError&) const = default;
};

} // namespace orlentis
