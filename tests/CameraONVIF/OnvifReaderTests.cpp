#include "CameraONVIF/OnvifClient.h"
#include "CameraONVIF/OnvifEndpointRouting.h"
#include "CameraONVIF/OnvifProfileReader.h"
#include "CameraONVIF/OnvifSystemClock.h"
#include "CameraONVIF/SafeXmlDocument.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace orlentis;

namespace {

SafeXmlDocument parse(const QByteArray& bytes)
{
    auto document = SafeXmlDocument::parse(bytes);
    EXPECT_TRUE(document) << bytes.constData();
    return *document;
}

} // namespace

TEST(OnvifReaderTests, OnvifIntegerReadsIntegersAndTruncatesDecimals)
{
    const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
        {"1920", 1920}, {" 1080 ", 1080}, {"+7", 7},   {"-5", -5},         {"1920.9", 1920}, {"-2.7", -2},
        {"abc", {}},    {"", {}},         {"  ", {}},  {"1e3", 1000},      {"inf", {}},      {"nan", {}},
        {"9223372036854775807", 9223372036854775807}, {"1e30", {}}};
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(OnvifProfileReader::onvifInteger(QString::fromLatin1(text)), expected) << text;
    EXPECT_FALSE(OnvifProfileReader::onvifInteger(std::nullopt));
}

TEST(OnvifReaderTests, ProfilesAreReadWithUnitScalingAndWithoutTokenlessOnes)
{
    const auto document = parse(
        "<Envelope><Body><GetProfilesResponse>"
        "<Profiles token=\"a\"><Name>  Main  </Name><VideoSourceConfiguration token=\"\"><SourceToken>vs</SourceToken>"
        "</VideoSourceConfiguration><VideoEncoderConfiguration><Encoding>H264</Encoding><Resolution><Width>1920.9"
        "</Width><Height>1080</Height></Resolution><Quality> 4.5 </Quality><RateControl><FrameRateLimit>25"
        "</FrameRateLimit><EncodingInterval>1</EncodingInterval><BitrateLimit>100001</BitrateLimit></RateControl>"
        "<H264><GovLength>50</GovLength><H264Profile></H264Profile></H264><MPEG4><Mpeg4Profile>SP</Mpeg4Profile>"
        "</MPEG4></VideoEncoderConfiguration><AudioEncoderConfiguration><Encoding>G711</Encoding><Bitrate>64000"
        "</Bitrate><SampleRate>8</SampleRate></AudioEncoderConfiguration>"
        "<PTZConfiguration token=\" ptz \"><NodeToken> n </NodeToken><DefaultPTZTimeout>PT5S</DefaultPTZTimeout>"
        "<DefaultAbsolutePanTiltPositionSpace>abs</DefaultAbsolutePanTiltPositionSpace></PTZConfiguration></Profiles>"
        "<Profiles token=\"\"><Name>Dropped</Name></Profiles>"
        "<Profiles token=\"  \"><AudioEncoderConfiguration/><VideoEncoderConfiguration><RateControl><BitrateLimit>"
        "100000</BitrateLimit></RateControl></VideoEncoderConfiguration></Profiles>"
        "</GetProfilesResponse></Body></Envelope>");
    const auto profiles = OnvifProfileReader::parseProfiles(*document.root());
    ASSERT_EQ(profiles.size(), 2);
    const OnvifProfile& main = profiles[0];
    EXPECT_EQ(main.title(), QStringLiteral("  Main  "));
    EXPECT_EQ(main.width, 1920);
    EXPECT_EQ(main.bitrate, 100);
    EXPECT_EQ(main.quality, 4.5);
    EXPECT_EQ(main.govLength, 50);
    EXPECT_EQ(main.videoProfile, QString());
    EXPECT_EQ(main.videoSourceConfigurationToken, QString());
    EXPECT_EQ(main.audio, (OnvifAudioEncoder{QStringLiteral("G711"), 64, 8000}));
    ASSERT_TRUE(main.ptzConfiguration);
    EXPECT_EQ(main.ptzConfiguration->token, QStringLiteral("ptz"));
    EXPECT_EQ(main.ptzConfiguration->nodeToken, QStringLiteral("n"));
    EXPECT_EQ(main.ptzConfiguration->defaultTimeout, 5.0);
    EXPECT_EQ(main.ptzConfiguration->absolutePanTiltSpace, QStringLiteral("abs"));
    EXPECT_EQ(main.detail(), QStringLiteral("H264 \u00B7 1920x1080 \u00B7 25 fps \u00B7 100 kbps"));
    const OnvifProfile& blank = profiles[1];
    EXPECT_EQ(blank.token, QStringLiteral("  "));
    EXPECT_EQ(blank.title(), QStringLiteral("Stream"));
    EXPECT_EQ(blank.bitrate, 100000);
    EXPECT_EQ(blank.audio, OnvifAudioEncoder{});
    EXPECT_EQ(blank.detail(), QStringLiteral("100000 kbps"));
}

