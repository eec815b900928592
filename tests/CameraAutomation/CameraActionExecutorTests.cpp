#include "CameraAutomation/CameraActionExecutor.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace orlentis;

namespace {

QString validated(const CameraActionDefinition& action, const std::optional<EventValue>& context = std::nullopt)
{
    const auto result = CameraActionExecutor::validate(action, context);
    return result ? QStringLiteral("ok") : result.error().message;
}

CameraActionDefinition make(CameraActionKind kind)
{
    return CameraActionDefinition(QUuid::createUuid(), QStringLiteral("Action"), kind);
}

} // namespace

TEST(CameraActionExecutor, ValidationTable)
{
    const QString ok = QStringLiteral("ok");
    auto unnamed = make(CameraActionKind::snapshot);
    unnamed.name = QStringLiteral(" \n\t");
    EXPECT_EQ(validated(unnamed), QStringLiteral("Enter an action name."));
    for (const std::int64_t timeout : {std::int64_t(-1), std::int64_t(31'536'001)}) {
        auto action = make(CameraActionKind::snapshot);
        action.repeatTimeoutSeconds = timeout;
        EXPECT_EQ(validated(action), QStringLiteral("The repeat timeout must be between zero and 365 days."));
    }
    auto snapshot = make(CameraActionKind::snapshot);
    snapshot.repeatTimeoutSeconds = 31'536'000;
    snapshot.recordingDurationSeconds = 0; // not a recording: not looked at
    EXPECT_EQ(validated(snapshot), ok);

    for (const auto& [duration, expected] : {std::pair<std::int64_t, bool>{0, false}, {1, true}, {86'400, true}, {86'401, false}}) {
        auto recording = make(CameraActionKind::recording);
        recording.recordingDurationSeconds = duration;
        EXPECT_EQ(validated(recording) == ok, expected) << duration;
    }

    const QString http = QStringLiteral("The HTTP settings are invalid.");
    const struct {
        const char* method;
        std::int64_t timeout;
        std::int64_t retries;
        bool valid;
    } urls[] = {{"POST", 15, 0, true}, {"PATCH", 1, 3, true},  {"post", 15, 0, false}, {"TRACE", 15, 0, false},
                {"GET", 0, 0, false},  {"GET", 121, 0, false}, {"GET", 120, 4, false}, {"HEAD", 120, -1, false}};
    for (const auto& u : urls) {
        auto action = make(CameraActionKind::url);
        action.requestMethod = QString::fromLatin1(u.method);
        action.requestTimeoutSeconds = u.timeout;
        action.requestRetryCount = u.retries;
        EXPECT_EQ(validated(action), u.valid ? ok : http) << u.method << " " << u.timeout << " " << u.retries;
    }

    // The text and the volume are told apart: each wrong value gets its own sentence.
    const QString volumeRange = QStringLiteral("Choose a volume from 0% to 100%.");
    const struct {
        QString text;
        double volume;
        QString message;
    } speeches[] = {
        {QString(), 1.0, QStringLiteral("Enter the text to speak.")},
        {QStringLiteral(" \t "), 0.5, QStringLiteral("Enter the text to speak.")},
        {QString(), 2.0, QStringLiteral("Enter the text to speak.")},
        {QString(8193, u'a'), 1.0, QStringLiteral("The text to speak is too long.")},
        {QStringLiteral("Hello"), -0.1, volumeRange},
        {QStringLiteral("Hello"), 1.1, volumeRange},
        {QStringLiteral("Hello"), std::nan(""), volumeRange},
    };
    for (const auto& c : speeches) {
        auto speech = make(CameraActionKind::speech);
        speech.speechText = c.text;
        speech.speechVolume = c.volume;
        EXPECT_EQ(validated(speech), c.message) << c.text.left(8).toStdString() << " " << c.volume;
    }
    auto speech = make(CameraActionKind::speech);
    speech.speechText = QString(8192, u'a');
    EXPECT_EQ(validated(speech), ok);
    speech.speechText = QString(8192, u'a');
    speech.speechVolume = 0.0;
    EXPECT_EQ(validated(speech), ok);
}

TEST(CameraActionExecutor, ValidationRendersTemplatesAgainstAContext)
{
    const EventValue context = EventValue::Object{
        {QStringLiteral("camera"), EventValue::Object{{QStringLiteral("name"), QStringLiteral("Porch")}}}};
    auto url = make(CameraActionKind::url);
    url.requestURL = QStringLiteral("https://hooks.example.test/x?c={{camera.name}}");
    EXPECT_EQ(validated(url, context), QStringLiteral("ok"));
    url.requestBodyTemplate = QStringLiteral("{\"a\":\"{{event.missing}}\"}");
    EXPECT_EQ(validated(url, context),
              QStringLiteral("The event has no value for event.missing. Add a fallback or choose another field."));
    url.requestMethod = QStringLiteral("GET");
    EXPECT_EQ(validated(url, context), QStringLiteral("ok")) << "a GET sends no body";
    url.requestURL = QStringLiteral("ftp://hooks.example.test/x");
    EXPECT_EQ(validated(url), QStringLiteral("ok")) << "without a context only the settings count";
    EXPECT_EQ(validated(url, context), QStringLiteral("Enter a fixed HTTP or HTTPS URL. References are allowed in query values."));

    auto speech = make(CameraActionKind::speech);
    EXPECT_EQ(validated(speech, context), QStringLiteral("ok"));
    speech.speechText = QStringLiteral("At {{camera.name");
    EXPECT_EQ(validated(speech, context), QStringLiteral("A template reference is invalid."));
}
