#include "CameraONVIF/OnvifEventNotification.h"
#include "CameraONVIF/OnvifEventResponses.h"
#include "CameraONVIF/OnvifEventValues.h"
#include "CameraONVIF/OnvifEventXMLReader.h"

#include "Models/EventIdentity.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace orlentis;

namespace {

const QString kTopics = QStringLiteral("http://www.onvif.org/ver10/topics");
const QString kSchemaTypes = QStringLiteral("{http://www.w3.org/2001/XMLSchema}");
const QByteArray kNamespaces = "xmlns:wsnt=\"http://docs.oasis-open.org/wsn/b-2\" xmlns:tt=\"http://www.onvif.org/ver10/schema\" "
                               "xmlns:tns1=\"http://www.onvif.org/ver10/topics\"";

QByteArray notificationMessage(const QByteArray& topic, const QByteArray& items, const QByteArray& messageAttributes = {})
{
    return "<wsnt:NotificationMessage " + kNamespaces + "><wsnt:Topic>" + topic + "</wsnt:Topic><wsnt:Message><tt:Message "
           + messageAttributes + ">" + items + "</tt:Message></wsnt:Message></wsnt:NotificationMessage>";
}

std::expected<OnvifEventNotification, OnvifEventError> notification(const QByteArray& xml)
{
    const auto root = OnvifEventXMLReader::parse(xml);
    if (!root)
        return std::unexpected(root.error());
    return OnvifEventNotification::make(*root);
}

QByteArray recorded(const char* name)
{
    QFile file(QStringLiteral(ORLENTIS_TEST_DATA_DIR "/npm-onvif-0.8.0/") + QString::fromLatin1(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

nimbra::Date at(double seconds)
{
    return nimbra::Date::fromSecondsSinceReferenceDate(seconds);
}

} // namespace

TEST(OnvifEventMessagesTests, TopicPathsResolvePrefixesPerSegment)
{
    const std::map<QString, QString> ns{{QStringLiteral("a"), QStringLiteral("urn:a")},
                                        {QStringLiteral("b"), QStringLiteral("urn:b")}};
    auto withDefault = ns;
    withDefault[QString()] = QStringLiteral("urn:d");
    using Path = OnvifTopicPath;
    const auto path = [](std::initializer_list<std::pair<const char*, const char*>> levels) {
        Path out;
        for (auto [n, name] : levels)
            out.push_back({QString::fromLatin1(n), QString::fromLatin1(name)});
        return out;
    };
    EXPECT_EQ(parseTopicPath(QStringLiteral("\n  a:X/Y/Z \r\n"), ns), path({{"urn:a", "X"}, {"urn:a", "Y"}, {"urn:a", "Z"}}));
    EXPECT_EQ(parseTopicPath(QStringLiteral("a:X/b:Y/Z"), ns), path({{"urn:a", "X"}, {"urn:b", "Y"}, {"urn:b", "Z"}}));
    EXPECT_EQ(parseTopicPath(QStringLiteral("X/a:Y"), withDefault), path({{"urn:d", "X"}, {"urn:a", "Y"}}));
    for (const char* bad : {"X/Y", "", "  ", "a:X//Y", "a:X/", "a:b:X", "a:", "c:X", "a:1X"})
        EXPECT_EQ(parseTopicPath(QString::fromLatin1(bad), ns), std::unexpected(OnvifEventError::invalidTopic)) << bad;

    // The same topic written with other prefixes is the same type.
    const auto first = notification(notificationMessage("tns1:RuleEngine/CellMotionDetector/Motion", ""));
    const auto second = notification("<m:NotificationMessage xmlns:m=\"http://docs.oasis-open.org/wsn/b-2\" "
                                     "xmlns:s=\"http://www.onvif.org/ver10/schema\" xmlns:x=\"http://www.onvif.org/ver10/topics\">"
                                     "<m:Topic>x:RuleEngine/CellMotionDetector/Motion</m:Topic><m:Message><s:Message/></m:Message>"
                                     "</m:NotificationMessage>");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->typeID, second->typeID);
    EXPECT_EQ(first->topic, QStringLiteral("RuleEngine/CellMotionDetector/Motion"));
}

TEST(OnvifEventMessagesTests, NotificationsCarryItemsOperationTimeAndRawXML)
{
    const auto read = notification(notificationMessage(
        "tns1:VideoSource/MotionAlarm",
        "<tt:Source><tt:SimpleItem Name=\"VideoSourceToken\" Value=\"vs &amp; 1\"/></tt:Source>"
        "<tt:Key><tt:ElementItem Name=\"tns1:Zone\"><tt:Box x=\"1\">a</tt:Box></tt:ElementItem></tt:Key>"
        "<tt:Data><tt:SimpleItem Name=\":State\" Value=\" true\"/><tt:SimpleItem Name=\"NoValue\"/></tt:Data>",
        "UtcTime=\"2024-05-01T10:00:00.5Z\" PropertyOperation=\"Changed\""));
    ASSERT_TRUE(read);
    ASSERT_EQ(read->source.size(), 1u);
    EXPECT_EQ(read->source[0].simpleValue, QStringLiteral("vs & 1"));
    ASSERT_EQ(read->keys.size(), 1u);
    EXPECT_EQ(read->keys[0].name, QStringLiteral("{http://www.onvif.org/ver10/topics}Zone"));
    EXPECT_FALSE(read->keys[0].simpleValue);
    ASSERT_TRUE(read->keys[0].value.array());
    EXPECT_EQ(read->keys[0].value.array()->at(0)[QStringLiteral("text")], EventValue("a"));
    ASSERT_EQ(read->data.size(), 2u);
    EXPECT_EQ(read->data[0].name, QStringLiteral(":State"));
    EXPECT_EQ(read->data[0].simpleValue, QStringLiteral(" true"));
    EXPECT_EQ(read->data[1].value, EventValue(EventValue::Array{}));
    EXPECT_EQ(read->operation, QStringLiteral("Changed"));
    ASSERT_TRUE(read->occurredAt);
    EXPECT_DOUBLE_EQ(read->occurredAt->secondsSince1970(), 1714557600.5);
    // The raw text declares every namespace in scope and re-escapes what it read, once.
    EXPECT_TRUE(read->rawXML.startsWith(QStringLiteral("<wsnt:NotificationMessage xmlns:tns1=")));
    EXPECT_TRUE(read->rawXML.contains(QStringLiteral("Value=\"vs &amp; 1\"")));
    EXPECT_TRUE(read->rawXML.contains(QStringLiteral("<tt:SimpleItem Name=\"NoValue\"></tt:SimpleItem>")));

    // A time without a zone is not guessed.
    EXPECT_FALSE(notification(notificationMessage("tns1:A", "", "UtcTime=\"2024-05-01T10:00:00\""))->occurredAt);
    EXPECT_FALSE(notification(notificationMessage("tns1:A", "", "UtcTime=\"2024-05-01\""))->occurredAt);
    EXPECT_EQ(notification(notificationMessage("tns1:A", "<tt:Data><tt:SimpleItem Name=\"q:X\" Value=\"1\"/></tt:Data>")),
              std::unexpected(OnvifEventError::invalidXML));
    EXPECT_EQ(notification(notificationMessage("tns1:A", "<tt:Data><tt:SimpleItem Value=\"1\"/></tt:Data>")),
              std::unexpected(OnvifEventError::invalidXML));
    EXPECT_EQ(notification("<wsnt:NotificationMessage " + kNamespaces + "><wsnt:Topic>tns1:A</wsnt:Topic></wsnt:NotificationMessage>"),
              std::unexpected(OnvifEventError::invalidXML));
}

TEST(OnvifEventMessagesTests, ReferenceParametersAreWrittenWithTheirNamespacesAndTextsIntact)
{
    const auto root = OnvifEventXMLReader::parse(
        "<r xmlns:wsa=\"urn:other\" xmlns:v=\"urn:v\"><v:Id wsa:IsReferenceParameter=\"false\" b=\"&quot;q&apos;\" a=\"1\">"
        "P&amp;1 &lt;A &amp;amp; B&gt;<v:Sub xmlns:v=\"urn:v2\"/></v:Id></r>");
    ASSERT_TRUE(root);
    const OnvifEventNode& id = root->children.at(0);
    EXPECT_EQ(id.xmlString({}, true).toStdString(),
              std::string("<v:Id xmlns:v=\"urn:v\" xmlns:wsa=\"http://www.w3.org/2005/08/addressing\" a=\"1\" "
                             "b=\"&quot;q&apos;\" wsa:IsReferenceParameter=\"true\">P&amp;1 &lt;A &amp;amp; B&gt;"
                             "<v:Sub xmlns:v=\"urn:v2\" xmlns:wsa=\"urn:other\"></v:Sub></v:Id>"));
    // Read back, the texts are what the device sent.
    const auto again = OnvifEventXMLReader::parse(id.xmlString({}, true).toUtf8());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->text, QStringLiteral("P&1 <A &amp; B>"));
}

TEST(OnvifEventMessagesTests, RecordedEventPropertiesAdvertiseTypedTopics)
{
    const auto types = advertisedEventTypes(recorded("GetEventProperties.xml"));
    ASSERT_TRUE(types);
    ASSERT_EQ(types->size(), 4u);
    const EventTypeDescriptor& input = types->at(0);
    EXPECT_EQ(input.title, QStringLiteral("Device/Trigger/DigitalInput"));
    EXPECT_EQ(input.isProperty, true);
    EXPECT_TRUE(input.isAdvertised);
    EXPECT_EQ(input.fieldTypes.at(QStringLiteral("native.data.LogicalState")), kSchemaTypes + QStringLiteral("boolean"));
    EXPECT_EQ(input.fieldTypes.at(QStringLiteral("native.source.InputToken")),
              QStringLiteral("{http://www.onvif.org/ver10/schema}ReferenceToken"));
    EXPECT_EQ(types->at(1).id, eventTypeID({{kTopics, QStringLiteral("VideoSource")}, {kTopics, QStringLiteral("MotionAlarm")}}));
    EXPECT_EQ(types->at(2).title, QStringLiteral("Device/IO/Port"));

    const auto topicSet = [](const QByteArray& inner) {
        return advertisedEventTypes("<r xmlns:wstop=\"http://docs.oasis-open.org/wsn/t-1\" xmlns:tt=\"http://www.onvif.org/ver10/schema\" "
                                    "xmlns:n=\"urn:n\" xmlns:x=\"urn:x\"><wstop:TopicSet>" + inner + "</wstop:TopicSet>"
                                    "<wstop:TopicSet><n:Other wstop:topic=\"true\"/></wstop:TopicSet></r>");
    };
    const auto vendor = topicSet("<n:A topic=\"1\"><B x:topic=\"True\"/><C><tt:MessageDescription IsProperty=\"0\"><tt:Data>"
                                 "<tt:SimpleItemDescription Name=\"On\" Type=\"q:boolean\"/><tt:SimpleItemDescription Name=\"Skip\"/>"
                                 "</tt:Data></tt:MessageDescription></C></n:A>");
    ASSERT_TRUE(vendor);
    ASSERT_EQ(vendor->size(), 2u);
    EXPECT_EQ(vendor->at(0).title, QStringLiteral("A"));
    EXPECT_FALSE(vendor->at(0).isProperty);
    EXPECT_EQ(vendor->at(1).title, QStringLiteral("A/C"));
    EXPECT_EQ(vendor->at(1).isProperty, false);
    EXPECT_EQ(vendor->at(1).fieldTypes,
              (std::map<QString, QString>{{QStringLiteral("native.data.On"), QStringLiteral("unresolved:q:boolean")}}));
    EXPECT_TRUE(advertisedEventTypes("<r/>")->empty());
}

TEST(OnvifEventMessagesTests, SubscriptionsNeedAUsableAddressAndExpireByTheLocalClock)
{
    const auto response = [](const QByteArray& address, const QByteArray& extra = {}) {
        return "<e xmlns:wsa=\"http://www.w3.org/2005/08/addressing\" xmlns:wsnt=\"http://docs.oasis-open.org/wsn/b-2\" "
               "xmlns:v=\"urn:v\"><wsnt:SubscriptionReference><wsa:Address>" + address + "</wsa:Address>" + extra
               + "</wsnt:SubscriptionReference><wsnt:CurrentTime>2024-05-01T10:00:00Z</wsnt:CurrentTime>"
                 "<wsnt:TerminationTime>2024-05-01T10:01:00.000Z</wsnt:TerminationTime></e>";
    };
    const auto good = OnvifPullPointSubscription::fromResponse(
        response("\n  HTTPS://127.0.0.1:8443/sub?id=1 \n",
                 "<wsa:ReferenceParameters><v:A>1</v:A><v:B/></wsa:ReferenceParameters>"), at(1000));
    ASSERT_TRUE(good);
    EXPECT_EQ(good->endpoint, QUrl(QStringLiteral("https://127.0.0.1:8443/sub?id=1")));
    ASSERT_EQ(good->referenceParameters.size(), 2u);
    EXPECT_EQ(good->referenceParameters[1].name, QStringLiteral("B"));
    EXPECT_EQ(good->expiresAt, at(1060));
    EXPECT_TRUE(OnvifPullPointSubscription::fromResponse(response("http://127.0.0.1/s"), at(0))->referenceParameters.empty());
    for (const char* bad : {"ftp://127.0.0.1/s", "/relative", "http:///s", "http://u:p@127.0.0.1/s", "http://u@127.0.0.1/s", ""})
        EXPECT_EQ(OnvifPullPointSubscription::fromResponse(response(bad), at(0)),
                  std::unexpected(OnvifEventError::invalidSubscription)) << bad;
    EXPECT_EQ(OnvifPullPointSubscription::fromResponse("<e><SubscriptionReference/></e>", at(0)),
              std::unexpected(OnvifEventError::invalidSubscription));

    const auto expiry = [](const char* current, const char* termination) {
        const QByteArray xml = QByteArray("<r>") + (current ? QByteArray("<CurrentTime>") + current + "</CurrentTime>" : "")
                               + (termination ? QByteArray("<TerminationTime>") + termination + "</TerminationTime>" : "")
                               + "</r>";
        return subscriptionExpiry(*OnvifEventXMLReader::parse(xml), at(0)).secondsSinceReferenceDate();
    };
    EXPECT_EQ(expiry("2024-05-01T10:00:00Z", "2024-05-01T10:01:00Z"), 60);
    EXPECT_EQ(expiry("2024-05-01T10:00:00.5Z", "2024-05-01T10:00:10+00:00"), 9.5);
    EXPECT_EQ(expiry("2024-05-01T10:00:00Z", "2024-05-01T09:59:00Z"), 1);
    EXPECT_EQ(expiry("2024-05-01T10:00:00Z", nullptr), 60);
    EXPECT_EQ(expiry("2024-05-01T10:00:00", "2024-05-01T10:00:10Z"), 60);
    EXPECT_EQ(expiry("2024-05-01", "2024-05-02"), 60);
}

TEST(OnvifEventMessagesTests, PullsKeepTheReadableMessagesAndCountTheRest)
{
    const QByteArray good = notificationMessage("tns1:A", "");
    const QByteArray bad = notificationMessage("tns1:", "");
    const auto wrap = [](const QByteArray& inner) { return "<r>" + inner + "</r>"; };
    const auto three = pulledNotifications(wrap(good + bad + good));
    ASSERT_TRUE(three);
    EXPECT_EQ(three->notifications.size(), 2u);
    EXPECT_EQ(three->malformed, 1);
    EXPECT_EQ(pulledNotifications(wrap(bad)), std::unexpected(OnvifEventError::invalidTopic));
    const auto none = pulledNotifications(wrap(""));
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->notifications.empty());
    EXPECT_EQ(none->malformed, 0);
    EXPECT_EQ(pulledNotifications(good)->notifications.size(), 1u);