TEST(OnvifReaderTests, ProfilesAreReadUpToTheCapInDocumentOrder)
{
    QByteArray answer = "<Envelope><Body><GetProfilesResponse>";
    for (int n = 0; n < 100; ++n)
        answer += "<Profiles token=\"p" + QByteArray::number(n) + "\"/>";
    answer += "</GetProfilesResponse></Body></Envelope>";
    const auto document = parse(answer);
    const auto profiles = OnvifProfileReader::parseProfiles(*document.root());
    ASSERT_EQ(profiles.size(), OnvifProfileReader::kMaxProfiles);
    EXPECT_EQ(profiles.last().token, QStringLiteral("p63"));
}

TEST(OnvifReaderTests, TimeZonesFollowTheDeviceTextNotPOSIX)
{
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"GMT+08:00", 8 * 3600}, {"GMT-05:00", -5 * 3600}, {"GMT+5:30", 5 * 3600 + 1800}, {"CET", 3600},
        {"UTC", 0},              {"Etc/GMT-3", 3 * 3600},  {"", {}}, {"GMT", 0},
        // POSIX TZ text, which many cameras send, is read as POSIX: eight hours ahead.
        {"CST-8", 8 * 3600},
        // Cut to nine characters before the lookups, so long identifiers are not found.
        {"Europe/Berlin", {}}};
    const QDateTime winter(QDate(2024, 1, 15), QTime(12, 0), QTimeZone::utc());
    for (const auto& [text, offset] : cases) {
        const auto zone = OnvifSystemClock::timeZone(QString::fromLatin1(text));
        ASSERT_EQ(zone.has_value(), offset.has_value()) << text;
        if (offset) {
            EXPECT_EQ(zone->offsetFromUtc(winter), *offset) << text;
        }
    }
}

TEST(OnvifReaderTests, ClockCandidatesDropRepeatsAndBadDates)
{
    const auto document = parse(
        "<SystemDateAndTime><TimeZone><TZ>GMT+08:00</TZ></TimeZone>"
        "<UTCDateTime><Date><Year>2024</Year><Month>1</Month><Day>2</Day></Date>"
        "<Time><Hour>4</Hour><Minute>0</Minute><Second>0</Second></Time></UTCDateTime>"
        "<LocalDateTime><Date><Year>2024</Year><Month>1</Month><Day>2</Day></Date>"
        "<Time><Hour>12</Hour><Minute>0</Minute><Second>0</Second></Time></LocalDateTime></SystemDateAndTime>");
    const QDateTime captured(QDate(2024, 1, 2), QTime(3, 58), QTimeZone::utc());
    const auto clock = OnvifSystemClock::parse(*document.root(), captured);
    EXPECT_EQ(clock.candidateOffsets(), (QList<double>{120, -3600 + 120, 3600 + 120}));

    const auto broken = parse("<SystemDateAndTime><UTCDateTime><Date><Year>2024</Year><Month>1</Month><Day>2</Day>"
                              "</Date><Time><Hour> 4</Hour><Minute>0</Minute><Second>0</Second></Time></UTCDateTime>"
                              "</SystemDateAndTime>");
    EXPECT_TRUE(OnvifSystemClock::parse(*broken.root(), captured).candidateDates().isEmpty());
}

TEST(OnvifReaderTests, FaultReasonsPreferSOAP12TextThenFaultstringThenOwnText)
{
    const std::pair<const char*, const char*> cases[] = {
        {"<Envelope><Body><Fault><Reason><Text>Sender not Authorized</Text></Reason></Fault></Body></Envelope>",
         "Sender not Authorized"},
        {"<Envelope><Body><Fault><faultcode>x</faultcode><faultstring>Old style</faultstring></Fault></Body></Envelope>",
         "Old style"},
        {"<Envelope><Body><Fault> <Reason><Text></Text></Reason> </Fault></Body></Envelope>", ""},
    };
    for (const auto& [body, reason] : cases)
        EXPECT_EQ(OnvifClient::soapFaultReason(QByteArrayView(body)), QString::fromLatin1(reason)) << body;
    EXPECT_FALSE(OnvifClient::soapFaultReason(QByteArrayView("<html>no</html>")));
    EXPECT_EQ(OnvifClient::soapActionName(QStringLiteral("http://www.onvif.org/ver10/device/wsdl/GetCapabilities")),
              QStringLiteral("GetCapabilities"));
}

