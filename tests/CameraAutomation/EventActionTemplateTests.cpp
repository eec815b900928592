#include "CameraAutomation/EventActionTemplate.h"

#include "NimbraCore/Json.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace orlentis;

namespace {

EventValue context(EventValue payload = EventValue::Object{})
{
    return EventValue::Object{
        {QStringLiteral("schemaVersion"), 1},
        {QStringLiteral("camera"), EventValue::Object{{QStringLiteral("name"), QStringLiteral("Porch")}}},
        {QStringLiteral("event"), EventValue::Object{{QStringLiteral("payload"), std::move(payload)}}},
    };
}

const EventValue kPayload = EventValue::Object{
    {QStringLiteral("plate"), EventValue::Object{{QStringLiteral("text"), QStringLiteral("AB-123")}}},
    {QStringLiteral("none"), nullptr},
    {QStringLiteral("flag"), false},
    {QStringLiteral("empty"), QString()},
    {QStringLiteral("three"), 3},
    {QStringLiteral("half"), 2.5},
    {QStringLiteral("braces"), QStringLiteral("{{camera.name}}")},
    {QStringLiteral("quote"), QStringLiteral("say \"hi\"\\")},
};

QString rendered(const QString& text, const EventValue& payload = kPayload)
{
    const auto result = EventActionTemplate::render(text, context(payload));
    return result ? *result : QStringLiteral("error: ") + result.error().message;
}

} // namespace

