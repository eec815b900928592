#pragma once

#include "Models/CameraEvent.h"
#include "Models/EventValue.h"
#include "NimbraCore/Date.h"
#include "NimbraCore/Json.h"

#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <array>
#include <optional>
#include <set>
#include <vector>

namespace orlentis {

// How a rule condition compares an event field with its value. Stored as its raw text.
enum class CameraEventComparison { equals, notEquals, exists, greaterThan, lessThan, contains };

inline constexpr std::array kAllCameraEventComparisons{
    CameraEventComparison::equals,      CameraEventComparison::notEquals, CameraEventComparison::exists,
    CameraEventComparison::greaterThan, CameraEventComparison::lessThan,  CameraEventComparison::contains};

QString rawValue(CameraEventComparison comparison);
std::optional<CameraEventComparison> cameraEventComparisonFromRawValue(QStringView text);

// One field condition of a rule: the field at `fieldPath` of the event's context compared with `value`.
struct CameraEventCondition {
    QUuid id;
    QString fieldPath;
    CameraEventComparison comparison = CameraEventComparison::equals;
    EventValue value;

    CameraEventCondition() = default;
    // A fresh random identifier.
    CameraEventCondition(QString fieldPath, CameraEventComparison comparison, EventValue value);

    // Fails only when the value holds a non-finite number.
    std::expected<QJsonObject, nimbra::json::DecodeError> toJson() const;
    // All four keys are required; a null `value` is the null tree.
    static nimbra::json::Decoded<CameraEventCondition> fromJson(const QJsonObject& object);

    bool operator==(const CameraEventCondition&) const = default;
};

// Which events of one camera trigger automations: one event type, optionally one source, a set of
// phases and conditions that must all hold. Values are held as given, unchecked.
struct CameraEventRule {
    QUuid id;
    QUuid cameraID;
    QString typeID;
    QString name;
    std::optional<QString> sourceID;
    // Ordered by the phases' declaration order, the order they are written in.
    std::set<CameraEventPhase> phases{CameraEventPhase::started, CameraEventPhase::occurred};
    std::vector<CameraEventCondition> conditions;
    bool enabled = true;
    nimbra::Date createdAt;
    nimbra::Date updatedAt;

    CameraEventRule() = default;
    CameraEventRule(QUuid id, QUuid cameraID, QString typeID, QString name, nimbra::Date now = nimbra::Date::now());

    std::expected<QJsonObject, nimbra::json::DecodeError> toJson() const;
    // `id`, `cameraID` and `typeID` are required; others default when absent or null (the name
    // to the type), and fail the record when present with a wrong value.
    static nimbra::json::Decoded<CameraEventRule> fromJson(const QJsonObject& object,
                                                           nimbra::Date decodedAt = nimbra::Date::now());

    bool operator==(const CameraEventRule&) const = default;
};

} // namespace orlentis
