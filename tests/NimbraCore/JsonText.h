#pragma once

#include "NimbraCore/Json.h"

#include <gtest/gtest.h>

#include <QJsonObject>

namespace nimbra::test {

// The object a test writes as JSON text; a text that does not parse fails the test.
inline QJsonObject object(const char* text)
{
    const auto parsed = json::parseObject(text);
    EXPECT_TRUE(parsed) << text;
    return parsed.value_or(QJsonObject());
}

} // namespace nimbra::test
