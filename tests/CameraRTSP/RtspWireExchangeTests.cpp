#include "CameraRTSP/RtspAuth.h"
#include "CameraRTSP/RtspMessageParser.h"
#include "CameraRTSP/RtspRequest.h"
#include "CameraRTSP/RtspSessionHeader.h"
#include "CameraRTSP/RtspTransportHeader.h"

#include "Support/TestEnvironment.h"
#include "TestCamera.h"

#include <QTcpSocket>

#include <gtest/gtest.h>

using namespace orlentis;

namespace {

// A bare control connection that speaks through the wire types only.
class WireClient {
public:
    explicit WireClient(std::uint16_t port)
    {
        m_socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        m_socket.waitForConnected(5000);
    }

    RtspResponse exchange(const RtspRequest& request, const RtspAuth& auth = RtspAuth::none())
    {
        const int cSeq = ++m_cSeq;
        const auto authorization = auth.authorization(QStringLiteral("admin"), QStringLiteral("secret"),
                                                      request.method, request.resource, cSeq);
        const auto bytes = request.serialized(cSeq, authorization);
        EXPECT_TRUE(bytes.has_value());
        m_socket.write(bytes.value_or(QByteArray()));
        std::optional<RtspResponse> response;
        test::waitUntil([&] {
            m_buffer += m_socket.readAll();
            while (!response) {
                auto frame = RtspMessageParser::nextFrame(m_buffer);
                EXPECT_TRUE(frame.has_value());
                if (!frame || !*frame)
                    break;
                if (auto* interleaved = std::get_if<RtspInterleavedFrame>(&**frame))
                    m_frames << *interleaved;
                else if (auto* answer = std::get_if<RtspResponse>(&**frame))
                    response = *answer;
            }
            return response.has_value();
        }, 10000);
        EXPECT_TRUE(response.has_value());
        if (response) {
            EXPECT_EQ(response->cSeq(), cSeq);
        }
        return response.value_or(RtspResponse{});
    }

    QList<RtspInterleavedFrame> collectFrames(int count)
    {
        test::waitUntil([&] {
            m_buffer += m_socket.readAll();
            while (true) {
                auto frame = RtspMessageParser::nextFrame(m_buffer);
                EXPECT_TRUE(frame.has_value());
                if (!frame || !*frame)
                    break;
                if (auto* interleaved = std::get_if<RtspInterleavedFrame>(&**frame))
                    m_frames << *interleaved;
            }
            return m_frames.size() >= count;
        }, 10000);
        return m_frames;
    }

private:
    QTcpSocket m_socket;
    QByteArray m_buffer;
    QList<RtspInterleavedFrame> m_frames;
    int m_cSeq = 0;
};

RtspRequest request(RtspMethod method, const QString& url, QList<RtspHeader> headers = {})
{
    return *RtspRequest::make(method, *nimbra::UrlComponents::parse(url), std::nullopt, std::move(headers));
}

} // namespace

TEST(RtspWireExchange, DigestChallengeSetupAndInterleavedMediaWithARealCamera)
{
    test::TestCamera camera({QStringLiteral("--auth"), QStringLiteral("digest"), QStringLiteral("--audio"),
                             QStringLiteral("none"), QStringLiteral("--session-timeout"), QStringLiteral("30")});
    ASSERT_TRUE(camera.isReady());
    WireClient client(camera.port());

    const RtspResponse challenge = client.exchange(request(RtspMethod::describe, camera.url(),
                                                           {{QStringLiteral("Accept"), QStringLiteral("application/sdp")}}));
    ASSERT_EQ(challenge.statusCode, 401);
    const RtspAuth auth = RtspAuth::parse(challenge.headerValues(u"WWW-Authenticate"));
    ASSERT_EQ(auth.kind, RtspAuth::Kind::digest);

    const RtspResponse description = client.exchange(
        request(RtspMethod::describe, camera.url(), {{QStringLiteral("Accept"), QStringLiteral("application/sdp")}}), auth);
    ASSERT_EQ(description.statusCode, 200) << description.reason.toStdString();
    EXPECT_TRUE(description.body.startsWith("v=0"));
    EXPECT_EQ(description.header(u"content-length"), QString::number(description.body.size()));

    // The first media control, resolved the simple way the test camera needs.
    const QString body = QString::fromUtf8(description.body);
    const qsizetype at = body.indexOf(QStringLiteral("a=control:stream="));
    ASSERT_GE(at, 0) << body.toStdString();
    const QString control = body.mid(at + 10).section(u'\r', 0, 0).section(u'\n', 0, 0);
    const QString base = description.header(u"Content-Base").value_or(camera.url() + u'/');
    const QString trackURL = base + control;

    const RtspResponse setup = client.exchange(
        request(RtspMethod::setup, trackURL,
                {{QStringLiteral("Transport"), RtspTransportHeader::interleavedRequest(QStringLiteral("RTP/AVP/TCP"), 0)}}),
        auth);
    ASSERT_EQ(setup.statusCode, 200) << setup.reason.toStdString();
    const auto transport = RtspTransportHeader::parse(setup.header(u"Transport"));
    ASSERT_TRUE(transport.has_value());
    EXPECT_TRUE(transport->isInterleaved());
    EXPECT_EQ(transport->interleaved, (RtspTransportHeader::ChannelPair{0, 1}));
    const auto session = RtspSessionHeader::parse(setup.header(u"Session"));
    ASSERT_TRUE(session.has_value());
    EXPECT_EQ(session->timeoutSeconds, 30);

    const RtspHeader sessionHeader{QStringLiteral("Session"), session->identifier};
    const RtspResponse play = client.exchange(request(RtspMethod::play, base, {sessionHeader}), auth);
    ASSERT_EQ(play.statusCode, 200) << play.reason.toStdString();

    const auto frames = client.collectFrames(10);
    ASSERT_GE(frames.size(), 10);
    for (const RtspInterleavedFrame& frame : frames) {
        ASSERT_TRUE(frame.channel == 0 || frame.channel == 1);
        if (frame.channel == 0) {
            ASSERT_GE(frame.payload.size(), 12);
            EXPECT_EQ(static_cast<unsigned char>(frame.payload[0]) >> 6, 2); // RTP version 2
        }
    }

    const RtspResponse keepAlive = client.exchange(request(RtspMethod::getParameter, base, {sessionHeader}), auth);
    EXPECT_EQ(keepAlive.statusCode, 200);
    const RtspResponse teardown = client.exchange(request(RtspMethod::teardown, base, {sessionHeader}), auth);
    EXPECT_EQ(teardown.statusCode, 200);
}

TEST(RtspWireExchange, WrongPasswordIsRefusedAgain)
{
    test::TestCamera camera({QStringLiteral("--auth"), QStringLiteral("digest"), QStringLiteral("--password"),
                             QStringLiteral("other")});
    ASSERT_TRUE(camera.isReady());
    WireClient client(camera.port());
    const RtspResponse challenge = client.exchange(request(RtspMethod::describe, camera.url()));
    ASSERT_EQ(challenge.statusCode, 401);
    const RtspAuth auth = RtspAuth::parse(challenge.headerValues(u"WWW-Authenticate"));
    ASSERT_EQ(auth.kind, RtspAuth::Kind::digest);
    EXPECT_EQ(client.exchange(request(RtspMethod::describe, camera.url()), auth).statusCode, 401);
}
