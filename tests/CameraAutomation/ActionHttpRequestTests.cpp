#include "CameraAutomation/ActionHttpRequest.h"
#include "CameraAutomation/ActionTransportError.h"
#include "CameraSupport/AppLog.h"

#include "NimbraCore/Json.h"

#include <gtest/gtest.h>

using namespace orlentis;

namespace {

const QUuid kExecution = QUuid::fromString(u"6f1c2d3e-4a5b-4c6d-8e7f-9a0b1c2d3e4f");

EventValue context(EventValue payload = EventValue::Object{})
{
    return EventValue::Object{
        {QStringLiteral("camera"), EventValue::Object{{QStringLiteral("name"), QStringLiteral("Porch")}}},
        {QStringLiteral("event"), EventValue::Object{{QStringLiteral("payload"), std::move(payload)}}},
    };
}

CameraActionDefinition urlAction(const char* method = "POST")
{
    CameraActionDefinition action(QUuid::createUuid(), QStringLiteral("Hook"), CameraActionKind::url);
    action.requestURL = QStringLiteral("https://hooks.example.test/notify?camera={{camera.name}}");
    action.requestMethod = QString::fromLatin1(method);
    action.requestTimeoutSeconds = 20;
    return action;
}

} // namespace

TEST(ActionHttpRequest, BuildsBodyKeyAndHeaders)
{
    const EventValue ctx = context();
    const auto post = ActionHttpRequest::build(urlAction(), ctx, kExecution);
    ASSERT_TRUE(post) << post.error().message.toStdString();
    EXPECT_EQ(post->url.query(QUrl::FullyDecoded), QStringLiteral("camera=Porch"));
    EXPECT_EQ(post->method, "POST");
    EXPECT_EQ(post->timeout, std::chrono::seconds(20));
    EXPECT_EQ(post->header("idempotency-key"), QByteArray("6F1C2D3E-4A5B-4C6D-8E7F-9A0B1C2D3E4F"));
    EXPECT_EQ(post->header("Content-Type"), QByteArray("application/json"));
    EXPECT_EQ(post->body, ctx.jsonString().toUtf8()) << "a blank body template sends the whole context";

    for (const char* method : {"GET", "HEAD"}) {
        CameraActionDefinition action = urlAction(method);
        action.requestBodyTemplate = QStringLiteral("{\"a\":1}");
        const auto request = ActionHttpRequest::build(action, ctx, kExecution);
        ASSERT_TRUE(request);
        EXPECT_FALSE(request->body) << method;
        EXPECT_FALSE(request->header("Content-Type")) << method;
    }

    // A user's header in any letter case replaces ours.
    CameraActionDefinition custom = urlAction();
    custom.requestHeaders = {{QStringLiteral("content-TYPE"), QStringLiteral("text/plain")},
                             {QStringLiteral("X-Camera"), QStringLiteral("{{camera.name}}\tcam")}};
    const auto replaced = ActionHttpRequest::build(custom, ctx, kExecution);
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->header("Content-Type"), QByteArray("text/plain"));
    EXPECT_EQ(replaced->header("x-camera"), QByteArray("Porch\tcam"));
    EXPECT_EQ(std::count_if(replaced->headers.cbegin(), replaced->headers.cend(),
                            [](const auto& h) { return h.first.compare("content-type", Qt::CaseInsensitive) == 0; }),
              1);
}

TEST(ActionHttpRequest, RefusesBeforeSending)
{
    const QString invalid = QStringLiteral("An HTTP header is invalid.");
    const struct {
        const char* name;
        const char* value;
        EventValue field;
    } headers[] = {
        {"X Camera", "a", nullptr},      {"X:Camera", "a", nullptr}, {"Host", "a", nullptr},
        {"CONTENT-length", "1", nullptr}, {"", "a", nullptr},         {"X-Zone", "{{event.payload.v}}", "a\nb"},
        {"X-Zone", "{{event.payload.v}}", "a\rb"}, {"X-Zone", "{{event.payload.v}}", QStringLiteral("a\u0000b")},
        {"X-Zone", "{{event.payload.v}}", "a\x1b[0m"}, {"X-Zone", "{{event.payload.v}}", "a\x7f"},
    };
    for (const auto& h : headers) {
        CameraActionDefinition action = urlAction();
        action.requestHeaders = {{QString::fromLatin1(h.name), QString::fromLatin1(h.value)}};
        const auto request = ActionHttpRequest::build(action, context(EventValue::Object{{QStringLiteral("v"), h.field}}), kExecution);
        ASSERT_FALSE(request) << h.name;
        EXPECT_EQ(request.error().message, invalid) << h.name;
    }

    // 1,048,576 bytes pass; one more fails.
    CameraActionDefinition big = urlAction();
    // A rendered text is bounded by the template language first, so the limit is reached by a JSON value.
    big.requestBodyTemplate = QStringLiteral("\"{{event.payload}}\"");
    const auto sizedObject = [&](qsizetype bytes) {
        EventValue::Object payload;
        const qsizetype chunk = 30000;
        qsizetype remaining = bytes - 2; // the braces
        int n = 0;
        while (remaining > 0) {
            const QString key = QStringLiteral("k%1").arg(n++, 4, 10, QChar(u'0'));
            // "key":"value" plus a comma between members
            const qsizetype overhead = key.size() + 5 + (payload.empty() ? 0 : 1);
            const qsizetype length = std::min(chunk, remaining - overhead);
            payload.emplace(key, QString(length, u'x'));
            remaining -= overhead + length;
        }
        return ActionHttpRequest::build(big, context(EventValue(payload)), kExecution);
    };
    const auto exact = sizedObject(ActionHttpRequest::kBodyByteLimit);
    ASSERT_TRUE(exact) << exact.error().message.toStdString();
    EXPECT_EQ(exact->body->size(), ActionHttpRequest::kBodyByteLimit);
    const auto over = sizedObject(ActionHttpRequest::kBodyByteLimit + 1);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().message, QStringLiteral("The event request exceeds one megabyte."));
}

TEST(ActionTransportError, SentencesHoldNoAddress)
{
    const QUrl url(QStringLiteral("https://hooks.example.test/notify?token=secret-123"));
    const struct {
        QNetworkReply::NetworkError error;
        bool timedOut;
        ActionTransportError::Kind kind;
    } cases[] = {
        {QNetworkReply::OperationCanceledError, true, ActionTransportError::Kind::timedOut},
        {QNetworkReply::OperationCanceledError, false, ActionTransportError::Kind::cancelled},
        {QNetworkReply::ConnectionRefusedError, false, ActionTransportError::Kind::cannotConnect},
        {QNetworkReply::HostNotFoundError, false, ActionTransportError::Kind::hostNotFound},
        {QNetworkReply::RemoteHostClosedError, false, ActionTransportError::Kind::connectionLost},
        {QNetworkReply::SslHandshakeFailedError, false, ActionTransportError::Kind::secureConnectionFailed},
        {QNetworkReply::ProtocolFailure, false, ActionTransportError::Kind::other},
    };
    for (const auto& c : cases) {
        const ActionTransportError error = ActionTransportError::from(c.error, url, c.timedOut);
        EXPECT_EQ(error.kind, c.kind);
        EXPECT_FALSE(error.message().contains(QStringLiteral("secret"))) << error.message().toStdString();
        EXPECT_FALSE(AppLog::describe(error).contains(QStringLiteral("secret-123"))) << AppLog::describe(error).toStdString();
    }
}
