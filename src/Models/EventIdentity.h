#pragma once

#include <QString>
#include <QStringList>

namespace orlentis {

// A short identity of an ordered list of texts ("v1:" + SHA-256 hex). Length prefixes keep the
// encoding unambiguous, so lists that differ in any element, length or order never collide by form.
struct EventIdentity {
    static QString make(const QStringList& parts);
};

} // namespace orlentis
