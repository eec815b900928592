#pragma once

#include "CameraPersistence/SpaceConfigurationSnapshotError.h"
#include "CameraPersistence/SpaceConfigurationSummary.h"
#include "CameraPersistence/SpaceStore.h"
#include "NimbraCore/Date.h"
#include "NimbraCore/Json.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <expected>
#include <optional>

namespace orlentis {

struct SpaceConfigurationReplacement;

// The portable copy of one Space's shared configuration: every shared-tier key with its stored
// bytes, as LAN sync and the managed deployment carry it between devices.
struct SpaceConfigurationSnapshot {
    static constexpr std::int64_t currentFormatVersion = 1;
    static constexpr std::int64_t currentSchemaVersion = 2;
    static constexpr qsizetype maximumEntries = 64;
    static constexpr qint64 maximumBytes = 16'777'216;
    // Keys from another device must look like the base names this program writes.
    static constexpr qsizetype maximumKeyLength = 128;

    struct Entry {
        QString key; // the stored key without the Space's shared-tier prefix
        QByteArray data;

        QJsonObject toJson() const;
        static nimbra::json::Decoded<Entry> fromJson(const QJsonObject& object);
        bool operator==(const Entry&) const = default;
    };

    std::int64_t formatVersion = currentFormatVersion;
    std::int64_t schemaVersion = currentSchemaVersion;
    QString spaceName;
    nimbra::Date capturedAt;
    QList<Entry> entries;

    // A snapshot of the Space's shared tier, in ascending order of the stored key names. Fails
    // only when the database cannot be read.
    static std::expected<SpaceConfigurationSnapshot, StoreError> capture(const SpaceStore& space, const QString& spaceName);

    // 1 to 128 characters of [A-Za-z0-9._-], not starting with ".".
    static bool isAcceptableKey(QStringView key);

    qint64 byteCount() const;
    std::optional<QByteArray> data(const QString& key) const;
    SpaceConfigurationSummary summary() const;
    std::expected<void, SpaceConfigurationSnapshotError> validate() const;
    SpaceConfigurationSnapshot readable(bool logging) const;

    // Replaces the target Space's shared tier with the entries and stores the replaced
    // configuration as the device's backup, all in one database transaction: a crash leaves
    // either the old configuration or the new one with its backup. Refused before any change
    // while the managed deployment holds the Space.
    std::expected<SpaceConfigurationReplacement, StoreError> apply(const SpaceStore& target, const QString& currentName,
                                                                   const QString& replacedBy) const;

    QJsonObject toJson() const;
    static nimbra::json::Decoded<SpaceConfigurationSnapshot> fromJson(const QJsonObject& object);
    bool operator==(const SpaceConfigurationSnapshot&) const = default;
};

struct SpaceConfigurationReplacement {
    SpaceConfigurationSnapshot previous;
    QSet<QUuid> removedCameraIDs;
    QSet<QUuid> removedGroupIDs;
    bool operator==(const SpaceConfigurationReplacement&) const = default;
};

} // namespace orlentis
