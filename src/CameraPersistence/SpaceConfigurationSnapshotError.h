#pragma once

#include "NimbraCore/ErrorInfo.h"

#include <QString>

#include <cstdint>

namespace orlentis {

// Why this build cannot apply a configuration snapshot from another device.
struct SpaceConfigurationSnapshotError {
    enum class Kind { unsupportedFormat, newerSchema, unreadable, tooLarge, emptyKey };

    Kind kind = Kind::emptyKey;
    std::int64_t version = 0; // unsupportedFormat, newerSchema
    QString key;              // unreadable
    QString reason;           // unreadable; for logs, never shown

    static SpaceConfigurationSnapshotError unsupportedFormat(std::int64_t version) { return {Kind::unsupportedFormat, version, {}, {}}; }
    static SpaceConfigurationSnapshotError newerSchema(std::int64_t version) { return {Kind::newerSchema, version, {}, {}}; }
    static SpaceConfigurationSnapshotError unreadable(const QString& key, const QString& reason) { return {Kind::unreadable, 0, key, reason}; }
    static SpaceConfigurationSnapshotError tooLarge() { return {Kind::tooLarge, 0, {}, {}}; }
    static SpaceConfigurationSnapshotError emptyKey() { return {Kind::emptyKey, 0, {}, {}}; }

    QString errorDescription() const;
    nimbra::ErrorInfo errorInfo() const;
    bool operator==(const SpaceConfigurationSnapshotError&) const = default;
};

} // namespace orlentis
