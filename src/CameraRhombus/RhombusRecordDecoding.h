#pragma once

#include "NimbraCore/Json.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <optional>

namespace orlentis::rhombus {

// A list of texts under `key`: absent for a missing key or null; any other type, or an entry that
// is not a string, fails.
nimbra::json::Decoded<std::optional<QStringList>> optionalStringList(const QJsonObject& object, QStringView key);

// A list of records under `key`, each decoded strictly by `decode`; one failing element fails all.
template <typename T, typename Decode>
nimbra::json::Decoded<std::optional<QList<T>>> optionalRecordList(const QJsonObject& object, QStringView key,
                                                                 Decode decode)
{
    auto array = nimbra::json::optionalArray(object, key);
    if (!array)
        return std::unexpected(array.error());
    if (!*array)
        return std::optional<QList<T>>();
    QList<T> records;
    records.reserve(array->value().size());
    for (qsizetype index = 0; index < array->value().size(); ++index) {
        const QJsonValue element = array->value().at(index);
        if (!element.isObject())
            return std::unexpected(nimbra::json::nested(nimbra::json::nested(nimbra::json::wrongType(u""), index), key));
        auto record = decode(element.toObject());
        if (!record)
            return std::unexpected(nimbra::json::nested(nimbra::json::nested(record.error(), index), key));
        records.append(std::move(*record));
    }
    return std::optional<QList<T>>(std::move(records));
}

} // namespace orlentis::rhombus
