#include "CameraONVIF/OnvifDateFormatter.h"
#include "CameraONVIF/OnvifXML.h"
#include "CameraONVIF/SafeXmlDocument.h"

#include <QCryptographicHash>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace orlentis;

namespace {

const QDateTime kCreated(QDate(2024, 1, 2), QTime(3, 4, 5, 678), QTimeZone::utc());
const QByteArray kNonce("abcdefghijklmnopqrstuvwx");
const QString kUUID = QStringLiteral("00000000-0000-0000-0000-000000000000");

const char* kEnvelopeStart =
    "<?xml version=\"1.0\"?>\n<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\" "
    "xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\" xmlns:trt=\"http://www.onvif.org/ver10/media/wsdl\" "
    "xmlns:tt=\"http://www.onvif.org/ver10/schema\" xmlns:tptz=\"http://www.onvif.org/ver20/ptz/wsdl\" "
    "xmlns:wsa=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\">";

QByteArray security(const char* user)
{
    return QByteArray(
               "<Security xmlns=\"http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd\" "
               "soap:mustUnderstand=\"1\"><UsernameToken><Username>")
           + user
           + "</Username><Password Type=\"http://docs.oasis-open.org/wss/2004/01/"
             "oasis-200401-wss-username-token-profile-1.0#PasswordDigest\">sFG8JlaEIYZ4fGXHfsCHZVbJrA8=</Password>"
             "<Nonce EncodingType=\"http://docs.oasis-open.org/wss/2004/01/"
             "oasis-200401-wss-soap-message-security-1.0#Base64Binary\">YWJjZGVmZ2hpamtsbW5vcHFyc3R1dnd4</Nonce>"
             "<Created xmlns=\"http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd\">"
             "2024-01-02T03:04:05.000Z</Created></UsernameToken></Security>";
}

} // namespace

TEST(OnvifXMLTests, UsernameTokenDigestMatchesTheReferenceVector)
{
    const auto token = OnvifXML::usernameToken({QStringLiteral("admin"), QStringLiteral("pass")}, kCreated, kNonce);
    EXPECT_EQ(token.created, QStringLiteral("2024-01-02T03:04:05.000Z"));
    EXPECT_EQ(token.digest, QStringLiteral("sFG8JlaEIYZ4fGXHfsCHZVbJrA8="));
    EXPECT_EQ(token.nonceText, QStringLiteral("YWJjZGVmZ2hpamtsbW5vcHFyc3R1dnd4"));
}

TEST(OnvifXMLTests, NoncesAreFreshAlphanumericAndTwentyFourLong)
{
    const QByteArray first = OnvifXML::randomNonce();
    const QByteArray second = OnvifXML::randomNonce();
    EXPECT_NE(first, second);
    for (const QByteArray& nonce : {first, second}) {
        ASSERT_EQ(nonce.size(), 24);
        for (char c : nonce)
            EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) << c;
    }
}

TEST(OnvifXMLTests, DateFormatterWritesUTCWithZeroMillisecondsAndFourDigitYears)
{
    EXPECT_EQ(OnvifDateFormatter::string(QDateTime(QDate(2024, 6, 1), QTime(12, 0, 0, 999), QTimeZone(7200))),
              QStringLiteral("2024-06-01T10:00:00.000Z"));
    EXPECT_EQ(OnvifDateFormatter::string(QDateTime(QDate(999, 1, 1), QTime(0, 0), QTimeZone::utc())),
              QStringLiteral("0999-01-01T00:00:00.000Z"));
}

TEST(OnvifXMLTests, GetCapabilitiesEnvelopeIsWrittenByteForByte)
{
    OnvifXML::ScopedFixedRandom fixed(kNonce, kUUID);
    const auto document = OnvifXML::getCapabilities({QStringLiteral("admin"), QStringLiteral("pass")}, kCreated);
    ASSERT_TRUE(document);
    const QByteArray expected =
        QByteArray(kEnvelopeStart) + "<soap:Header>" + security("admin")
        + "<wsa:Action>http://www.onvif.org/ver10/device/wsdl/GetCapabilities</wsa:Action></soap:Header>"
          "<soap:Body xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
          "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"><GetCapabilities "
          "xmlns=\"http://www.onvif.org/ver10/device/wsdl\"><Category>All</Category></GetCapabilities>"
          "</soap:Body></soap:Envelope>\n";
    EXPECT_EQ(*document, expected);
}

