#pragma once

#include "NimbraCore/Json.h"

#include <QByteArray>
#include <QJsonObject>
#include <QStringList>

#include <gtest/gtest.h>

namespace orlentis::test {

inline QJsonObject parseObject(QByteArrayView json)
{
    auto object = nimbra::json::parseObject(json);
    EXPECT_TRUE(object.has_value()) << json.toByteArray().constData();
    return object.value_or(QJsonObject());
}

inline QByteArray written(const QJsonObject& object)
{
    return nimbra::json::write(object).value_or(QByteArray("unwritable"));
}

inline QStringList sortedKeys(const QJsonObject& object)
{
    QStringList keys = object.keys();
    keys.sort();
    return keys;
}

// Decodes `json` with `Record::fromJson`, failing the test when it does not decode.
template <typename Record>
Record decoded(QByteArrayView json)
{
    auto record = Record::fromJson(parseObject(json));
    EXPECT_TRUE(record.has_value()) << json.toByteArray().constData() << " "
                                    << (record ? "" : record.error().message().toStdString());
    return record.value_or(Record());
}

template <typename Record>
bool decodes(QByteArrayView json)
{
    return Record::fromJson(parseObject(json)).has_value();
}

} // namespace orlentis::test
