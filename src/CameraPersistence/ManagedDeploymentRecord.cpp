#include "CameraPersistence/ManagedDeploymentRecord.h"

#include "CameraPersistence/BinaryPropertyList.h"
#include "NimbraCore/Json.h"
#include "NimbraCore/UnicodeText.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace orlentis {

using namespace nimbra::json;

const OfflineDefaultsKey<std::optional<ManagedDeploymentRecord>>& ManagedDeploymentRecord::key()
{
    static const OfflineDefaultsKey<std::optional<ManagedDeploymentRecord>> key(QStringLiteral("managed.deployment.v1"));
    return key;
}

QJsonObject ManagedDeploymentRecord::toJson() const
{
    QJsonObject object{{QStringLiteral("restrictionsActive"), restrictionsActive},
                       {QStringLiteral("role"), rawValue(role)},
                       {QStringLiteral("policy"), policy.toJson()},
                       {QStringLiteral("room"), room},
                       {QStringLiteral("autoStartGroup"), autoStartGroup}};
    putOptional(object, QStringLiteral("serialNumber"), serialNumber);
    putOptional(object, QStringLiteral("deviceName"), deviceName);
    putOptional(object, QStringLiteral("spaceID"), spaceID);
    putOptional(object, QStringLiteral("lastResult"), lastResult);
    putOptionalDate(object, QStringLiteral("lastSuccess"), lastSuccess);
    putOptionalDate(object, QStringLiteral("lastAttempt"), lastAttempt);
    putOptional(object, QStringLiteral("appliedFingerprint"), appliedFingerprint);
    return object;
}

Decoded<ManagedDeploymentRecord> ManagedDeploymentRecord::fromJson(const QJsonObject& object)
{
    ManagedDeploymentRecord record;
    auto restrictions = requiredBool(object, u"restrictionsActive");
    auto role = requiredString(object, u"role");
    auto policy = requiredObject(object, u"policy");
    auto room = requiredString(object, u"room");
    auto group = requiredString(object, u"autoStartGroup");
    if (!restrictions)
        return std::unexpected(restrictions.error());
    if (!role)
        return std::unexpected(role.error());
    if (!policy)
        return std::unexpected(policy.error());
    if (!room)
        return std::unexpected(room.error());
    if (!group)
        return std::unexpected(group.error());
    const auto roleValue = managedDeviceRoleFromRawValue(*role);
    if (!roleValue)
        return std::unexpected(invalidValue(u"role"));
    auto policyValue = ManagedDevicePolicy::fromJson(*policy);
    if (!policyValue)
        return std::unexpected(nested(policyValue.error(), u"policy"));
    record.restrictionsActive = *restrictions;
    record.role = *roleValue;
    record.policy = *policyValue;
    record.room = *room;
    record.autoStartGroup = *group;
    for (auto [key, field] : {std::pair{u"serialNumber", &record.serialNumber}, std::pair{u"deviceName", &record.deviceName},
                              std::pair{u"spaceID", &record.spaceID}, std::pair{u"lastResult", &record.lastResult},
                              std::pair{u"appliedFingerprint", &record.appliedFingerprint}}) {
        auto text = optionalString(object, key);
        if (!text)
            return std::unexpected(text.error());
        *field = *text;
    }
    for (auto [key, field] : {std::pair{u"lastSuccess", &record.lastSuccess}, std::pair{u"lastAttempt", &record.lastAttempt}}) {
        auto date = optionalDate(object, key);
        if (!date)
            return std::unexpected(date.error());
        *field = *date;
    }
    return record;
}

QString ManagedFeedback::timestamp(nimbra::Date date)
{
    return date.toDateTime().toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
}

QMap<QString, QString> ManagedFeedback::encode(const QString& room, const std::optional<QString>& serialNumber,
                                               const std::optional<QString>& result, std::optional<nimbra::Date> success,
                                               std::optional<nimbra::Date> attempt,
                                               const std::optional<QString>& fingerprint, qsizetype budget)
{
    QMap<QString, QString> feedback;
    feedback.insert(QStringLiteral("Room"), nimbra::truncatedToUTF16(room, 120));
    if (serialNumber && !serialNumber->isEmpty())
        feedback.insert(QStringLiteral("SerialNumber"), nimbra::truncatedToUTF16(*serialNumber, 32));
    if (result && !result->isEmpty())
        feedback.insert(QStringLiteral("LastConfigurationResult"), nimbra::truncatedToUTF16(*result, 64));
    if (success)
        feedback.insert(QStringLiteral("LastConfigurationAt"), timestamp(*success));
    if (attempt)
        feedback.insert(QStringLiteral("LastConfigurationAttemptAt"), timestamp(*attempt));
    if (fingerprint && fingerprint->size() <= 128
        && std::all_of(fingerprint->begin(), fingerprint->end(), [](QChar c) { return isxdigit(c.unicode()) && c.unicode() < 128; }))
        feedback.insert(QStringLiteral("AppliedFingerprint"), *fingerprint);

    const QString evictable[] = {QStringLiteral("AppliedFingerprint"), QStringLiteral("SerialNumber"),
                                 QStringLiteral("LastConfigurationResult")};
    for (;;) {
        BinaryPropertyList::Dictionary dictionary;
        for (auto it = feedback.cbegin(); it != feedback.cend(); ++it)
            dictionary.insert(it.key(), it.value());
        if (BinaryPropertyList::encode(dictionary).size() <= budget)
            return feedback;
        const auto next = std::find_if(std::begin(evictable), std::end(evictable),
                                       [&](const QString& key) { return feedback.contains(key); });
        if (next == std::end(evictable)) {
            feedback.insert(QStringLiteral("Room"), QString());
            return feedback;
        }
        feedback.remove(*next);
    }
}

bool ManagedFeedback::allowsCrashReports(const std::optional<QJsonObject>& dictionary,
                                         const std::optional<ManagedDeploymentRecord>& record)
{
    const auto read = ManagedSettingsInterpreter::read(dictionary);
    if (read.kind == ManagedSettingsRead::Kind::accepted)
        return read.settings.policy.crashReportsEnabled;
    if (record && record->restrictionsActive)
        return record->policy.crashReportsEnabled;
    return read.kind == ManagedSettingsRead::Kind::absent;
}

double ManagedFetchBackoff::delay(std::optional<double> retryAfter, double unit)
{
    const int n = failures++;
    const double capped = std::min(initial * std::pow(2.0, std::min(n, 16)), maximum);
    const double spread = unit <= 0 ? 0 : std::min(unit, 0.999999);
    const double computed = std::min(capped * (0.8 + 0.4 * spread), maximum);
    if (retryAfter && std::isfinite(*retryAfter))
        return std::max(*retryAfter, computed);
    return computed;
}

bool ManagedFetchBackoff::allowsManualRetry(nimbra::Date at, std::optional<nimbra::Date> next, bool rateLimited)
{
    return !(rateLimited && next && at < *next);
}

} // namespace orlentis
