#pragma once

#include "NimbraCore/ErrorInfo.h"

#include <QString>

#include <cstdint>

namespace orlentis {

// Every way a LAN sync exchange can fail, with the sentence the user sees.
struct LANSyncError {
    enum class Kind { connectionFailed, frameTooLarge, malformed, incompatibleVersion, timedOut, closed, cancelled };

    Kind kind = Kind::cancelled;
    QString detail;          // connectionFailed: the network's description; malformed: what was wrong
    std::int64_t number = 0; // frameTooLarge: the size; incompatibleVersion: the peer's version

    static LANSyncError connectionFailed(QString description) { return {Kind::connectionFailed, std::move(description), 0}; }
    static LANSyncError frameTooLarge(std::int64_t size) { return {Kind::frameTooLarge, {}, size}; }
    static LANSyncError malformed(QString what) { return {Kind::malformed, std::move(what), 0}; }
    static LANSyncError incompatibleVersion(std::int64_t version) { return {Kind::incompatibleVersion, {}, version}; }
    static LANSyncError timedOut() { return {Kind::timedOut, {}, 0}; }
    static LANSyncError closed() { return {Kind::closed, {}, 0}; }
    static LANSyncError cancelled() { return {Kind::cancelled, {}, 0}; }

    QString errorDescription() const;
    nimbra::ErrorInfo errorInfo() const;
    bool operator==(const LANSyncError&) const = default;
};

} // namespace orlentis