TEST(OnvifReaderTests, RoutingLearnsSecureOriginsAndMovesForeignServicesHome)
{
    OnvifEndpointRouting routing;
    const QUrl endpoint(QStringLiteral("http://cam.local/onvif/device_service"));
    // Another host: onto the configured origin, keeping the path and query.
    EXPECT_EQ(routing.serviceURL(QUrl(QStringLiteral("http://10.0.0.9:8080/onvif/media?x=1")), endpoint),
              QUrl(QStringLiteral("http://cam.local/onvif/media?x=1")));
    EXPECT_EQ(routing.serviceURL(QUrl(QStringLiteral("https://cam.local/onvif/media")), endpoint),
              QUrl(QStringLiteral("https://cam.local/onvif/media")));

    routing.recordResponse(endpoint, QUrl(QStringLiteral("https://CAM.local:8443/onvif/device_service")));
    {
        std::lock_guard guard(routing.lock());
        EXPECT_EQ(routing.resolve(QUrl(QStringLiteral("HTTP://cam.local:80/onvif/events"))),
                  QUrl(QStringLiteral("https://cam.local:8443/onvif/events")));
        EXPECT_EQ(routing.resolve(endpoint), QUrl(QStringLiteral("https://CAM.local:8443/onvif/device_service")));
        EXPECT_EQ(routing.resolve(QUrl(QStringLiteral("rtsp://cam.local/stream"))),
                  QUrl(QStringLiteral("rtsp://cam.local/stream")));
    }
    EXPECT_EQ(routing.serviceURL(QUrl(QStringLiteral("http://cam.local/onvif/media")), endpoint),
              QUrl(QStringLiteral("https://cam.local:8443/onvif/media")));

    // Downgrades and other hosts teach nothing.
    OnvifEndpointRouting fresh;
    fresh.recordResponse(QUrl(QStringLiteral("https://cam.local/a")), QUrl(QStringLiteral("http://cam.local/a")));
    fresh.recordResponse(QUrl(QStringLiteral("http://cam.local/a")), QUrl(QStringLiteral("http://other/a")));
    std::lock_guard guard(fresh.lock());
    EXPECT_EQ(fresh.resolve(QUrl(QStringLiteral("https://cam.local/a"))), QUrl(QStringLiteral("https://cam.local/a")));
    EXPECT_EQ(fresh.resolve(QUrl(QStringLiteral("http://cam.local/a"))), QUrl(QStringLiteral("http://cam.local/a")));
}

TEST(OnvifReaderTests, RedirectRuleRefusesOtherHostsDowngradesCredentialsAndSelfRedirects)
{
    const QUrl initial(QStringLiteral("http://cam.local/onvif/device_service"));
    const auto follow = [&](const char* response, const char* proposed) {
        return OnvifEndpointRouting::redirectedRequest(initial, QUrl(QString::fromLatin1(response)),
                                                       QUrl(QString::fromLatin1(proposed)))
            .has_value();
    };
    EXPECT_TRUE(follow("http://cam.local/onvif/device_service", "https://cam.local/onvif/device_service"));
    EXPECT_TRUE(follow("http://cam.local/onvif/device_service", "http://cam.local:8080/onvif/device_service"));
    EXPECT_FALSE(follow("http://cam.local/onvif/device_service", "http://other.local/onvif/device_service"));
    EXPECT_FALSE(follow("https://cam.local/onvif/device_service", "http://cam.local/onvif/device_service"));
    EXPECT_FALSE(follow("http://cam.local/onvif/device_service", "http://u:p@cam.local/onvif/x"));
    EXPECT_FALSE(follow("http://cam.local/onvif/a?x=1", "http://cam.local/onvif/a?x=1"));
    EXPECT_TRUE(follow("http://cam.local/onvif/a?x=1", "http://cam.local/onvif/a?x=2"));
}

TEST(OnvifReaderTests, RecordedAnswersOfARealDeviceAreRead)
{
    const auto answer = [](const char* name) {
        QFile file(QStringLiteral(ORLENTIS_TEST_DATA_DIR "/npm-onvif-0.8.0/") + QString::fromLatin1(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        return file.readAll();
    };
    const auto profiles = parse(answer("GetProfiles.xml"));
    const auto list = OnvifProfileReader::parseProfiles(*profiles.root());
    ASSERT_EQ(list.size(), 1);
    EXPECT_FALSE(list[0].token.isEmpty());
    EXPECT_TRUE(list[0].width && list[0].height);

    OnvifEndpointRouting routing;
    const QUrl endpoint(QStringLiteral("http://127.0.0.1:8080/onvif/device_service"));
    const auto capabilities = OnvifClient::readCapabilities(*parse(answer("GetCapabilities.xml")).root(), routing, endpoint);
    EXPECT_EQ(capabilities.mediaURL, QUrl(QStringLiteral("http://127.0.0.1:8080/onvif/services")));
    EXPECT_EQ(capabilities.ptzURL, QUrl(QStringLiteral("http://127.0.0.1:8080/onvif/services")));

    const auto stream = OnvifClient::readStreamURI(*parse(answer("GetStreamUri.xml")).root());
    EXPECT_EQ(stream, QUrl(QStringLiteral("rtsp://127.0.0.2/h264main")));

    const auto clockAnswer = parse(answer("GetSystemDateAndTime.xml"));
    const auto clock = OnvifSystemClock::parse(*clockAnswer.root()->firstElement(u"SystemDateAndTime"),
                                               QDateTime::currentDateTimeUtc());
    EXPECT_EQ(clock.candidateDates().size(), 1);

    const auto information = parse(answer("GetDeviceInformation.xml"));
    EXPECT_TRUE(information.root()->stringValue(u"Manufacturer"));
    // Its declaration uses typographic quotes: not XML.
    EXPECT_FALSE(SafeXmlDocument::parse(answer("Error.xml")));
}
