#include "Models/CameraEventRule.h"

#include "NimbraCore/JsonFieldReader.h"

#include <QJsonArray>

namespace orlentis {

namespace {

constexpr std::array kComparisonTexts{u"equals", u"notEquals", u"exists", u"greaterThan", u"lessThan", u"contains"};

} // namespace

QString rawValue(CameraEventComparison comparison)
{
    return QString::fromUtf16(kComparisonTexts[size_t(comparison)]);
}

std::optional<CameraEventComparison> cameraEventComparisonFromRawValue(QStringView text)
{
    for (size_t i = 0; i < kComparisonTexts.size(); ++i)
        if (text == QStringView(kComparisonTexts[i]))
            return CameraEventComparison(i);
    return std::nullopt;
}

CameraEventCondition::CameraEventCondition(QString fieldPath, CameraEventComparison comparison, EventValue value)
    : id(QUuid::createUuid())
    , fieldPath(std::move(fieldPath))
    , comparison(comparison)
    , value(std::move(value))
{
}

std::expected<QJsonObject, nimbra::json::DecodeError> CameraEventCondition::toJson() const
{
    auto json = value.toJson();
    if (!json)
        return std::unexpected(nimbra::json::nested(json.error(), u"value"));
    return QJsonObject{{QStringLiteral("id"), nimbra::json::uuidValue(id)},
                       {QStringLiteral("fieldPath"), fieldPath},
                       {QStringLiteral("comparison"), rawValue(comparison)},
                       {QStringLiteral("value"), *json}};
}

nimbra::json::Decoded<CameraEventCondition> CameraEventCondition::fromJson(const QJsonObject& object)
{
    CameraEventCondition condition;
    nimbra::json::FieldReader reader(object);
    reader.required(u"id", condition.id);
    reader.required(u"fieldPath", condition.fieldPath);
    reader.required(u"comparison", condition.comparison, cameraEventComparisonFromRawValue);
    if (reader.ok()) {
        const auto it = object.constFind(u"value");
        if (it == object.constEnd()) {
            reader.fail(nimbra::json::missing(u"value"));
        } else if (auto value = EventValue::fromJson(it.value()); !value) {
            reader.fail(nimbra::json::nested(value.error(), u"value"));
        } else {
            condition.value = std::move(*value);
        }
    }
    return reader.finish(std::move(condition));
}

CameraEventRule::CameraEventRule(QUuid id, QUuid cameraID, QString typeID, QString name, nimbra::Date now)
    : id(id)
    , cameraID(cameraID)
    , typeID(std::move(typeID))
    , name(std::move(name))
    , createdAt(now)
    , updatedAt(now)
{
}

std::expected<QJsonObject, nimbra::json::DecodeError> CameraEventRule::toJson() const
{
    QJsonArray phaseArray;
    for (CameraEventPhase phase : phases)
        phaseArray.append(rawValue(phase));
    QJsonArray conditionArray;
    for (size_t i = 0; i < conditions.size(); ++i) {
        auto condition = conditions[i].toJson();
        if (!condition)
            return std::unexpected(
                nimbra::json::nested(nimbra::json::nested(condition.error(), qsizetype(i)), u"conditions"));
        conditionArray.append(*condition);
    }
    QJsonObject object{{QStringLiteral("id"), nimbra::json::uuidValue(id)},
                       {QStringLiteral("cameraID"), nimbra::json::uuidValue(cameraID)},
                       {QStringLiteral("typeID"), typeID},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("phases"), phaseArray},
                       {QStringLiteral("conditions"), conditionArray},
                       {QStringLiteral("enabled"), enabled},
                       {QStringLiteral("createdAt"), nimbra::json::dateValue(createdAt)},
                       {QStringLiteral("updatedAt"), nimbra::json::dateValue(updatedAt)}};
    nimbra::json::putOptional(object, QStringLiteral("sourceID"), sourceID);
    return object;
}

nimbra::json::Decoded<CameraEventRule> CameraEventRule::fromJson(const QJsonObject& object, nimbra::Date decodedAt)
{
    CameraEventRule rule;
    nimbra::json::FieldReader reader(object);
    reader.required(u"id", rule.id);
    reader.required(u"cameraID", rule.cameraID);
    reader.required(u"typeID", rule.typeID);
    rule.name = rule.typeID;
    reader.defaulted(u"name", rule.name);
    reader.optional(u"sourceID", rule.sourceID);
    std::optional<QStringList> phaseTexts;
    reader.optional(u"phases", phaseTexts);
    if (phaseTexts) {
        rule.phases.clear();
        for (const QString& text : *phaseTexts) {
            const auto phase = cameraEventPhaseFromRawValue(text);
            if (!phase) {
                reader.fail(nimbra::json::invalidValue(u"phases"));
                break;
            }
            rule.phases.insert(*phase);
        }
    }
    std::optional<QJsonArray> conditionArray;
    reader.optional(u"conditions", conditionArray);
    for (qsizetype i = 0; reader.ok() && conditionArray && i < conditionArray->size(); ++i) {
        const QJsonValue element = conditionArray->at(i);
        if (!element.isObject()) {
            reader.fail(nimbra::json::nested(nimbra::json::nested(nimbra::json::wrongType(u""), i), u"conditions"));
            break;
        }
        auto condition = CameraEventCondition::fromJson(element.toObject());
        if (!condition) {
            reader.fail(nimbra::json::nested(nimbra::json::nested(condition.error(), i), u"conditions"));
            break;
        }
        rule.conditions.push_back(std::move(*condition));
    }
    reader.defaulted(u"enabled", rule.enabled);
    rule.createdAt = decodedAt;
    reader.defaulted(u"createdAt", rule.createdAt);
    rule.updatedAt = rule.createdAt;
    reader.defaulted(u"updatedAt", rule.updatedAt);
    return reader.finish(std::move(rule));
}

} // namespace orlentis
