#include "CameraSupport/AppLog.h"
#include "NimbraCore/NimbraLogger.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QRegularExpression>
#include <QString>

#include <memory>

using namespace orlentis;

namespace {

// A preview as the log line shows it: the logger escapes what goes into every line.
QString logged(const QString& preview)
{
    return nimbra::NimbraLogger::escaped(preview);
}

struct UrlCase {
    const char* name;
    QString input;
    QString redacted;
    QString display;
    QString secret; // must appear in neither output
};

class UrlRedaction : public ::testing::TestWithParam<UrlCase> {};

TEST_P(UrlRedaction, HidesCredentialsAndQueryValues)
{
    const UrlCase& c = GetParam();
    EXPECT_EQ(AppLog::redactedURL(c.input), c.redacted);
    EXPECT_EQ(AppLog::displayURL(c.input), c.display);
    if (!c.secret.isEmpty()) {
        EXPECT_FALSE(AppLog::redactedURL(c.input).contains(c.secret));
        EXPECT_FALSE(AppLog::displayURL(c.input).contains(c.secret));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UrlRedaction,
    ::testing::Values(
        UrlCase{"full", "rtsp://admin:s3cret@cam.local:554/live?token=abc&profile=&flag#frag",
                "rtsp://redacted@cam.local:554/live?token=redacted&profile=redacted&flag#frag",
                "rtsp://redacted@cam.local:554/live?token=abc&profile=&flag#frag", "s3cret"},
        UrlCase{"keepsCaseAndEscapes", "RTSP://Cam.Local/Path%2Fx", "RTSP://Cam.Local/Path%2Fx",
                "RTSP://Cam.Local/Path%2Fx", ""},
        UrlCase{"userOnly", "http://viewer@10.0.0.2/onvif", "http://redacted@10.0.0.2/onvif",
                "http://redacted@10.0.0.2/onvif", "viewer"},
        UrlCase{"passwordOnly", "rtsp://:pw9@h/", "rtsp://redacted@h/", "rtsp://redacted@h/", "pw9"},
        UrlCase{"ipv6", "rtsp://u:pw9@[::1]:8554/x?a=1", "rtsp://redacted@[::1]:8554/x?a=redacted",
                "rtsp://redacted@[::1]:8554/x?a=1", "pw9"},
        UrlCase{"emptyQuery", "http://h/p?", "http://h/p?", "http://h/p?", ""},
        // Texts the URL parser refuses still lose their user info (and query values).
        UrlCase{"unparseableSpace", "rtsp://admin:pa ss@cam/x?token=abc#f", "rtsp://redacted@cam/x?token=redacted#f",
                "rtsp://redacted@cam/x?token=abc#f", "pa ss"},
        UrlCase{"unparseableHash", "rtsp://admin:p#ss@cam/", "rtsp://redacted@cam/", "rtsp://redacted@cam/", "p#ss"},
        UrlCase{"unparseableSlash", "rtsp://admin:pa/ss@cam/live", "rtsp://redacted@cam/live",
                "rtsp://redacted@cam/live", "pa/ss"},
        UrlCase{"unparseableNoCredentials", "rtsp://cam:port/x", "rtsp://cam:port/x", "rtsp://cam:port/x", ""},
        // Typed without "rtsp://", the user name parses as a scheme and the password as a path.
        UrlCase{"noSchemeWithCredentials", "admin:s3cret@cam/live", "redacted@cam/live", "redacted@cam/live",
                "s3cret"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AppLogTest, RedactsUrlValues)
{
    EXPECT_EQ(AppLog::redactedURL(QUrl(QStringLiteral("rtsp://admin:secret@cam/x?a=b"))),
              QStringLiteral("rtsp://redacted@cam/x?a=redacted"));
    EXPECT_EQ(AppLog::displayURL(QUrl(QStringLiteral("rtsp://admin:secret@cam/x?a=b"))),
              QStringLiteral("rtsp://redacted@cam/x?a=b"));
}

nimbra::ErrorInfo cameraError()
{
    nimbra::ErrorInfo error;
    error.typeName = QStringLiteral("Models.OrlentisError");
    error.domain = QStringLiteral("Orlentis.OrlentisError");
    error.code = 7;
    error.localizedDescription = QStringLiteral("The camera did not answer.");
    return error;
}

TEST(AppLogTest, DescribesErrorsWithRedactedUrlAndOneUnderlyingLevel)
{
    nimbra::ErrorInfo error = cameraError();
    EXPECT_EQ(AppLog::describe(error), QStringLiteral("The camera did not answer. domain=Orlentis.OrlentisError code=7"));

    error.failingURL = QUrl(QStringLiteral("rtsp://admin:pw@cam/x?token=t"));
    error.failingURLString = QStringLiteral("http://other/");
    EXPECT_EQ(AppLog::describe(error), QStringLiteral("The camera did not answer. domain=Orlentis.OrlentisError code=7 "
                                                      "url=rtsp://redacted@cam/x?token=redacted"));

    error.failingURL.reset();
    error.failingURLString = QStringLiteral("rtsp://u:pw@cam/");
    EXPECT_TRUE(AppLog::describe(error).endsWith(QStringLiteral(" code=7 url=rtsp://redacted@cam/")));
    error.failingURLString = QStringLiteral("rtsp://u:p w@cam/");
    EXPECT_TRUE(AppLog::describe(error).endsWith(QStringLiteral(" code=7")));

    auto nested = std::make_shared<nimbra::ErrorInfo>();
    nested->domain = QStringLiteral("Deep");
    nested->localizedDescription = QStringLiteral("deepest");
    auto underlying = std::make_shared<nimbra::ErrorInfo>();
    underlying->domain = QStringLiteral("NSPOSIXErrorDomain");
    underlying->code = 61;
    underlying->localizedDescription = QStringLiteral("Connection refused");
    underlying->failingURLString = QStringLiteral("rtsp://u:pw@x/");
    underlying->underlying = nested;
    error.failingURLString.reset();
    error.underlying = underlying;
    EXPECT_EQ(AppLog::describe(error), QStringLiteral("The camera did not answer. domain=Orlentis.OrlentisError code=7 "
                                                      "underlying=NSPOSIXErrorDomain#61: Connection refused"));
}

struct ServiceError {
    nimbra::ErrorInfo errorInfo() const
    {
        nimbra::ErrorInfo info;
        info.typeName = QStringLiteral("NimbraTransport.Outer.ServiceError");
        info.code = 2;
        info.localizedDescription = QStringLiteral("Secret detail");
        return info;
    }
};

TEST(AppLogTest, DescribesMinimallyWithoutTheMessage)
{
    EXPECT_EQ(AppLog::describeMinimal(cameraError()), QStringLiteral("OrlentisError domain=Orlentis.OrlentisError code=7"));
    // A type without a declared domain reports its qualified type name as domain.
    EXPECT_EQ(AppLog::describeMinimal(ServiceError{}),
              QStringLiteral("ServiceError domain=NimbraTransport.Outer.ServiceError code=2"));
    EXPECT_EQ(AppLog::describe(ServiceError{}), QStringLiteral("Secret detail domain=NimbraTransport.Outer.ServiceError code=2"));
}

QString separator()
{
    return QString(5, u' ') + QString(79, u'-');
}

TEST(AppLogTest, PreviewsTextWithCutMarkerAndEscapes)
{
    struct Case {
        QByteArray data;
        qsizetype maxBytes;
        QString expected;
    };
    const Case cases[] = {
        {"abcd", 4, "abcd"},
        {"abcd", 3, "abc... [4 bytes total]"},
        {"a\r\nb\n", 2048, "a\\r\\nb\\n"},
        {"", 16, ""},
        {"abc", 0, "... [3 bytes total]"},
        {"abc", -3, "... [3 bytes total]"},
        {"caf\xc3\xa9", 2048, QString::fromUtf8("caf\xc3\xa9")},
        // Kept as text under the 2 % rule, yet no raw control character reaches the log line.
        {QByteArray(60, 'a') + "\x1b[2J\tb" + QByteArray(40, 'c'), 2048,
         QString(60, u'a') + "\\x1B[2J\\tb" + QString(40, u'c')},
        {QByteArray(100, 'a') + "\x7f\xc2\x9b", 2048, QString(100, u'a') + "\\x7F\\x9B"},
        // A peer's own backslash stays apart from an escape; its bidirectional override is written out.
        {"name=C:\\x1B[2J", 2048, "name=C:\\\\x1B[2J"},
        {"cam\xe2\x80\xae" "lanigiro\xe2\x81\xa6", 2048, "cam\\u202Elanigiro\\u2066"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(logged(AppLog::preview(c.data, c.maxBytes)), c.expected) << c.data.toStdString();
}

TEST(AppLogTest, TextTestAllowsTwoPercentControlBytes)
{
    const QByteArray two = QByteArray(98, 'a') + QByteArray(2, '\x01');
    const QByteArray three = QByteArray(97, 'a') + QByteArray(3, '\x01');
    EXPECT_TRUE(AppLog::isMostlyPrintable(two));
    EXPECT_FALSE(AppLog::isMostlyPrintable(three));
    EXPECT_FALSE(AppLog::preview(two, 2048).startsWith(QStringLiteral("binary preview")));
    EXPECT_TRUE(AppLog::preview(three, 2048).startsWith(QStringLiteral("binary preview bytes=100/100\n")));
    // Tab, line feed, carriage return and high bytes are printable; 0x7F is not.
    EXPECT_TRUE(AppLog::isMostlyPrintable(QByteArray("\t\n\r\x80\xff")));
    EXPECT_FALSE(AppLog::isMostlyPrintable(QByteArray("\x7f")));
    EXPECT_TRUE(AppLog::isMostlyPrintable(QByteArray()));
    // Printable but not UTF-8, also when the limit splits a character.
    EXPECT_TRUE(AppLog::preview(QByteArray("ab\xff"), 2048).startsWith(QStringLiteral("binary preview bytes=3/3")));
    EXPECT_TRUE(AppLog::preview(QByteArray("caf\xc3\xa9"), 4).startsWith(QStringLiteral("binary preview bytes=4/5")));
}

TEST(AppLogTest, HexPreviewLayout)
{
    QByteArray controls;
    for (int i = 0; i < 20; ++i)
        controls.append(char(i));
    EXPECT_EQ(AppLog::preview(controls, 16),
              QStringLiteral("binary preview bytes=16/20\n") + separator()
                  + QStringLiteral("\n     0000  00 01 02 03 04 05 06 07  08 09 0a 0b 0c 0d 0e 0f  |  ................\n"
                                   "     ... [20 bytes total]\n")
                  + separator());

    // A short last row pads both hex groups to 24 characters.
    EXPECT_EQ(AppLog::hexPreview(QByteArray("\x01" "A\x7f"), 3, false),
              QStringLiteral("binary preview bytes=3/3\n") + separator() + QStringLiteral("\n     0000  01 41 7f ")
                  + QString(15, u' ') + u' ' + QString(24, u' ') + QStringLiteral(" |  .A.\n") + separator());

    QByteArray rows(0x11, 'x');
    rows[0] = '\0';
    const QStringList lines = AppLog::hexPreview(rows, 0x11, false).split(u'\n');
    ASSERT_EQ(lines.size(), 5);
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("     0010  78 ")));
}

const QByteArray kKey = "WVNfX19zZW1jdGwgKCkgewkyMjA7fQp9CnVubGVz";

TEST(AppLogTest, RtspPreviewMasksKeyMaterial)
{
    const QByteArray sdp = "RTSP/1.0 200 OK\r\n\r\nv=0\r\n"
                           "a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:" + kKey + "|2^20|1:4;inline:" + kKey + "\r\n"
                           "a=key-mgmt:mikey AQAFgM0XflABAAAAAAAAAAAAAAsAyO" + kKey + "\r\n"
                           "a=key-mgmt:mikeyAQAF" + kKey + "\r\n"
                           "m=video 0 RTP/SAVP 96\r\n";
    EXPECT_EQ(logged(AppLog::previewRTSP(sdp, 2048)),
              QStringLiteral("RTSP/1.0 200 OK\\r\\n\\r\\nv=0\\r\\n"
                             "a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:[redacted]\\r\\n"
                             "a=key-mgmt:mikey [redacted]\\r\\n"
                             "a=key-mgmt:[redacted]\\r\\n"
                             "m=video 0 RTP/SAVP 96\\r\\n"));
    // The plain preview is for non-SDP payloads and leaves the text alone.
    EXPECT_TRUE(AppLog::preview(sdp, 2048).contains(QString::fromLatin1(kKey)));
}

TEST(AppLogTest, RtspPreviewRedactsEveryAddress)
{
    const QByteArray sdp = "RTSP/1.0 200 OK\r\nContent-Base: rtsp://admin:s3cret@cam.local/live/\r\n\r\nv=0\r\n"
                           "a=control:rtsp://admin:s3cret@cam.local/live/track1\r\n"
                           "m=video 0 RTP/AVP 96\r\na=control:rtsps://viewer@cam.local:322/t?token=abc\r\n";
    const QString preview = logged(AppLog::previewRTSP(sdp, 2048));
    EXPECT_FALSE(preview.contains(QStringLiteral("s3cret"))) << preview.toStdString();
    EXPECT_FALSE(preview.contains(QStringLiteral("abc"))) << preview.toStdString();
    EXPECT_TRUE(preview.contains(QStringLiteral("a=control:rtsp://redacted@cam.local/live/track1\\r\\n"))) << preview.toStdString();
    // The part of a reply in front of interleaved frames goes through the same redaction.
    const QByteArray frame = QByteArray("$\x00\x00\x04", 4) + QByteArray(4, '\x02');
    EXPECT_FALSE(AppLog::previewRTSP(sdp + frame, 2048).contains(QStringLiteral("s3cret")));
}

TEST(AppLogTest, RtspPreviewSplitsReplyFromInterleavedFrames)
{
    const QByteArray reply = "RTSP/1.0 200 OK\r\nCSeq: 3\r\na=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:" + kKey + "\r\n\r\n";
    const QByteArray frame = QByteArray("$\x00\x01\x2c", 4) + QByteArray(300, '\x02');
    EXPECT_EQ(logged(AppLog::previewRTSP(reply + frame, 2048)),
              QStringLiteral("RTSP/1.0 200 OK\\r\\nCSeq: 3\\r\\na=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:[redacted]"
                             "\\r\\n\\r\\n [304 more bytes, frame header 24 00 01 2c]"));

    // Bytes before the reply are counted, and the rest of the whole buffer beyond maxBytes too.
    const QByteArray before = QByteArray("\x00\x01\x02\x03", 4) + "RTSP/1.0 200 OK\r\n\r\n";
    EXPECT_EQ(logged(AppLog::previewRTSP(before, 2048)), QStringLiteral("[4 bytes before] RTSP/1.0 200 OK\\r\\n\\r\\n"));
    EXPECT_EQ(logged(AppLog::previewRTSP(before + frame, 30)),
              QStringLiteral("[4 bytes before] RTSP/1.0 200 OK\\r\\n\\r\\n [304 more bytes, frame header 24 00 01 2c]"));

    // "RTSP/" without a complete line shows no text; a rest shorter than a frame header has none.
    EXPECT_EQ(AppLog::previewRTSP(QByteArray("\x01\x01RTSP/1.0 2\x00$\x00", 15), 2048),
              QStringLiteral("[2 bytes before] [13 more bytes]"));
}

TEST(AppLogTest, RtspHexFallbackMasksKeyMaterial)
{
    const QByteArray payload = QByteArray(8, '\0') + "a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:" + kKey + "\r\n"
                               + "a=key-mgmt:mikey " + kKey + "\r\n";
    QByteArray masked = payload;
    const qsizetype first = masked.indexOf(kKey);
    masked.replace(first, kKey.size(), QByteArray(kKey.size(), '*'));
    const qsizetype second = masked.indexOf(kKey);
    masked.replace(second, kKey.size(), QByteArray(kKey.size(), '*'));
    ASSERT_FALSE(masked.contains(kKey));
    EXPECT_EQ(AppLog::previewRTSP(payload, 2048), AppLog::hexPreview(masked, payload.size(), false));
    EXPECT_EQ(AppLog::previewRTSP(payload, 64), AppLog::hexPreview(masked.first(64), payload.size(), true));
}

TEST(AppLogTest, XmlPreviewRedactsElementsByLocalName)
{
    const QByteArray document = "<s:Envelope><wsse:Password Type=\"Digest\">secret</wsse:Password>"
                                "<Password><a>x</a></Password><password>keep</password>"
                                "<?Password x?>keep</Password><!Password>keep2</Password><Nonce>n1</Nonce>"
                                "</s:Envelope>\r\n";
    EXPECT_EQ(logged(AppLog::previewXML(document, {QStringLiteral("Password"), QStringLiteral("Nonce")}, 2048)),
              QStringLiteral("<s:Envelope><wsse:Password Type=\"Digest\">[redacted]</wsse:Password>"
                             "<Password>[redacted]</Password><password>keep</password>"
                             "<?Password x?>keep</Password><!Password>keep2</Password><Nonce>[redacted]</Nonce>"
                             "</s:Envelope>\\r\\n"));
    // An opening tag without its closing tag stays as it is.
    EXPECT_EQ(AppLog::redactElement(QStringLiteral("Token"), QStringLiteral("<Token>a<Token>b")),
              QStringLiteral("<Token>a<Token>b"));
}

TEST(AppLogTest, XmlPreviewCutsAtUserPerceivedCharacters)
{
    const QByteArray text = "ae\xcc\x81" "bc"; // "e" with a combining acute accent is one character
    EXPECT_EQ(AppLog::previewXML(text, {}, 2), QString::fromUtf8("ae\xcc\x81") + QStringLiteral("... [6 bytes total]"));
    EXPECT_EQ(AppLog::previewXML(text, {}, 4), QString::fromUtf8(text));
    EXPECT_EQ(AppLog::previewXML(text, {}, 0), QStringLiteral("... [6 bytes total]"));
    EXPECT_EQ(AppLog::previewXML(QByteArray("<a>\xff</a>"), {}, 100), QStringLiteral("<a>\uFFFD</a>"));
}

TEST(AppLogTest, DurationTextHasTwoDecimals)
{
    using namespace std::chrono_literals;
    EXPECT_EQ(durationLogged(1500ms), QStringLiteral("1.50s"));
    EXPECT_EQ(durationLogged(0s), QStringLiteral("0.00s"));
    EXPECT_EQ(durationLogged(61s), QStringLiteral("61.00s"));
    EXPECT_EQ(durationLogged(1234ms), QStringLiteral("1.23s"));
    EXPECT_EQ(durationLogged(2999ms), QStringLiteral("3.00s"));
}

} // namespace

// The masking and the address redaction scan by hand; they must find what these patterns find.
TEST(AppLogTest, SdpMaskingAndAddressRedactionFindWhatTheirPatternsFind)
{
    const QRegularExpression crypto(QStringLiteral(R"((?m)(a=crypto:[^\r\n]*?\binline:)([^\s\r\n]+))"));
    const QRegularExpression keyManagement(QStringLiteral(R"((?m)(a=key-mgmt:[^\S\r\n]*(?:[\w.-]+[^\S\r\n]+)?)([^\r\n]+))"));
    const QRegularExpression address(QStringLiteral("[A-Za-z][A-Za-z0-9+.-]*://[^\\s\"<>]+"));
    const auto masked = [&](QString text) {
        text.replace(crypto, QStringLiteral("\\1[redacted]"));
        return text.replace(keyManagement, QStringLiteral("\\1[redacted]"));
    };
    const auto redacted = [&](const QString& text) {
        QString out;
        qsizetype from = 0;
        for (auto it = address.globalMatch(text); it.hasNext();) {
            const auto match = it.next();
            out += QStringView(text).sliced(from, match.capturedStart() - from);
            out += AppLog::redactedURL(match.captured());
            from = match.capturedEnd();
        }
        return out + text.sliced(from);
    };

    const QStringList pieces{QStringLiteral("a=crypto:"), QStringLiteral("inline:"), QStringLiteral("a=key-mgmt:"),
                             QStringLiteral("mikey"), QStringLiteral("rtsp"), QStringLiteral("://"), QStringLiteral("u:p@h"),
                             QStringLiteral("/x?token=t"), QStringLiteral(" "), QStringLiteral("  "), QStringLiteral("\t"),
                             QStringLiteral("\r\n"), QStringLiteral("\n"), QStringLiteral("K3y"), QStringLiteral("_"),
                             QStringLiteral("."), QStringLiteral("-"), QStringLiteral("1"), QStringLiteral("+"),
                             QStringLiteral("\""), QStringLiteral("<"), QStringLiteral(">"), QStringLiteral(":"),
                             QStringLiteral("/"), QStringLiteral("é")};
    const QStringList blanks{QStringLiteral("\v"), QStringLiteral("\f")};
    std::uint32_t state = 12345;
    const auto next = [&](std::uint32_t bound) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % bound;
    };
    for (int round = 0; round < 20000; ++round) {
        QString text;
        QString printable;
        const int count = int(next(14));
        for (int i = 0; i < count; ++i) {
            const bool blank = next(12) == 0;
            const QString& piece = blank ? blanks[next(2)] : pieces[next(std::uint32_t(pieces.size()))];
            text += piece;
            if (!blank)
                printable += piece;
        }
        ASSERT_EQ(AppLog::maskSDPKeys(text), masked(text)) << text.toStdString();
        const QByteArray bytes = printable.toUtf8();
        ASSERT_EQ(AppLog::previewRTSP(bytes, 4096), redacted(masked(printable))) << printable.toStdString();
    }
}
