#include "CameraAutomation/CameraEventRuleMatcher.h"

#include "NimbraCore/UnicodeText.h"

namespace orlentis::CameraEventRuleMatcher {

bool equal(const EventValue& a, const EventValue& b)
{
    if (a.kind() != b.kind())
        return false;
    switch (a.kind()) {
    case EventValue::Kind::null:
        return true;
    case EventValue::Kind::boolean:
        return *a.boolValue() == *b.boolValue();
    case EventValue::Kind::number:
        return *a.numberValue() == *b.numberValue(); // a NaN equals nothing
    case EventValue::Kind::string:
        return nimbra::canonicallyEqual(*a.string(), *b.string());
    case EventValue::Kind::array: {
        const auto& left = *a.array();
        const auto& right = *b.array();
        if (left.size() != right.size())
            return false;
        for (size_t i = 0; i < left.size(); ++i)
            if (!equal(left[i], right[i]))
                return false;
        return true;
    }
    case EventValue::Kind::object: {
        const auto& left = *a.object();
        const auto& right = *b.object();
        if (left.size() != right.size())
            return false;
        for (auto l = left.begin(), r = right.begin(); l != left.end(); ++l, ++r)
            if (l->first != r->first || !equal(l->second, r->second))
                return false;
        return true;
    }
    }
    return false;
}

bool holds(const CameraEventCondition& condition, const EventValue& context)
{
    const std::optional<EventValue> field = context.value(condition.fieldPath);
    if (!field)
        return false;
    const EventValue& value = condition.value;
    switch (condition.comparison) {
    case CameraEventComparison::equals:
        return equal(*field, value);
    case CameraEventComparison::notEquals:
        return !field->isNull() && !equal(*field, value);
    case CameraEventComparison::exists:
        return !field->isNull();
    case CameraEventComparison::greaterThan:
        return field->numberValue() && value.numberValue() && *field->numberValue() > *value.numberValue();
    case CameraEventComparison::lessThan:
        return field->numberValue() && value.numberValue() && *field->numberValue() < *value.numberValue();
    case CameraEventComparison::contains:
        if (field->string() && value.string()) {
            // Canonical forms on both sides, so the composed and decomposed spellings of one text agree.
            return field->string()->normalized(QString::NormalizationForm_C)
                .contains(value.string()->normalized(QString::NormalizationForm_C));
        }
        if (const auto* elements = field->array()) {
            for (const EventValue& element : *elements)
                if (equal(element, value))
                    return true;
        }
        return false;
    }
    return false;
}

bool matches(const CameraEventRule& rule, const CameraEvent& event, const QString& cameraName)
{
    if (!rule.enabled || !event.routingValid || event.isReplay)
        return false;
    if (event.cameraID != rule.cameraID || event.typeID != rule.typeID)
        return false;
    if (!rule.phases.contains(event.phase))
        return false;
    if (rule.sourceID && *rule.sourceID != event.sourceID)
        return false;
    if (rule.conditions.empty())
        return true;
    const EventValue context = event.context(cameraName);
    for (const CameraEventCondition& condition : rule.conditions)
        if (!holds(condition, context))
            return false;
    return true;
}

} // namespace orlentis::CameraEventRuleMatcher