    // An answer holding more than the 64 asked for is read only that far (malformed ones past it
    // are not read either).
    QByteArray flood;
    for (int i = 0; i < 1000; ++i)
        flood += good;
    const auto bounded = pulledNotifications(wrap(flood + bad));
    ASSERT_TRUE(bounded);
    EXPECT_EQ(bounded->notifications.size(), size_t(kPullMessageLimit));
    EXPECT_EQ(bounded->beyondLimit, 1001 - kPullMessageLimit);
    EXPECT_EQ(bounded->malformed, 0);
}

TEST(OnvifEventMessagesTests, CamerasAreRoutedByTheirProfilesTokens)
{
    const QUuid a = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-00000000000a}"));
    const QUuid b = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-00000000000b}"));
    const std::vector<OnvifEventCameraBinding> bindings{{a, QStringLiteral("P1"), false}, {b, std::nullopt, true}};
    OnvifProfile p0, p1;
    p0.token = QStringLiteral("P0");
    p0.videoSourceToken = QStringLiteral("VS0");
    p1.token = QStringLiteral("P1");
    p1.videoSourceToken = QStringLiteral("VS1");
    p1.videoSourceConfigurationToken = QStringLiteral("VSC1");
    const QList<OnvifProfile> profiles{p0, p1};
    const auto item = [](const char* name, std::optional<QString> value) {
        return OnvifEventItem{QString::fromLatin1(name), value ? EventValue(*value) : EventValue(), value};
    };
    using Ids = std::vector<QUuid>;
    EXPECT_EQ(boundCameraIDs({item("VideoSourceToken", QStringLiteral("VS1"))}, bindings, profiles, false), Ids{a});
    EXPECT_EQ(boundCameraIDs({item("SourceToken", QStringLiteral("VS0"))}, bindings, profiles, false), Ids{b});
    EXPECT_EQ(boundCameraIDs({item("VideoSourceToken", QStringLiteral("VS1")), item("VideoSource", QStringLiteral("VS0"))},
                             bindings, profiles, false), Ids{});
    EXPECT_EQ(boundCameraIDs({item("VideoSourceConfigurationToken", QStringLiteral("VSC1")), item("Rule", std::nullopt)},
                             bindings, profiles, false), Ids{a});
    EXPECT_EQ(boundCameraIDs({item("VideoSourceToken", std::nullopt)}, bindings, profiles, false), Ids{});
    EXPECT_EQ(boundCameraIDs({item("VideoSourceToken", QStringLiteral("VS0"))}, bindings, {}, false), Ids{});
    EXPECT_EQ(boundCameraIDs({}, bindings, profiles, true), Ids{b});
    EXPECT_EQ(boundCameraIDs({}, bindings, profiles, false), Ids{});
    // Two cameras on one video source, ordered by their identifier text.
    p0.videoSourceToken = QStringLiteral("VS1");
    EXPECT_EQ(boundCameraIDs({item("VideoSourceToken", QStringLiteral("VS1"))}, {{b, std::nullopt, false}, {a, QStringLiteral("P1"), false}},
                             {p0, p1}, false), (Ids{a, b}));

    const auto deviceWide = [](const char* topic, const char* sourceItems) {
        return isDeviceWideTopic(*notification(notificationMessage(topic, QByteArray("<tt:Source>") + sourceItems + "</tt:Source>")));
    };
    EXPECT_TRUE(deviceWide("tns1:Monitoring/ProcessorUsage", ""));
    EXPECT_FALSE(deviceWide("tns1:Monitoring/ProcessorUsage", "<tt:SimpleItem Name=\"VideoAnalyticsConfigurationToken\" Value=\"1\"/>"));
    EXPECT_FALSE(deviceWide("tns1:Monitoring/ProcessorUsage/Core", ""));
    EXPECT_FALSE(deviceWide("tns1:Monitoring/tt:ProcessorUsage", ""));

    // A video source topic names its video source "Source", as the device advertises it; other
    // topics' "Source" items name something else.
    const struct {
        const char* topic;
        const char* sourceItems;
        Ids routed;
    } sources[] = {
        {"tns1:VideoSource/MotionAlarm", "<tt:SimpleItem Name=\"Source\" Value=\"VS1\"/>", Ids{a}},
        {"tns1:VideoSource/GlobalSceneChange/ImagingService", "<tt:SimpleItem Name=\"Source\" Value=\"VS0\"/>", Ids{b}},
        {"tns1:VideoSource/MotionAlarm", "<tt:SimpleItem Name=\"Source\" Value=\"VS9\"/>", Ids{}},
        {"tns1:RuleEngine/CellMotionDetector/Motion", "<tt:SimpleItem Name=\"Source\" Value=\"VS1\"/>", Ids{}},
        {"tns1:Device/Trigger/DigitalInput", "<tt:SimpleItem Name=\"Source\" Value=\"VS1\"/>", Ids{}},
        {"tns1:VideoSource/MotionAlarm",
         "<tt:SimpleItem Name=\"Source\" Value=\"VS1\"/><tt:SimpleItem Name=\"VideoSourceToken\" Value=\"VS0\"/>", Ids{b}},
    };
    for (const auto& c : sources) {
        const auto read = notification(notificationMessage(c.topic, QByteArray("<tt:Source>") + c.sourceItems + "</tt:Source>"));
        ASSERT_TRUE(read) << c.topic;
        EXPECT_EQ(boundCameraIDs(routingSourceItems(*read), bindings, profiles, false), c.routed) << c.topic;
    }
}