TEST(EventActionTemplate, TextRenderingTable)
{
    const struct {
        QString text;
        QString expected;
    } cases[] = {
        {QString(), QString()},
        {QStringLiteral("No references"), QStringLiteral("No references")},
        {QStringLiteral("Someone is at {{camera.name}}."), QStringLiteral("Someone is at Porch.")},
        {QStringLiteral("Someone is at {{  camera.name \t}}."), QStringLiteral("Someone is at Porch.")},
        {QStringLiteral("{{{camera.name}}}"), QStringLiteral("{Porch}")},
        {QStringLiteral("{{event.payload.plate.text ?? \"unknown\"}}"), QStringLiteral("AB-123")},
        {QStringLiteral("{{event.payload.missing ?? \"unknown\"}}"), QStringLiteral("unknown")},
        {QStringLiteral("{{event.payload.none ?? \"unknown\"}}"), QStringLiteral("unknown")},
        {QStringLiteral("{{event.payload.flag ?? \"unknown\"}}"), QStringLiteral("false")},
        {QStringLiteral("[{{event.payload.empty ?? \"x\"}}]"), QStringLiteral("[]")},
        {QStringLiteral("{{event.payload.three}} {{event.payload.half}}"), QStringLiteral("3 2.5")},
        {QStringLiteral("{{#/event/payload/plate/text}}"), QStringLiteral("AB-123")},
        {QStringLiteral("{{event.payload.braces}}"), QStringLiteral("{{camera.name}}")},
        {QStringLiteral("{{event.payload.missing ?? \"a\\\"b\\\\c\\nd\"}}"), QStringLiteral("a\"b\\c\nd")},
        {QStringLiteral("\u00e9\U0001F600 {{camera.name}} \u00e9"), QStringLiteral("\u00e9\U0001F600 Porch \u00e9")},
        {QStringLiteral("{{camera.name"), QStringLiteral("error: A template reference is invalid.")},
        {QStringLiteral("camera.name}}"), QStringLiteral("error: A template reference is invalid.")},
        {QStringLiteral("{{1camera}}"), QStringLiteral("error: A template reference is invalid.")},
        {QStringLiteral("{{event.x ?? unknown}}"), QStringLiteral("error: A template reference is invalid.")},
        {QStringLiteral("{{}}"), QStringLiteral("error: A template reference is invalid.")},
        {QStringLiteral("{{event.payload.missing}}"),
         QStringLiteral("error: The event has no value for event.payload.missing. Add a fallback or choose another field.")},
        {QStringLiteral("{{event.payload.plate}}"),
         QStringLiteral("error: Text references must select a text, number, or boolean field.")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rendered(c.text), c.expected) << c.text.toStdString();

    EXPECT_TRUE(rendered(QStringLiteral("{{event.x ?? \"a\\qb\"}}")).startsWith(QStringLiteral("error: ")));
    EXPECT_TRUE(rendered(QStringLiteral("{{event.x ?? \"a\nb\"}}")).startsWith(QStringLiteral("error: ")));
}

TEST(EventActionTemplate, ByteLimits)
{
    EXPECT_EQ(rendered(QString(8192, u'a')), QString(8192, u'a'));
    EXPECT_EQ(rendered(QString(8193, u'a')), QStringLiteral("error: The template is too long."));
    // 2,731 three-byte characters: fewer characters than the limit, more bytes.
    EXPECT_EQ(rendered(QString(2731, QChar(0x20AC))), QStringLiteral("error: The template is too long."));
    const EventValue big = EventValue::Object{{QStringLiteral("long"), QString(20000, u'x')}};
    EXPECT_EQ(rendered(QStringLiteral("{{event.payload.long}}{{event.payload.long}}"), big),
              QStringLiteral("error: The formatted text is too long."));
    const auto json = EventActionTemplate::renderJSON(QStringLiteral("[\"{{event.payload.long}} {{event.payload.long}}\"]"), context(big));
    ASSERT_FALSE(json);
    EXPECT_EQ(json.error().message, QStringLiteral("The formatted text is too long."));
    EXPECT_EQ(EventActionTemplate::renderJSON(QStringLiteral("\"") + QString(32768, u'a') + QStringLiteral("\""), context()).error().message,
              QStringLiteral("The JSON template is too long."));
}

TEST(EventActionTemplate, JsonRendering)
{
    const EventValue ctx = context(kPayload);
    EXPECT_EQ(*EventActionTemplate::renderJSON(QStringLiteral(" \n\t"), ctx), ctx.jsonString().toUtf8());
    EXPECT_EQ(*EventActionTemplate::renderJSON(QStringLiteral("\"{{event.payload}}\""), ctx), kPayload.jsonString().toUtf8());
    const auto body = EventActionTemplate::renderJSON(
        QStringLiteral(R"({"plate":"{{event.payload.plate}}","n":"{{event.payload.three}}","t":"at {{camera.name}}",)"
                       R"("q":"{{event.payload.quote}}","k":[1,null,true],"{{camera.name}}":"{{event.payload.gone ?? \"none\"}}"})"),
        ctx);
    ASSERT_TRUE(body) << body.error().message.toStdString();
    const auto parsed = nimbra::json::parseObject(*body);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->value(u"plate").toObject().value(u"text").toString(), QStringLiteral("AB-123"));
    EXPECT_EQ(parsed->value(u"n"), QJsonValue(3));
    EXPECT_EQ(parsed->value(u"t").toString(), QStringLiteral("at Porch"));
    EXPECT_EQ(parsed->value(u"q").toString(), QStringLiteral("say \"hi\"\\"));
    EXPECT_EQ(parsed->value(u"k"), QJsonValue(QJsonArray{1, QJsonValue(), true}));
    EXPECT_EQ(parsed->value(u"{{camera.name}}").toString(), QStringLiteral("none"));
    EXPECT_FALSE(EventActionTemplate::renderJSON(QStringLiteral("{\"a\":"), ctx));
}

TEST(EventActionTemplate, UrlRendering)
{
    const EventValue ctx = context(kPayload);
    const auto url = EventActionTemplate::renderURL(
        QStringLiteral("HTTPS://hooks.example.test:8443/notify/door?camera={{ camera.name }}&plate={{event.payload.quote}}&flag&n=1"),
        EventValue::Object{{QStringLiteral("camera"), EventValue::Object{{QStringLiteral("name"), QStringLiteral("Front & Back #1")}}},
                           {QStringLiteral("event"), EventValue::Object{{QStringLiteral("payload"), kPayload}}}});
    ASSERT_TRUE(url) << url.error().message.toStdString();
    EXPECT_EQ(url->host(), QStringLiteral("hooks.example.test"));
    EXPECT_EQ(url->port(), 8443);
    EXPECT_EQ(url->path(), QStringLiteral("/notify/door"));
    const QUrlQuery query(*url);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("camera"), QUrl::FullyDecoded), QStringLiteral("Front & Back #1"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("plate"), QUrl::FullyDecoded), QStringLiteral("say \"hi\"\\"));
    EXPECT_TRUE(query.hasQueryItem(QStringLiteral("flag")));
    EXPECT_EQ(query.queryItems(QUrl::FullyDecoded).size(), 4);

    const QString notFixed = QStringLiteral("Enter a fixed HTTP or HTTPS URL. References are allowed in query values.");
    const struct {
        const char* text;
        QString message;
    } failures[] = {
        {"https://{{camera.name}}.test/x", notFixed},
        {"https://hooks.test/{{camera.name}}", notFixed},
        {"ftp://hooks.test/x", notFixed},
        {"https://user@hooks.test/x", notFixed},
        {"https://user:pw@hooks.test/x", notFixed},
        {"https://hooks.test/x#frag", notFixed},
        {"https:///x", notFixed},
        {"hooks.test/x", notFixed},
        {"https://hooks.test/x?{{camera.name}}=1", QStringLiteral("URL query names must be fixed.")},
        {"https://hooks.test/x?a={{event.payload.missing}}",
         QStringLiteral("The event has no value for event.payload.missing. Add a fallback or choose another field.")},
    };
    for (const auto& f : failures) {
        const auto failed = EventActionTemplate::renderURL(QString::fromLatin1(f.text), ctx);
        ASSERT_FALSE(failed) << f.text;
        EXPECT_EQ(failed.error().message, f.message) << f.text;
    }
}
