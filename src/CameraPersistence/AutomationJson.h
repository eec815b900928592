#pragma once

#include "NimbraCore/JsonFieldReader.h"
#include "NimbraCore/UuidText.h"

#include <QJsonArray>
#include <QList>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <limits>

// Shared pieces of the stored automation values' JSON forms.
namespace orlentis::automationJson {

// A set of identifiers as sorted upper-case texts, so equal sets store equal bytes.
inline QJsonArray identifierArray(const QSet<QUuid>& ids)
{
    QStringList texts;
    texts.reserve(ids.size());
    for (const QUuid& id : ids)
        texts.append(nimbra::uuidText(id));
    std::sort(texts.begin(), texts.end());
    return QJsonArray::fromStringList(texts);
}

// An optional array of identifier texts; one element that is no identifier fails the record.
inline void readIdentifiers(nimbra::json::FieldReader& reader, QStringView key, QSet<QUuid>& target)
{
    std::optional<QStringList> texts;
    reader.optional(key, texts);
    if (!texts)
        return;
    for (const QString& text : *texts) {
        const auto id = nimbra::parseUuid(text);
        if (!id) {
            reader.fail(nimbra::json::invalidValue(key));
            return;
        }
        target.insert(*id);
    }
}

// An optional array of records; one element that does not decode fails the record.
template <typename Record, typename Decode>
void readRecords(nimbra::json::FieldReader& reader, QStringView key, QList<Record>& target, Decode decode)
{
    std::optional<QJsonArray> array;
    reader.optional(key, array);
    for (qsizetype i = 0; reader.ok() && array && i < array->size(); ++i) {
        const QJsonValue element = array->at(i);
        if (!element.isObject()) {
            reader.fail(nimbra::json::nested(nimbra::json::nested(nimbra::json::wrongType(u""), i), key));
            return;
        }
        auto record = decode(element.toObject());
        if (!record) {
            reader.fail(nimbra::json::nested(nimbra::json::nested(record.error(), i), key));
            return;
        }
        target.append(std::move(*record));
    }
}

// Records whose writer can fail; a failed one becomes a NaN, which the store's writer refuses.
template <typename Record>
QJsonArray recordArray(const QList<Record>& records)
{
    QJsonArray array;
    for (const Record& record : records) {
        if constexpr (requires { record.toJson().has_value(); }) {
            auto json = record.toJson();
            array.append(json ? QJsonValue(*json) : QJsonValue(std::numeric_limits<double>::quiet_NaN()));
        } else {
            array.append(record.toJson());
        }
    }
    return array;
}

} // namespace orlentis::automationJson
