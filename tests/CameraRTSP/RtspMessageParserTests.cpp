#include "CameraRTSP/RtspMessageParser.h"

#include <gtest/gtest.h>

using namespace orlentis;

namespace {

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(static_cast<char>(v));
    return out;
}

RtspMessageParser::Result parseAt(const QByteArray& buffer, qsizetype& index)
{
    return RtspMessageParser::nextFrame(QByteArrayView(buffer), index);
}

const RtspResponse& responseOf(const RtspMessageParser::Result& result)
{
    EXPECT_TRUE(result.has_value() && result->has_value());
    return std::get<RtspResponse>(**result);
}

} // namespace

TEST(RtspMessageParser, InterleavedFrames)
{
    struct Case {
        QByteArray buffer;
        bool complete;
        int channel;
        qsizetype payloadSize;
    };
    const Case cases[] = {
        {bytes({'$', 1, 0, 4, 9, 8, 7, 6}), true, 1, 4},
        {bytes({'$', 1, 0, 4, 9, 8, 7}), false, 0, 0},
        {bytes({'$', 0, 0, 0}), true, 0, 0},
        {bytes({'$', 0, 0}), false, 0, 0},
        {bytes({'$'}), false, 0, 0},
        {bytes({'$', 255, 1, 0}) + QByteArray(256, 'x'), true, 255, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.buffer.toHex().left(24).constData());
        qsizetype index = 0;
        const auto result = parseAt(c.buffer, index);
        ASSERT_TRUE(result.has_value());
        if (!c.complete) {
            EXPECT_FALSE(result->has_value());
            EXPECT_EQ(index, 0);
            continue;
        }
        const auto& frame = std::get<RtspInterleavedFrame>(**result);
        EXPECT_EQ(frame.channel, c.channel);
        EXPECT_EQ(frame.payload, c.buffer.mid(4));
        EXPECT_EQ(frame.payload.size(), c.payloadSize);
        EXPECT_EQ(index, 4 + c.payloadSize);
    }
}

TEST(RtspMessageParser, WaitsForTheWholeBodyAndMovesPastIt)
{
    const QByteArray head = "RTSP/1.0 200 OK\r\nCSeq: 2\r\nContent-Length: 120\r\n\r\n";
    QByteArray buffer = head + QByteArray(100, 'a');
    qsizetype index = 0;
    auto result = parseAt(buffer, index);
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->has_value());
    EXPECT_EQ(index, 0);

    buffer += QByteArray(20, 'b') + bytes({'$', 0, 0, 8});
    result = parseAt(buffer, index);
    const RtspResponse& response = responseOf(result);
    EXPECT_EQ(response.body, QByteArray(100, 'a') + QByteArray(20, 'b'));
    EXPECT_EQ(index, head.size() + 120);

    // The interleaved frame that follows is still incomplete.
    result = parseAt(buffer, index);
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->has_value());
    EXPECT_EQ(index, head.size() + 120);
}

TEST(RtspMessageParser, ContentLengthRules)
{
    struct Case {
        const char* headers;
        std::optional<qsizetype> bodyLength; // nothing: invalid response
    };
    const Case cases[] = {
        {"content-length: 5\r\n", 5},
        {"Content-Length : 5\r\n", 0}, // a blank before the colon is another name
        {"Content-Length: +5\r\n", 5},
        {"Content-Length: five\r\n", std::nullopt},
        {"Content-Length: 5x\r\n", std::nullopt},
        {"Content-Length: 5\r\nContent-Length: 9\r\n", 5},
        {"Content-Length: -5\r\n", std::nullopt},
        {"Content-Length: 99999999999999999999999\r\n", std::nullopt},
        {"Content-Length: 9223372036854775807\r\n", std::nullopt},
        {"Content-Length: 1048577\r\n", std::nullopt},
        {"Content-Length: 1048576\r\n", 1048576},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.headers);
        const QByteArray head = QByteArray("RTSP/1.0 200 OK\r\n") + c.headers + "\r\n";
        const QByteArray buffer = head + QByteArray(c.bodyLength.value_or(0) + 3, 'z');
        qsizetype index = 0;
        const auto result = parseAt(buffer, index);
        if (!c.bodyLength) {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error().errorCase(), OrlentisError::Case::networkInvalidResponse);
            EXPECT_EQ(index, 0);
            continue;
        }
        EXPECT_EQ(responseOf(result).body.size(), *c.bodyLength);
        EXPECT_EQ(index, head.size() + *c.bodyLength);
    }

    // Of two Content-Length lines the first sizes the body, the lookup sees the last.
    qsizetype index = 0;
    const QByteArray twice = "RTSP/1.0 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nxy";
    const auto result = parseAt(twice, index);
    EXPECT_EQ(responseOf(result).body, "x");
    EXPECT_EQ(responseOf(result).header(u"content-length"), QStringLiteral("2"));
    EXPECT_EQ(responseOf(result).headers.value(QStringLiteral("Content-Length")), QStringLiteral("2"));
}

