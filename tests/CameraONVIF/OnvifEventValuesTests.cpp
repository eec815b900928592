#include "CameraONVIF/OnvifEventValues.h"

#include <gtest/gtest.h>

using namespace orlentis;

TEST(OnvifEventValues, TypesItemTextsByTheirAdvertisedSchemaType)
{
    const QString xs = kXmlSchemaTypePrefix.toString();
    const struct {
        const char* text;
        const char* type;
        std::optional<EventValue> expected;
    } cases[] = {
        {" 42\t", "int", EventValue(42.0)},
        {"2147483648", "int", std::nullopt},
        {"-1", "unsignedInt", std::nullopt},
        {"0", "positiveInteger", std::nullopt},
        {"-0", "nonPositiveInteger", EventValue(0.0)},
        {"9007199254740992", "long", std::nullopt},
        {"9007199254740991", "long", EventValue(9007199254740991.0)},
        {"1e3", "decimal", std::nullopt},
        {"1e3", "double", EventValue(1000.0)},
        {"1e39", "float", std::nullopt},
        {"1e39", "double", EventValue(1e39)},
        {"1e400", "double", std::nullopt},
        {"+.5", "decimal", EventValue(0.5)},
        {"5.", "double", EventValue(5.0)},
        {".", "double", std::nullopt},
        {"1", "boolean", EventValue(true)},
        {"0", "boolean", EventValue(false)},
        {"True", "boolean", std::nullopt},
        {"12", "string", std::nullopt},
        {"\u00a012", "int", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(typedValue(QString::fromUtf8(c.text), xs + QString::fromLatin1(c.type)), c.expected)
            << c.text << " as " << c.type;
    EXPECT_EQ(typedValue(QStringLiteral("1"), QStringLiteral("{urn:other}boolean")), std::nullopt);
}
