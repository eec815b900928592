#pragma once

#include <QJsonObject>
#include <QString>

#include <sys/types.h>

namespace orlentis {

// The managed app configuration on Linux: one JSON object in a file that only the administrator
// can change. It is trusted only when the file and its folder belong to the trusted owner (root)
// and neither is writable by group or others; a file that is there but untrusted, unreadable,
// too large or not one UTF-8 JSON object reads as invalid, never as absent, so that a broken or
// planted file cannot lift the restrictions. The path has no environment or argument override.
struct ManagedDictionarySource {
    static inline const QString defaultPath = QStringLiteral("/etc/orlentis/managed.json");
    static constexpr qint64 maximumBytes = 65'536;

    struct Reading {
        enum class Kind { absent, invalid, present };
        Kind kind = Kind::absent;
        QJsonObject dictionary; // present only
        QString refusal;        // invalid only: why the file as a whole was refused
        bool operator==(const Reading&) const = default;
    };

    QString path = defaultPath;
    uid_t trustedOwner = 0;

    Reading read() const;
};

} // namespace orlentis