TEST(OnvifXMLTests, RequestBodiesAreWrittenByteForByte)
{
    OnvifXML::ScopedFixedRandom fixed(kNonce, kUUID);
    const OnvifCredentials none;
    const OnvifCredentials admin{QStringLiteral("admin"), QStringLiteral("pass")};
    struct Case {
        const char* name;
        OnvifXML::Document document;
        QByteArray expected;
    };
    const Case cases[] = {
        {"GetProfiles without credentials", OnvifXML::getProfiles(none, kCreated),
         QByteArray(kEnvelopeStart)
             + "<soap:Header/><soap:Body xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
               "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"><wsdl:GetProfiles "
               "xmlns:wsdl=\"http://www.onvif.org/ver10/media/wsdl\"/></soap:Body></soap:Envelope>\n"},
        {"GetDeviceInformation", OnvifXML::getDeviceInformation(admin, kCreated),
         QByteArray(kEnvelopeStart) + "<soap:Header>" + security("admin")
             + "<wsa:Action>http://www.onvif.org/ver10/device/wsdl/GetDeviceInformation</wsa:Action></soap:Header>"
               "<soap:Body><tds:GetDeviceInformation/></soap:Body></soap:Envelope>\n"},
        {"GetStreamUri escapes the token", OnvifXML::getStreamURI(QStringLiteral("a&b<c"), none, kCreated),
         QByteArray(kEnvelopeStart)
             + "<soap:Header/><soap:Body><trt:GetStreamUri><trt:StreamSetup><tt:Stream>RTP-Unicast</tt:Stream>"
               "<tt:Transport><tt:Protocol>RTSP</tt:Protocol></tt:Transport></trt:StreamSetup>"
               "<trt:ProfileToken>a&amp;b&lt;c</trt:ProfileToken></trt:GetStreamUri></soap:Body></soap:Envelope>\n"},
        {"SetSynchronizationPoint", OnvifXML::setSynchronizationPoint(QStringLiteral("p1"), none, kCreated),
         QByteArray(kEnvelopeStart)
             + "<soap:Header/><soap:Body><trt:SetSynchronizationPoint><trt:ProfileToken>p1</trt:ProfileToken>"
               "</trt:SetSynchronizationPoint></soap:Body></soap:Envelope>\n"},
        {"GetSystemDateAndTime", OnvifXML::getSystemDateAndTime(),
         "<?xml version=\"1.0\"?>\n<soapenv:Envelope xmlns:soapenv=\"http://www.w3.org/2003/05/soap-envelope\">"
         "<soapenv:Body><wsdl:GetSystemDateAndTime xmlns:wsdl=\"http://www.onvif.org/ver10/device/wsdl\"/>"
         "</soapenv:Body></soapenv:Envelope>\n"},
        {"Probe 2005", OnvifXML::probeRequest2005(),
         "<?xml version=\"1.0\"?>\n<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" "
         "xmlns:a=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\"><s:Header><a:Action s:mustUnderstand=\"1\">"
         "http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe</a:Action><a:MessageID>"
         "uuid:00000000-0000-0000-0000-000000000000</a:MessageID><a:ReplyTo><a:Address>"
         "http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous</a:Address></a:ReplyTo>"
         "<a:To s:mustUnderstand=\"1\">urn:schemas-xmlsoap-org:ws:2005:04:discovery</a:To></s:Header><s:Body>"
         "<Probe xmlns=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\"><d:Types "
         "xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\" "
         "xmlns:dp0=\"http://www.onvif.org/ver10/network/wsdl\">dp0:NetworkVideoTransmitter</d:Types></Probe>"
         "</s:Body></s:Envelope>\n"},
        {"PTZ Stop", OnvifXML::ptzStop(QStringLiteral("p"), true, false, none, kCreated),
         QByteArray(kEnvelopeStart)
             + "<soap:Header/><soap:Body><tptz:Stop><tptz:ProfileToken>p</tptz:ProfileToken>"
               "<tptz:PanTilt>true</tptz:PanTilt><tptz:Zoom>false</tptz:Zoom></tptz:Stop></soap:Body>"
               "</soap:Envelope>\n"},
        {"ContinuousMove", OnvifXML::ptzContinuousMove(QStringLiteral("p"), {2.0, std::nullopt, -0.001}, 2.5, none,
                                                       kCreated),
         QByteArray(kEnvelopeStart)
             + "<soap:Header/><soap:Body><tptz:ContinuousMove><tptz:ProfileToken>p</tptz:ProfileToken>"
               "<tptz:Velocity><tt:PanTilt x=\"1.0000\" y=\"0.0000\"/><tt:Zoom x=\"-0.0010\"/></tptz:Velocity>"
               "<tptz:Timeout>PT3S</tptz:Timeout></tptz:ContinuousMove></soap:Body></soap:Envelope>\n"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.document) << c.name;
        EXPECT_EQ(*c.document, c.expected) << c.name;
    }
    const auto probe2009 = OnvifXML::probeRequest2009();
    ASSERT_TRUE(probe2009);
    EXPECT_EQ(probe2009->size(), 782);
    EXPECT_EQ(cases[5].document->size(), 772);
}

TEST(OnvifXMLTests, UserNamesSurviveEscapingAndNonASCIIAsCharacterReferences)
{
    const QString user = QStringLiteral("J\u00E9r\u00F4me & <\"co'>");
    const auto document = OnvifXML::getProfiles({user, QStringLiteral("pass")}, kCreated);
    ASSERT_TRUE(document);
    EXPECT_TRUE(document->contains("J&#xE9;r&#xF4;me &amp; &lt;\"co'&gt;")) << document->constData();
    const auto parsed = SafeXmlDocument::parse(*document);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->root()->stringValue(u"Username"), user);
}

