#include "CameraRTSP/RtspRequest.h"
#include "CameraRTSP/RtspResource.h"

#include <gtest/gtest.h>

using namespace orlentis;

namespace {

nimbra::UrlComponents url(const char* text)
{
    return *nimbra::UrlComponents::parse(QString::fromUtf8(text));
}

RtspRequest setupRequest()
{
    return *RtspRequest::make(RtspMethod::setup, url("rtsp://admin:pw@192.0.2.5:554/live/track1?token=abc"),
                              std::nullopt,
                              {{QStringLiteral("Transport"), QStringLiteral("T")}, {QStringLiteral("Session"), QStringLiteral("S")}});
}

} // namespace

TEST(RtspRequest, MethodsRoundTripTheirWireNames)
{
    for (const auto method : {RtspMethod::options, RtspMethod::describe, RtspMethod::setup, RtspMethod::play,
                              RtspMethod::getParameter, RtspMethod::teardown})
        EXPECT_EQ(rtspMethodFromRawValue(rawValue(method)), method);
    EXPECT_EQ(rawValue(RtspMethod::getParameter), QStringLiteral("GET_PARAMETER"));
    EXPECT_FALSE(rtspMethodFromRawValue(u"options").has_value());
    EXPECT_FALSE(rtspMethodFromRawValue(u"SET_PARAMETER").has_value());
}

TEST(RtspRequest, SerializesExactBytes)
{
    const RtspRequest request = setupRequest();
    EXPECT_EQ(request.resource, QStringLiteral("rtsp://192.0.2.5:554/live/track1?token=abc"));
    EXPECT_EQ(*request.serialized(3, QStringLiteral("A")),
              "SETUP rtsp://192.0.2.5:554/live/track1?token=abc RTSP/1.0\r\n"
              "CSeq: 3\r\n"
              "Authorization: A\r\n"
              "User-Agent: Tovalin\r\n"
              "Transport: T\r\n"
              "Session: S\r\n"
              "\r\n");

    const auto options = RtspRequest::make(RtspMethod::options, url("rtsp://cam.local/stream"));
    ASSERT_TRUE(options.has_value());
    EXPECT_EQ(*options->serialized(1, std::nullopt),
              "OPTIONS rtsp://cam.local/stream RTSP/1.0\r\nCSeq: 1\r\nUser-Agent: Tovalin\r\n\r\n");
    const auto star = RtspRequest::make(RtspMethod::options, url("rtsp://cam.local"), QStringLiteral("*"));
    EXPECT_EQ(*star->serialized(9, std::nullopt), "OPTIONS * RTSP/1.0\r\nCSeq: 9\r\nUser-Agent: Tovalin\r\n\r\n");
}

TEST(RtspRequest, PreviewHidesCredentialsAndQueryValues)
{
    EXPECT_EQ(setupRequest().redactedPreview(3, QStringLiteral("Digest username=\"admin\"")),
              QStringLiteral("SETUP rtsp://192.0.2.5:554/live/track1?token=redacted RTSP/1.0\\r\\n"
                             "CSeq: 3\\r\\nAuthorization: [redacted]\\r\\nUser-Agent: Tovalin\\r\\n"
                             "Transport: T\\r\\nSession: S\\r\\n\\r\\n"));
    const auto star = RtspRequest::make(RtspMethod::options, url("rtsp://cam.local"), QStringLiteral("*"));
    EXPECT_EQ(star->redactedPreview(1, std::nullopt),
              QStringLiteral("OPTIONS * RTSP/1.0\\r\\nCSeq: 1\\r\\nUser-Agent: Tovalin\\r\\n\\r\\n"));
    EXPECT_EQ(RtspResource::redacted(QStringLiteral("rtsp://u:p@h/x?a=1&b")), QStringLiteral("rtsp://redacted@h/x?a=redacted&b"));
    EXPECT_EQ(RtspResource::redacted(QStringLiteral("not a url")), QStringLiteral("not a url"));
}

TEST(RtspRequest, RefusesValuesThatWouldInjectLines)
{
    // Session identifiers, controls and nonces come from the camera and are echoed into requests.
    struct Case {
        const char* what;
        QString resource;
        RtspHeader header;
        std::optional<QString> authorization;
        const char* message = nullptr; // checked where given
    };
    const QString good = QStringLiteral("rtsp://192.0.2.5/stream");
    const RtspHeader fine{QStringLiteral("Session"), QStringLiteral("12345678")};
    const Case cases[] = {
        {"session CR LF", good, {QStringLiteral("Session"), QStringLiteral("1\r\nX-Evil: 1")}, std::nullopt},
        {"session LF", good, {QStringLiteral("Session"), QStringLiteral("1\nX")}, std::nullopt},
        {"session NUL", good, {QStringLiteral("Session"), QStringLiteral("1") + QChar(0) + u'2'}, std::nullopt},
        {"session tab", good, {QStringLiteral("Session"), QStringLiteral("1\t2")}, std::nullopt},
        {"session DEL", good, {QStringLiteral("Session"), QStringLiteral("1\x7f")}, std::nullopt},
        {"session NEL", good, {QStringLiteral("Session"), QStringLiteral("1") + QChar(0x85)}, std::nullopt},
        {"session line separator", good, {QStringLiteral("Session"), QStringLiteral("1") + QChar(0x2028)}, std::nullopt},
        {"header name", good, {QStringLiteral("X\r\nY"), QStringLiteral("v")}, std::nullopt},
        {"header name with colon", good, {QStringLiteral("X:Y"), QStringLiteral("v")}, std::nullopt},
        {"empty header name", good, {QString(), QStringLiteral("v")}, std::nullopt},
        {"resource CR LF", good + QStringLiteral("\r\nX: 1"), fine, std::nullopt},
        {"resource space", good + QStringLiteral(" RTSP/1.0"), fine, std::nullopt},
        {"empty resource", QString(), fine, std::nullopt},
        {"authorization", good, fine, QStringLiteral("Digest nonce=\"a\r\nb\""),
         "The camera sent an authentication value that holds a line break or control character."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RtspRequest request{RtspMethod::play, url("rtsp://192.0.2.5/stream"), c.resource, {c.header}};
        const auto bytes = request.serialized(4, c.authorization);
        ASSERT_FALSE(bytes.has_value());
        EXPECT_EQ(bytes.error().errorCase(), OrlentisError::Case::streamingConnectionFailed);
        if (c.message) {
            EXPECT_EQ(bytes.error().message(), QString::fromUtf8(c.message));
        }
    }
    const RtspRequest request{RtspMethod::play, url("rtsp://192.0.2.5/stream"), good,
                              {{QStringLiteral("Session"), QStringLiteral("abc ;timeout=60 ünï")}}};
    EXPECT_TRUE(request.serialized(4, QStringLiteral("Basic YTpi")).has_value());
}
