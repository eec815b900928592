#pragma once

#include "CameraPersistence/ManagedAppSettings.h"
#include "CameraPersistence/ManagedConfigurationStore.h"
#include "CameraPersistence/OfflineDefaultsKey.h"
#include "Models/ManagedDevicePolicy.h"
#include "NimbraCore/Date.h"

#include <QJsonObject>
#include <QMap>
#include <QString>

#include <optional>

namespace orlentis {

// The device's own memory of its managed deployment; it outlives the managed dictionary, so an
// unusable or missing dictionary still finds the restrictions that were in force.
struct ManagedDeploymentRecord {
    bool restrictionsActive = false;
    ManagedDeviceRole role = ManagedDeviceRole::viewer;
    ManagedDevicePolicy policy = ManagedDevicePolicy::managedDefault();
    QString room;
    QString autoStartGroup;
    std::optional<QString> serialNumber;
    std::optional<QString> deviceName;
    std::optional<QString> spaceID;
    std::optional<QString> lastResult;
    std::optional<nimbra::Date> lastSuccess;
    std::optional<nimbra::Date> lastAttempt;
    std::optional<QString> appliedFingerprint;

    // Device-wide, "Orlentis.managed.deployment.v1".
    static const OfflineDefaultsKey<std::optional<ManagedDeploymentRecord>>& key();

    QJsonObject toJson() const;
    static nimbra::json::Decoded<ManagedDeploymentRecord> fromJson(const QJsonObject& object);
    bool operator==(const ManagedDeploymentRecord&) const = default;
};

// What the device reports back to the MDM system: texts only, within a budget.
struct ManagedFeedback {
    static constexpr qsizetype maximumBytes = 2048;
    static QMap<QString, QString> encode(const QString& room, const std::optional<QString>& serialNumber,
                                         const std::optional<QString>& result, std::optional<nimbra::Date> success,
                                         std::optional<nimbra::Date> attempt, const std::optional<QString>& fingerprint,
                                         qsizetype budget = maximumBytes);
    // ISO 8601 in UTC with "Z" and whole seconds.
    static QString timestamp(nimbra::Date date);
    // Whether the crash reporter may start, from the managed dictionary and the stored record.
    static bool allowsCrashReports(const std::optional<QJsonObject>& dictionary,
                                   const std::optional<ManagedDeploymentRecord>& record);
};

// The outcome of applying a downloaded document.
struct ManagedApplyEffect {
    enum class Kind { committed, failed, unchanged };
    static inline const QString storageFailureCode = QStringLiteral("storage-failure");

    Kind kind = Kind::unchanged;
    std::optional<ManagedConfigurationOrigin> origin; // committed
    QString resultCode;                               // failed

    static ManagedApplyEffect committed(ManagedConfigurationOrigin origin) { return {Kind::committed, std::move(origin), {}}; }
    static ManagedApplyEffect failed(QString code) { return {Kind::failed, std::nullopt, std::move(code)}; }
    static ManagedApplyEffect unchanged() { return {Kind::unchanged, std::nullopt, {}}; }
    bool operator==(const ManagedApplyEffect&) const = default;
};

// The wait before the next fetch after failures: exponential from a minute, at most an hour,
// spread by -20 % to +20 %, and never shorter than the server's Retry-After.
struct ManagedFetchBackoff {
    static constexpr double initial = 60;
    static constexpr double maximum = 3600;
    static constexpr double successInterval = 86400;

    int failures = 0;

    double delay(std::optional<double> retryAfter, double unit);
    void reset() { failures = 0; }
    static bool allowsManualRetry(nimbra::Date at, std::optional<nimbra::Date> next, bool rateLimited);
    bool operator==(const ManagedFetchBackoff&) const = default;
};

} // namespace orlentis