TEST(OnvifXMLTests, HeaderCarriesSecurityExactlyWhenCredentialsAreSet)
{
    struct Case {
        OnvifCredentials credentials;
        bool hasSecurity;
    };
    for (const Case& c : {Case{{}, false}, Case{{QString(), QStringLiteral("p")}, true},
                          Case{{QStringLiteral("u"), QString()}, true}}) {
        const auto document = OnvifXML::getCapabilities(c.credentials, kCreated);
        ASSERT_TRUE(document);
        EXPECT_EQ(document->contains("<Security "), c.hasSecurity);
        EXPECT_TRUE(document->contains("<wsa:Action>"));
    }
}

TEST(OnvifXMLTests, NumberTextsIgnoreTheProcessLocale)
{
    const char* previous = setlocale(LC_NUMERIC, "de_DE.UTF-8");
    const std::pair<double, const char*> velocities[] = {
        {0.5, "0.5000"}, {-1, "-1.0000"}, {2, "1.0000"}, {-3, "-1.0000"}, {std::nan(""), "0.0000"}, {-0.001, "-0.0010"}};
    for (const auto& [value, text] : velocities)
        EXPECT_EQ(OnvifXML::velocityComponentText(value), QString::fromLatin1(text)) << value;
    const std::pair<double, const char*> timeouts[] = {{0.3, "PT1S"}, {2.5, "PT3S"}, {10, "PT10S"}};
    for (const auto& [value, text] : timeouts)
        EXPECT_EQ(OnvifXML::timeoutText(value), QString::fromLatin1(text)) << value;
    if (previous)
        setlocale(LC_NUMERIC, "C");
}

TEST(OnvifXMLTests, EventEnvelopeIsTextWithEscapedAddressingAndPlainUTF8)
{
    OnvifXML::ScopedFixedRandom fixed(kNonce, QStringLiteral("0A1B2C3D-0000-0000-0000-000000000000"));
    const QByteArray envelope = OnvifXML::eventEnvelope(
        QStringLiteral("http://www.onvif.org/ver10/events/wsdl/PullPointSubscription/PullMessagesRequest"),
        QUrl(QStringLiteral("http://cam/events?a=1&b=2")), QStringLiteral("<tev:PullMessages/>"),
        {QStringLiteral("<dom0:SubscriptionId wsa:IsReferenceParameter=\"true\">7</dom0:SubscriptionId>")},
        {QStringLiteral("J\u00E9r\u00F4me"), QStringLiteral("pass")}, kCreated);
    const QByteArray expected =
        "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" xmlns:wsa=\"http://www.w3.org/2005/08/addressing\" "
        "xmlns:tev=\"http://www.onvif.org/ver10/events/wsdl\" xmlns:wsnt=\"http://docs.oasis-open.org/wsn/b-2\">\n<s:Header>"
        "<wsse:Security xmlns:wsse=\"http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd\" "
        "xmlns:wsu=\"http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd\" "
        "s:mustUnderstand=\"1\"><wsse:UsernameToken><wsse:Username>J\xC3\xA9r\xC3\xB4me</wsse:Username>"
        "<wsse:Password Type=\"http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0#PasswordDigest\">"
        "sFG8JlaEIYZ4fGXHfsCHZVbJrA8=</wsse:Password><wsse:Nonce EncodingType=\"http://docs.oasis-open.org/wss/2004/01/"
        "oasis-200401-wss-soap-message-security-1.0#Base64Binary\">YWJjZGVmZ2hpamtsbW5vcHFyc3R1dnd4</wsse:Nonce>"
        "<wsu:Created>2024-01-02T03:04:05.000Z</wsu:Created></wsse:UsernameToken></wsse:Security>"
        "<wsa:Action s:mustUnderstand=\"1\">http://www.onvif.org/ver10/events/wsdl/PullPointSubscription/PullMessagesRequest"
        "</wsa:Action><wsa:To s:mustUnderstand=\"1\">http://cam/events?a=1&amp;b=2</wsa:To><wsa:MessageID>"
        "urn:uuid:0A1B2C3D-0000-0000-0000-000000000000</wsa:MessageID><wsa:ReplyTo><wsa:Address>"
        "http://www.w3.org/2005/08/addressing/anonymous</wsa:Address></wsa:ReplyTo>"
        "<dom0:SubscriptionId wsa:IsReferenceParameter=\"true\">7</dom0:SubscriptionId></s:Header>\n<s:Body>"
        "<tev:PullMessages/></s:Body></s:Envelope>";
    EXPECT_EQ(envelope, expected);
    EXPECT_FALSE(OnvifXML::eventEnvelope(QStringLiteral("a"), QUrl(QStringLiteral("http://cam/e")), QString(), {}, {},
                                         kCreated)
                     .contains("Security"));
}