TEST(RtspMessageParser, StatusLines)
{
    struct Case {
        QByteArray block;
        std::optional<std::int64_t> status;
        QString reason;
    };
    const Case cases[] = {
        {"RTSP/1.0 200 OK", 200, QStringLiteral("OK")},
        {"RTSP/1.0 401", 401, QString()},
        {"RTSP/1.0 454 Session Not Found", 454, QStringLiteral("Session Not Found")},
        {"RTSP/1.0 200   OK", 200, QStringLiteral("  OK")},
        {"HTTP/1.1 200 OK", 200, QStringLiteral("OK")},
        {"\r\nRTSP/1.0 200 OK", 200, QStringLiteral("OK")},
        {"RTSP/1.0 OK", std::nullopt, {}},
        {"RTSP/1.0", std::nullopt, {}},
        {"", std::nullopt, {}},
        {"\r\n", std::nullopt, {}},
        {"RTSP/1.0 200 OK\r\nName: \xff\xfe", std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.block.constData());
        const auto response = RtspMessageParser::parseResponse(c.block, {});
        ASSERT_EQ(response.has_value(), c.status.has_value());
        if (!c.status) {
            EXPECT_EQ(response.error().errorDescription(), QStringLiteral("Invalid network response"));
            continue;
        }
        EXPECT_EQ(response->statusCode, *c.status);
        EXPECT_EQ(response->reason, c.reason);
    }

    // A buffer starting with the terminator holds an empty header block.
    qsizetype index = 0;
    EXPECT_FALSE(parseAt("\r\n\r\nRTSP/1.0 200 OK\r\n\r\n", index).has_value());
    EXPECT_EQ(index, 0);
}

TEST(RtspMessageParser, HeaderLinesAndLookups)
{
    const auto response = RtspMessageParser::parseResponse(
        "RTSP/1.0 401 Unauthorized\r\n"
        "CSeq: +7\r\n"
        "WWW-Authenticate: Basic realm=\"cam\"\r\n"
        "WWW-Authenticate: Digest realm=\"cam\", nonce=\"n1\"\r\n"
        "no colon here\r\n"
        ": empty name\r\n"
        "Empty-Value:\r\n"
        "Session:  abc:def ;timeout=60 \r\n"
        "session: other",
        "body");
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(response->cSeq(), 7);
    EXPECT_EQ(response->body, "body");
    for (const auto name : {u"cseq", u"CSEQ", u"CSeq"})
        EXPECT_EQ(response->header(name), QStringLiteral("+7"));
    EXPECT_EQ(response->header(u"www-authenticate"), QStringLiteral("Digest realm=\"cam\", nonce=\"n1\""));
    EXPECT_EQ(response->headerValues(u"WWW-Authenticate"),
              (QStringList{QStringLiteral("Basic realm=\"cam\""), QStringLiteral("Digest realm=\"cam\", nonce=\"n1\"")}));
    EXPECT_EQ(response->headers.value(QStringLiteral("Session")), QStringLiteral("abc:def ;timeout=60"));
    EXPECT_EQ(response->header(u"SESSION"), QStringLiteral("other")); // the last line of either spelling
    EXPECT_FALSE(response->header(u"Empty-Value").has_value());
    EXPECT_EQ(response->headerLines.size(), 5);

    for (const auto& [text, expected] : std::initializer_list<std::pair<QByteArray, std::optional<std::int64_t>>>{
             {"CSeq: 7a", std::nullopt}, {"CSeq:  12 ", 12}, {"CSeq: -3", -3}, {"Other: 1", std::nullopt}}) {
        const auto parsed = RtspMessageParser::parseResponse("RTSP/1.0 200 OK\r\n" + text, {});
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(parsed->cSeq(), expected) << text.constData();
    }
}

