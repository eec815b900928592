#include "CameraPersistence/CameraActionAdmissionStore.h"

#include "Models/EventIdentity.h"
#include "NimbraCore/JsonFieldReader.h"
#include "NimbraCore/UuidText.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace orlentis {

namespace {

double secondsBetween(nimbra::MonotonicClock::TimePoint from, nimbra::MonotonicClock::TimePoint to)
{
    return std::chrono::duration<double>(to - from).count();
}

} // namespace

QJsonObject CameraActionAdmissionStore::Entry::toJson() const
{
    QJsonObject deliveryObject;
    for (const auto& [key, date] : deliveries)
        deliveryObject.insert(key, nimbra::json::dateValue(date));
    return QJsonObject{{QStringLiteral("acceptedAt"), nimbra::json::dateValue(acceptedAt)},
                       {QStringLiteral("deliveries"), deliveryObject}};
}

nimbra::json::Decoded<CameraActionAdmissionStore::Entry> CameraActionAdmissionStore::Entry::fromJson(const QJsonObject& object)
{
    Entry entry;
    nimbra::json::FieldReader reader(object);
    reader.required(u"acceptedAt", entry.acceptedAt);
    QJsonObject deliveryObject;
    reader.required(u"deliveries", deliveryObject);
    for (auto it = deliveryObject.constBegin(); reader.ok() && it != deliveryObject.constEnd(); ++it) {
        if (!it.value().isDouble()) {
            reader.fail(nimbra::json::nested(nimbra::json::wrongType(it.key()), u"deliveries"));
            break;
        }
        entry.deliveries.emplace(it.key(), nimbra::Date::fromSecondsSinceReferenceDate(it.value().toDouble()));
    }
    return reader.finish(std::move(entry));
}

QJsonObject CameraActionAdmissionStore::Entries::toJson() const
{
    QJsonObject object;
    for (const auto& [key, entry] : entries)
        object.insert(key, entry.toJson());
    return object;
}

nimbra::json::Decoded<CameraActionAdmissionStore::Entries> CameraActionAdmissionStore::Entries::fromJson(const QJsonObject& object)
{
    Entries result;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (!it.value().isObject())
            return std::unexpected(nimbra::json::wrongType(it.key()));
        auto entry = Entry::fromJson(it.value().toObject());
        if (!entry)
            return std::unexpected(nimbra::json::nested(entry.error(), it.key()));
        result.entries.emplace(it.key(), std::move(*entry));
    }
    return result;
}

QString CameraActionAdmissionStore::AdmissionError::message() const
{
    // Shown with the run: in a person's words, the key only in the runner's log.
    if (kind == Kind::store && storeError)
        return storeError->sentence(QStringLiteral("The run"), QStringLiteral("could not be recorded"));
    return QStringLiteral("The repeat timeout must be between zero and 365 days.");
}

OfflineDefaultsKey<CameraActionAdmissionStore::Entries> CameraActionAdmissionStore::storageKey()
{
    return {QStringLiteral("automation.admissions.v1"), {}};
}

QString CameraActionAdmissionStore::entryKey(const QString& scope, const QUuid& assignmentID, const QString& deviceID)
{
    return EventIdentity::make({scope, nimbra::uuidText(assignmentID), deviceID});
}

CameraActionAdmissionStore::CameraActionAdmissionStore(std::shared_ptr<OfflineDefaultsStore> store)
    : m_store(std::move(store))
    , m_entries(m_store->valueSynchronously(storageKey()))
{
}

std::expected<CameraActionAdmissionStore::Decision, CameraActionAdmissionStore::AdmissionError>
CameraActionAdmissionStore::admit(const QString& scope, const QUuid& assignmentID, const QString& deviceID,
                                  const std::optional<QString>& deliveryKey, std::int64_t timeoutSeconds,
                                  nimbra::Date now, nimbra::MonotonicClock::TimePoint instant)
{
    if (timeoutSeconds < 0 || timeoutSeconds > kLargestTimeoutSeconds)
        return std::unexpected(AdmissionError{AdmissionError::Kind::invalidTimeout, std::nullopt});

    const QString key = entryKey(scope, assignmentID, deviceID);
    const auto stored = m_entries.entries.find(key);
    const Entry* entry = stored == m_entries.entries.end() ? nullptr : &stored->second;

    // A date after `now` (the wall clock set back) counts as recent.
    if (deliveryKey && entry) {
        if (const auto seen = entry->deliveries.find(*deliveryKey); seen != entry->deliveries.end())
            if (now.secondsSince(seen->second) < kDuplicateWindowSeconds)
                return Decision::duplicate;
    }

    if (entry && timeoutSeconds > 0) {
        double elapsed = 0;
        if (const auto measured = m_monotonic.find(key); measured != m_monotonic.end()) {
            elapsed = measured->second.elapsed + secondsBetween(measured->second.instant, instant);
        } else {
            // First look in this run: start from the wall clock once, then go on monotonically.
            elapsed = std::max(0.0, now.secondsSince(entry->acceptedAt));
            m_monotonic[key] = Measure{instant, elapsed};
        }
        if (elapsed < double(timeoutSeconds))
            return Decision::timeout;
    }

    std::map<QString, nimbra::Date> deliveries;
    if (entry) {
        for (const auto& [delivery, date] : entry->deliveries)
            if (now.secondsSince(date) < kDuplicateWindowSeconds)
                deliveries.emplace(delivery, date);
    }
    if (deliveryKey)
        deliveries[*deliveryKey] = now;
    if (deliveries.size() > kDeliveriesPerEntry) {
        std::vector<std::pair<QString, nimbra::Date>> newest(deliveries.begin(), deliveries.end());
        std::stable_sort(newest.begin(), newest.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        newest.resize(kDeliveriesPerEntry);
        deliveries = std::map<QString, nimbra::Date>(newest.begin(), newest.end());
    }

    Entries next;
    for (const auto& [other, kept] : m_entries.entries)
        if (now.secondsSince(kept.acceptedAt) <= kEntryLifetimeSeconds)
            next.entries.emplace(other, kept);
    next.entries[key] = Entry{now, std::move(deliveries)};

    if (auto written = m_store->setSynchronously(next, storageKey()); !written)
        return std::unexpected(AdmissionError{AdmissionError::Kind::store, written.error()});
    m_entries = std::move(next);
    m_monotonic[key] = Measure{instant, 0};
    return Decision::accepted;
}

qsizetype CameraActionAdmissionStore::carryOver(const QStringList& fromScopes, const QString& toScope,
                                                const QList<QUuid>& assignmentIDs, const QString& deviceID,
                                                OfflineDefaultsStore& store)
{
    Entries stored = store.valueSynchronously(storageKey());
    qsizetype carried = 0;
    for (const QUuid& assignmentID : assignmentIDs) {
        const QString target = entryKey(toScope, assignmentID, deviceID);
        if (stored.entries.contains(target))
            continue;
        std::optional<Entry> chosen;
        for (const QString& scope : fromScopes) {
            const auto found = stored.entries.find(entryKey(scope, assignmentID, deviceID));
            if (found == stored.entries.end())
                continue;
            if (!chosen || found->second.acceptedAt > chosen->acceptedAt)
                chosen = found->second;
        }
        if (!chosen)
            continue;
        stored.entries.emplace(target, *chosen);
        ++carried;
    }
    if (carried == 0)
        return 0;
    if (!store.setSynchronously(stored, storageKey()))
        return 0;
    return carried;
}

} // namespace orlentis
