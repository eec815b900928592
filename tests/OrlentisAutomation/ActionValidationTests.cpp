#include "OrlentisAutomation/ActionValidation.h"

#include <gtest/gtest.h>

using namespace orlentis;

namespace {

CameraActionDefinition request(const QString& url, const QString& method = QStringLiteral("POST"),
                               const QString& body = {})
{
    CameraActionDefinition action(QUuid::createUuid(), QStringLiteral("Notify"), CameraActionKind::url);
    action.requestURL = url;
    action.requestMethod = method;
    action.requestBodyTemplate = body;
    return action;
}

QList<ActionHeaderEntry> rows(std::initializer_list<std::pair<QString, QString>> entries)
{
    QList<ActionHeaderEntry> made;
    for (const auto& [name, value] : entries)
        made.append(ActionHeaderEntry{QUuid::createUuid(), name, value});
    return made;
}

const QString kURL = QStringLiteral("Enter an HTTP or HTTPS URL.");
const QString kFixed =
    QStringLiteral("Use a fixed URL. Templates can appear in query values. Put authentication in a header.");
const QString kHeaders = QStringLiteral("Enter valid HTTP headers. Host and Content-Length are set automatically.");
const QString kJSON = QStringLiteral("Enter valid JSON. Templates must be inside string values.");

} // namespace