TEST(OnvifEventMessagesTests, StatesPlatesAndSectionsFollowTheAdvertisedTypes)
{
    const auto state = [](const char* topic, const QByteArray& data, const QByteArray& attributes = {},
                          std::optional<EventTypeDescriptor> descriptor = std::nullopt) {
        return propertyState(*notification(notificationMessage(topic, "<tt:Data>" + data + "</tt:Data>", attributes)), descriptor);
    };
    const auto simple = [](const char* name, const char* value) {
        return QByteArray("<tt:SimpleItem Name=\"") + name + "\" Value=\"" + value + "\"/>";
    };
    EXPECT_EQ(state("tns1:RuleEngine/CellMotionDetector/Motion", simple("IsMotion", "TRUE")), true);
    EXPECT_EQ(state("tns1:RuleEngine/CellMotionDetector/Motion", simple("IsMotion", "0")), false);
    EXPECT_EQ(state("tns1:RuleEngine/CellMotionDetector/Motion", simple("IsMotion", " true")), std::nullopt);
    EXPECT_EQ(state("tns1:RuleEngine/CellMotionDetector/Motion", simple("IsMotion", "1") + simple("State", "1")), std::nullopt);
    EXPECT_EQ(state("tns1:Device/HardwareFailure/FanFailure", simple("Failed", "false")), false);
    EventTypeDescriptor vendor;
    vendor.fieldTypes[QStringLiteral("native.data.Active")] = kSchemaTypes + QStringLiteral("boolean");
    EXPECT_EQ(state("tns1:Vendor/Thing", simple("Active", "true"), "PropertyOperation=\"Changed\"", vendor), true);
    EXPECT_EQ(state("tns1:Vendor/Thing", simple("Active", "true"), {}, vendor), std::nullopt);
    vendor.isProperty = false;
    EXPECT_EQ(state("tns1:Vendor/Thing", simple("Active", "true"), "PropertyOperation=\"Changed\"", vendor), std::nullopt);

    const auto plate = [](const char* topic, const QByteArray& data) {
        return licensePlate(*notification(notificationMessage(topic, "<tt:Data>" + data + "</tt:Data>")));
    };
    EXPECT_EQ(plate("tns1:LicensePlate/Read", simple("PlateNumber", "AB123")), QStringLiteral("AB123"));
    const QByteArray tree = "<tt:ElementItem Name=\"Result\"><tt:Wrapper><tt:LicensePlate>XY9</tt:LicensePlate></tt:Wrapper></tt:ElementItem>";
    EXPECT_EQ(plate("tns1:LicensePlate/Read", simple("PlateNumber", "A") + simple("LicensePlate", "B") + tree), QStringLiteral("XY9"));
    EXPECT_EQ(plate("tns1:LicensePlate/Read", simple("PlateNumber", "A") + simple("LicensePlate", "B")), std::nullopt);
    EXPECT_EQ(plate("tns1:Motion", simple("PlateNumber", "AB123")), std::nullopt);

    EventTypeDescriptor typed;
    typed.fieldTypes[QStringLiteral("native.data.N")] = kSchemaTypes + QStringLiteral("int");
    const auto read = notification(notificationMessage("tns1:A", "<tt:Data>" + simple("N", " 42 ") + simple("N", "x") + simple("S", "7") + "</tt:Data>"));
    EXPECT_EQ(sectionValue(read->data, QStringLiteral("data"), typed),
              EventValue(EventValue::Object{{QStringLiteral("N"), EventValue(EventValue::Array{EventValue(42), EventValue("x")})},
                                            {QStringLiteral("S"), EventValue("7")}}));
    // Fingerprints escape slashes and are sorted.
    EXPECT_EQ(itemFingerprint(QStringLiteral("a"), EventValue("x/y")),
              EventIdentity::make({QStringLiteral("a"), QStringLiteral("\"x\\/y\"")}));
}
