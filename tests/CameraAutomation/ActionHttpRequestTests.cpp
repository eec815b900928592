#include "CameraAutomation/ActionHttpRequest.h"
#include "CameraAutomation/ActionTransportError.h"
#include "CameraSupport/AppLog.h"

#include "NimbraCore/Json.h"

#include <gtest/gtest.h>

using namespace orlentis;

namespace {

const QUuid kExecution = QUuid::fromString(u"6f1c2d3e-4a5b-4c6d-8e7f-9a0b1c2d3e4f");

EventValue context(EventValue payload = EventValue::Object{}, const QString& cameraName = QStringLiteral("Porch"))
{
    return EventValue::Object{
        {QStringLiteral("camera"), EventValue::Object{{QStringLiteral("name"), cameraName}}},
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
    // The run's message names the header, as it can be shown: a run fails on it until the action
    // changes. Event data that brings a control character into a value is refused, not cleaned.
    const QString badName = QStringLiteral("cannot be sent: a header name may use only ASCII letters, digits, and punctuation "
                                           "other than the colon.");
    const QString badValue = QStringLiteral("cannot be sent: its value holds a line break or another control character.");
    const QString automatic = QStringLiteral("cannot be sent: it is set automatically.");
    const struct {
        QString name;
        const char* value;
        EventValue field;
        QString message;
    } headers[] = {
        {QStringLiteral("X Camera"), "a", nullptr, QStringLiteral("The header \u201CX Camera\u201D ") + badName},
        {QStringLiteral("X:Camera"), "a", nullptr, QStringLiteral("The header \u201CX:Camera\u201D ") + badName},
        {QStringLiteral("Kamera-\u00DC"), "a", nullptr, QStringLiteral("The header \u201CKamera-\u00DC\u201D ") + badName},
        {QStringLiteral("X-\u202EemaN\n"), "a", nullptr, QStringLiteral("The header \u201CX-emaN\u201D ") + badName},
        {QString(80, u'x') + u' ', "a", nullptr, QStringLiteral("The header \u201C") + QString(59, u'x') + QStringLiteral("\u2026\u201D ") + badName},
        {QStringLiteral("Host"), "a", nullptr, QStringLiteral("The header \u201CHost\u201D ") + automatic},
        {QStringLiteral("CONTENT-length"), "1", nullptr, QStringLiteral("The header \u201CCONTENT-length\u201D ") + automatic},
        {QString(), "a", nullptr, QStringLiteral("A header without a name cannot be sent.")},
        {QStringLiteral("X-Zone"), "{{event.payload.v}}", "a\nb", QStringLiteral("The header \u201CX-Zone\u201D ") + badValue},
        {QStringLiteral("X-Zone"), "{{event.payload.v}}", "a\rb", QStringLiteral("The header \u201CX-Zone\u201D ") + badValue},
        {QStringLiteral("X-Zone"), "{{event.payload.v}}", QStringLiteral("a\u0000b"), QStringLiteral("The header \u201CX-Zone\u201D ") + badValue},
        {QStringLiteral("X-Zone"), "{{event.payload.v}}", "a\x1b[0m", QStringLiteral("The header \u201CX-Zone\u201D ") + badValue},
        {QStringLiteral("X-Zone"), "{{event.payload.v}}", "a\x7f", QStringLiteral("The header \u201CX-Zone\u201D ") + badValue},
        {QStringLiteral("X-Name"), "{{camera.name}}", nullptr, QStringLiteral("The header \u201CX-Name\u201D ") + badValue},
    };
    for (const auto& h : headers) {
        CameraActionDefinition action = urlAction();
        action.requestURL = QStringLiteral("https://hooks.example.test/notify");
        action.requestHeaders = {{h.name, QString::fromLatin1(h.value)}};
        // A camera name stored before names were checked brings a line break in through the template.
        const EventValue ctx = context(EventValue::Object{{QStringLiteral("v"), h.field}}, QStringLiteral("Porch\nGate"));
        const auto request = ActionHttpRequest::build(action, ctx, kExecution);
        ASSERT_FALSE(request) << h.name.toStdString();
        EXPECT_EQ(request.error().message, h.message) << h.name.toStdString();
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
