#pragma once

#include "CameraPersistence/OfflineDefaultsStore.h"
#include "CameraPersistence/StoreError.h"
#include "NimbraCore/Clock.h"
#include "NimbraCore/Date.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>

namespace orlentis {

// Decides whether an action delivery may run: the same delivery again within 24 hours of wall time
// is a duplicate, and a delivery of the same assignment on the same device within the action's
// repeat timeout is held back. Both survive a restart; within one run the timeout is measured on
// the monotonic clock, so a wall clock set back or forward does not shorten or stretch it.
// Main thread only.
class CameraActionAdmissionStore {
public:
    enum class Decision { accepted, duplicate, timeout };

    struct Entry {
        nimbra::Date acceptedAt;
        std::map<QString, nimbra::Date> deliveries;

        QJsonObject toJson() const;
        static nimbra::json::Decoded<Entry> fromJson(const QJsonObject& object);
        bool operator==(const Entry&) const = default;
    };

    // The stored map from entry key to entry.
    struct Entries {
        std::map<QString, Entry> entries;

        QJsonObject toJson() const;
        static nimbra::json::Decoded<Entries> fromJson(const QJsonObject& object);
        bool operator==(const Entries&) const = default;
    };

    struct AdmissionError {
        enum class Kind { invalidTimeout, store };
        Kind kind = Kind::invalidTimeout;
        std::optional<StoreError> storeError;

        // "The repeat timeout must be between zero and 365 days." or the store's sentence.
        QString message() const;
        bool operator==(const AdmissionError&) const = default;
    };

    static constexpr std::int64_t kLargestTimeoutSeconds = 31'536'000;
    static constexpr double kDuplicateWindowSeconds = 86'400;
    static constexpr size_t kDeliveriesPerEntry = 128;
    static constexpr double kEntryLifetimeSeconds = 31'622'400;

    static OfflineDefaultsKey<Entries> storageKey();
    // The identity of a scope (the Space), assignment and device.
    static QString entryKey(const QString& scope, const QUuid& assignmentID, const QString& deviceID);

    // Reads the stored entries once; an unreadable value starts empty.
    explicit CameraActionAdmissionStore(std::shared_ptr<OfflineDefaultsStore> store);

    std::expected<Decision, AdmissionError> admit(const QString& scope, const QUuid& assignmentID,
                                                  const QString& deviceID, const std::optional<QString>& deliveryKey,
                                                  std::int64_t timeoutSeconds, nimbra::Date now,
                                                  nimbra::MonotonicClock::TimePoint instant);

    const std::map<QString, Entry>& entries() const { return m_entries.entries; }

    // Copies stored entries of older scopes to `toScope`, for each assignment the one accepted
    // last (on equal times the earlier scope's). An entry already under the target stays. Gives
    // how many it copied; a failed write copies none.
    static qsizetype carryOver(const QStringList& fromScopes, const QString& toScope, const QList<QUuid>& assignmentIDs,
                               const QString& deviceID, OfflineDefaultsStore& store);

private:
    struct Measure {
        nimbra::MonotonicClock::TimePoint instant;
        double elapsed = 0;
    };

    std::shared_ptr<OfflineDefaultsStore> m_store;
    Entries m_entries;
    std::map<QString, Measure> m_monotonic;
};

} // namespace orlentis