TEST(RtspMessageParser, BoundsTheHeaderBlock)
{
    const QByteArray start = "RTSP/1.0 200 OK\r\nX-Filler: ";
    const qsizetype limit = RtspMessageParser::kMaximumHeaderBytes;

    // At the limit the parser still waits for the terminator; beyond it the response is invalid.
    QByteArray buffer = start + QByteArray(limit - start.size(), 'f');
    qsizetype index = 0;
    auto result = parseAt(buffer, index);
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->has_value());

    const QByteArray exact = buffer + "\r\n\r\n";
    result = parseAt(exact, index);
    ASSERT_TRUE(result.has_value() && result->has_value());
    EXPECT_EQ(index, exact.size());

    index = 0;
    buffer += "ffff";
    result = parseAt(buffer, index);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(index, 0);
    buffer += "\r\n\r\n";
    EXPECT_FALSE(parseAt(buffer, index).has_value());
}

TEST(RtspMessageParser, YieldsRequestsOfTheCamera)
{
    const QByteArray buffer = QByteArray(
        "SET_PARAMETER rtsp://192.0.2.1/stream RTSP/1.0\r\nCSeq: 5\r\nContent-Type: text/parameters\r\n"
        "Content-Length: 11\r\n\r\nbarparam: 1"
        "OPTIONS * RTSP/1.0\r\nCSeq: 6\r\n\r\n") + bytes({'$', 0, 0, 1, 'z'});
    qsizetype index = 0;
    auto result = parseAt(buffer, index);
    ASSERT_TRUE(result.has_value() && result->has_value());
    const auto& setParameter = std::get<RtspServerRequest>(**result);
    EXPECT_EQ(setParameter.method, QStringLiteral("SET_PARAMETER"));
    EXPECT_EQ(setParameter.target, QStringLiteral("rtsp://192.0.2.1/stream"));
    EXPECT_EQ(setParameter.cSeq(), 5);
    EXPECT_EQ(setParameter.header(u"content-type"), QStringLiteral("text/parameters"));
    EXPECT_EQ(setParameter.body, "barparam: 1");

    result = parseAt(buffer, index);
    ASSERT_TRUE(result.has_value() && result->has_value());
    const auto& options = std::get<RtspServerRequest>(**result);
    EXPECT_EQ(options.method, QStringLiteral("OPTIONS"));
    EXPECT_EQ(options.target, QStringLiteral("*"));
    EXPECT_EQ(options.cSeq(), 6);

    result = parseAt(buffer, index);
    ASSERT_TRUE(result.has_value() && result->has_value());
    EXPECT_EQ(std::get<RtspInterleavedFrame>(**result).payload, "z");
    EXPECT_EQ(index, buffer.size());

    // Garbage before a terminator is neither a response nor a request.
    index = 0;
    EXPECT_FALSE(parseAt("hello there friend\r\n\r\n", index).has_value());
    EXPECT_FALSE(RtspMessageParser::parseResponse("OPTIONS * RTSP/1.0", {}).has_value());
}

TEST(RtspMessageParser, ConsumingFormRemovesOnlyWholeFrames)
{
    QByteArray buffer = bytes({'$', 2, 0, 2, 7, 7, '$', 3, 0});
    auto result = RtspMessageParser::nextFrame(buffer);
    ASSERT_TRUE(result.has_value() && result->has_value());
    EXPECT_EQ(std::get<RtspInterleavedFrame>(**result).channel, 2);
    EXPECT_EQ(buffer, bytes({'$', 3, 0}));

    result = RtspMessageParser::nextFrame(buffer);
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->has_value());
    EXPECT_EQ(buffer, bytes({'$', 3, 0}));

    QByteArray invalid = "nonsense\r\n\r\n";
    EXPECT_FALSE(RtspMessageParser::nextFrame(invalid).has_value());
    EXPECT_EQ(invalid, "nonsense\r\n\r\n");

    QByteArray empty;
    result = RtspMessageParser::nextFrame(empty);
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->has_value());
}