// Every message in its order: the executor's own checks first, then address, headers and body.
TEST(ActionValidation, MessagesInOrder)
{
    struct Case {
        const char* what;
        CameraActionDefinition action;
        QList<ActionHeaderEntry> headers;
        std::optional<QString> expected;
    };
    auto named = [](CameraActionKind kind, const QString& name) {
        return CameraActionDefinition(QUuid::createUuid(), name, kind);
    };
    auto with = [](CameraActionDefinition action, auto change) {
        change(action);
        return action;
    };
    const QString https = QStringLiteral("https://hooks.example.net/events");
    const std::vector<Case> cases{
        {"empty name", named(CameraActionKind::snapshot, {}), {}, QStringLiteral("Enter an action name.")},
        {"blank name", named(CameraActionKind::snapshot, QStringLiteral("   ")), {}, QStringLiteral("Enter an action name.")},
        {"timeout at the maximum", with(named(CameraActionKind::snapshot, QStringLiteral("A")), [](auto& a) { a.repeatTimeoutSeconds = 31'536'000; }), {}, std::nullopt},
        {"timeout past the maximum", with(named(CameraActionKind::snapshot, QStringLiteral("A")), [](auto& a) { a.repeatTimeoutSeconds = 31'536'001; }), {}, QStringLiteral("The repeat timeout must be between zero and 365 days.")},
        {"recording of zero", with(named(CameraActionKind::recording, QStringLiteral("A")), [](auto& a) { a.recordingDurationSeconds = 0; }), {}, QStringLiteral("Recording duration must be between one second and 24 hours.")},
        {"recording of a day", with(named(CameraActionKind::recording, QStringLiteral("A")), [](auto& a) { a.recordingDurationSeconds = 86'400; }), {}, std::nullopt},
        {"recording past a day", with(named(CameraActionKind::recording, QStringLiteral("A")), [](auto& a) { a.recordingDurationSeconds = 86'401; }), {}, QStringLiteral("Recording duration must be between one second and 24 hours.")},
        {"lower-case method", request(https, QStringLiteral("post")), {}, QStringLiteral("The HTTP settings are invalid.")},
        {"speech volume", with(named(CameraActionKind::speech, QStringLiteral("A")), [](auto& a) { a.speechVolume = 1.5; }), {}, QStringLiteral("Choose a volume from 0% to 100%.")},
        {"no scheme", request(QStringLiteral("hooks.example.net/events")), {}, kURL},
        {"capital scheme", request(QStringLiteral("HTTPS://hooks.example.net/events")), {}, std::nullopt},
        {"ftp", request(QStringLiteral("ftp://hooks.example.net/")), {}, kURL},
        {"no host", request(QStringLiteral("https:///events")), {}, kURL},
        {"reference in a query value", request(QStringLiteral("https://hooks.example.net/e?v={{camera.name}}")), {}, std::nullopt},
        {"reference with blanks and fallback", request(QStringLiteral("https://h.example/e?v={{ event.payload.plate.text ?? \"none\" }}")), {}, std::nullopt},
        {"reference in the path", request(QStringLiteral("https://hooks.example.net/{{camera.name}}")), {}, kFixed},
        {"reference in the host", request(QStringLiteral("https://{{camera.name}}.example.net/")), {}, kFixed},
        {"reference in a query name", request(QStringLiteral("https://hooks.example.net/e?{{camera.name}}=1")), {}, kFixed},
        {"user", request(QStringLiteral("https://admin@hooks.example.net/")), {}, kFixed},
        {"empty user", request(QStringLiteral("https://@hooks.example.net/")), {}, kFixed},
        {"password", request(QStringLiteral("https://a:b@hooks.example.net/")), {}, kFixed},
        {"empty fragment", request(QStringLiteral("https://hooks.example.net/#")), {}, kFixed},
        {"empty header name", request(https), rows({{QStringLiteral(" "), QStringLiteral("x")}}), QStringLiteral("Enter a name for each header.")},
        {"clashing names", request(https), rows({{QStringLiteral("X-Token"), QStringLiteral("a")}, {QStringLiteral("x-token "), QStringLiteral("b")}}), QStringLiteral("Header names must be unique.")},
        {"name with a leading blank", request(https), rows({{QStringLiteral(" X"), QStringLiteral("a")}}), kHeaders},
        {"name with a colon", request(https), rows({{QStringLiteral("X:Y"), QStringLiteral("a")}}), kHeaders},
        {"non-ASCII name", request(https), rows({{QStringLiteral("X-Caf\u00e9"), QStringLiteral("a")}}), kHeaders},
        {"value ending in a line feed", request(https), rows({{QStringLiteral("X-Token"), QStringLiteral("abc\n")}}), kHeaders},
        {"value with NUL", request(https), rows({{QStringLiteral("X-Token"), QString(QChar(0)) + QStringLiteral("abc")}}), kHeaders},
        {"value with DEL", request(https), rows({{QStringLiteral("X-Token"), QStringLiteral("ab\x7f")}}), kHeaders},
        {"value with a tab", request(https), rows({{QStringLiteral("X-Token"), QStringLiteral("a\tb")}}), std::nullopt},
        {"Content-Length", request(https), rows({{QStringLiteral("Content-Length"), QStringLiteral("1")}}), kHeaders},
        {"HoSt", request(https), rows({{QStringLiteral("HoSt"), QStringLiteral("x")}}), kHeaders},
        {"value with leading blank", request(https), rows({{QStringLiteral("X-Token"), QStringLiteral(" abc")}}), std::nullopt},
        {"bare reference in a POST body", request(https, QStringLiteral("POST"), QStringLiteral("{\"a\": {{camera.name}}}")), {}, kJSON},
        {"bare reference in a GET body", request(https, QStringLiteral("GET"), QStringLiteral("{\"a\": {{camera.name}}}")), {}, std::nullopt},
        {"HEAD body", request(https, QStringLiteral("HEAD"), QStringLiteral("{")), {}, std::nullopt},
        {"reference inside a string", request(https, QStringLiteral("PUT"), QStringLiteral("{\"a\": \"{{camera.name}}\"}")), {}, std::nullopt},
        {"blank POST body", request(https, QStringLiteral("POST"), QStringLiteral("  \n ")), {}, std::nullopt},
        {"speech keeps bad header rows", named(CameraActionKind::speech, QStringLiteral("Say")), rows({{QString(), QString()}, {QStringLiteral("a"), {}}, {QStringLiteral("A"), {}}}), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(actionValidationMessage(c.action, c.headers), c.expected) << c.what;
}

// A broken reference in a query value passes the save check but shows the renderer's message.
TEST(ActionValidation, BrokenReferenceWarnsWithoutBlocking)
{
    const auto action = request(QStringLiteral("https://hooks.example.net/e?v={{camera.name"));
    EXPECT_EQ(actionValidationMessage(action, {}), std::nullopt);
    const EventValue context = EventValue::Object{{QStringLiteral("camera"), EventValue::Object{{QStringLiteral("name"), QStringLiteral("Porch")}}}};
    const auto warning = actionURLWarning(action.requestURL, context);
    ASSERT_TRUE(warning);
    EXPECT_FALSE(warning->isEmpty());
    EXPECT_EQ(actionURLWarning(QStringLiteral("https://hooks.example.net/e?v={{camera.name}}"), context), std::nullopt);
    EXPECT_EQ(actionURLWarning(QString(), context), std::nullopt);
}
