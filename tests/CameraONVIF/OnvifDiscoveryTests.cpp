#include "CameraONVIF/OnvifDiscoveryTable.h"
#include "CameraONVIF/SafeXmlDocument.h"
#include "Support/LogCapture.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace orlentis;

namespace {

const QHostAddress kCamera(QStringLiteral("127.0.0.5"));

QByteArray hello(const QString& reference, const QString& xaddrs, const QString& scopes,
                 const QString& types = QStringLiteral("dn:NetworkVideoTransmitter"), const QString& kind = QStringLiteral("Hello"))
{
    return QStringLiteral(
               "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" "
               "xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\" "
               "xmlns:a=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" "
               "xmlns:dn=\"http://www.onvif.org/ver10/network/wsdl\" xmlns:pub=\"http://schemas.microsoft.com/windows/pub/2005/07\">"
               "<s:Body><d:%5><a:EndpointReference><a:Address>%1</a:Address></a:EndpointReference>"
               "<d:Types>%4</d:Types><d:Scopes>%3</d:Scopes><d:XAddrs>%2</d:XAddrs></d:%5></s:Body></s:Envelope>")
        .arg(reference, xaddrs, scopes, types, kind)
        .toUtf8();
}

QByteArray bye(const QString& reference)
{
    return QStringLiteral("<e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\" "
                          "xmlns:d=\"http://docs.oasis-open.org/ws-dd/ns/discovery/2009/01\" "
                          "xmlns:a=\"http://www.w3.org/2005/08/addressing\"><e:Body><d:Bye><a:EndpointReference>"
                          "<a:Address>%1</a:Address></a:EndpointReference></d:Bye></e:Body></e:Envelope>")
        .arg(reference)
        .toUtf8();
}

struct Fixture {
    qint64 clock = 1'000'000;
    OnvifDiscoveryTable table{[this] { return clock; }};
    QList<QList<DiscoveredOnvifCamera>> snapshots;
    Fixture()
    {
        table.setPublisher([this](const auto& cameras) { snapshots.append(cameras); });
    }
    // Moves the clock past the snapshot interval so every change publishes at once.
    void tick(qint64 ms = 300) { clock += ms; }
};

XmlElement firstElement(const SafeXmlDocument& document, QStringView name)
{
    return *document.root()->firstElement(name);
}

} // namespace

TEST(OnvifDiscoveryTests, CameraIsReadWithNameAddressAndKey)
{
    struct Case {
        const char* scopes;
        const char* xaddrs;
        const char* name;
        const char* url;
    };
    const Case cases[] = {
        {"onvif://www.onvif.org/name/Front_Door%20Cam", "http://192.168.1.20/onvif/device_service", "Front Door Cam",
         "http://192.168.1.20/onvif/device_service"},
        {"onvif://www.onvif.org/Name/Lobby", "http://169.254.7.9/onvif/device_service http://192.168.1.20/onvif/device_service",
         "Lobby", "http://192.168.1.20/onvif/device_service"},
        {"onvif://www.onvif.org/type/video", "http://[fe80::1]/x http://10.0.0.4/y", "10.0.0.4", "http://10.0.0.4/y"},
        {"onvif://www.onvif.org/name/ onvif://www.onvif.org/name/Second", "http://169.254.1.1/a http://169.254.1.2/b",
         "169.254.1.1", "http://169.254.1.1/a"},
        {"onvif://www.onvif.org/name/Bad%zzName", "http://10.0.0.4/", "Bad%zzName", "http://10.0.0.4/"},
        // Anyone on the network names a device: breaks read as spaces, control characters go, and a
        // name with nothing left gives way to the model, then the address.
        {"onvif://www.onvif.org/name/Back_Yard%09Cam%0A2%E2%80%A8East", "http://10.0.0.4/", "Back Yard Cam 2 East",
         "http://10.0.0.4/"},
        {"onvif://www.onvif.org/name/Gate%1B%5B2J%E2%80%AE", "http://10.0.0.4/", "Gate[2J", "http://10.0.0.4/"},
        {"onvif://www.onvif.org/name/%0A%E2%80%A8%01 onvif://www.onvif.org/hardware/IPC-HDW2431", "http://10.0.0.4/",
         "IPC-HDW2431", "http://10.0.0.4/"},
        {"onvif://www.onvif.org/name/%0A%09", "http://10.0.0.4/", "10.0.0.4", "http://10.0.0.4/"},
    };
    for (const Case& c : cases) {
        const auto document = SafeXmlDocument::parse(hello(QStringLiteral("urn:uuid:1A2B-3C"), QString::fromUtf8(c.xaddrs),
                                                           QString::fromUtf8(c.scopes)));
        ASSERT_TRUE(document);
        const auto camera = OnvifDiscoveryReader::discoveredCamera(firstElement(*document, u"Hello"));
        ASSERT_TRUE(camera) << c.scopes;
        EXPECT_EQ(camera->name, QString::fromUtf8(c.name)) << c.scopes;
        EXPECT_EQ(camera->serviceURL.toString(), QString::fromUtf8(c.url)) << c.scopes;
        EXPECT_EQ(camera->id, QStringLiteral("onvif:1a2b-3c"));
    }
    // A name is cut to what a list shows.
    const auto longName = SafeXmlDocument::parse(hello(QStringLiteral("uuid:long"), QStringLiteral("http://10.0.0.4/"),
                                                       QStringLiteral("onvif://www.onvif.org/name/") + QString(60'000, u'N')));
    ASSERT_TRUE(longName);
    EXPECT_EQ(OnvifDiscoveryReader::discoveredCamera(firstElement(*longName, u"Hello"))->name,
              QString(OnvifDiscoveryReader::kMaxNameLength, u'N'));
    // Line feeds do not separate items, and a piece that is no URL is dropped: no address, no camera.
    const auto noAddress = SafeXmlDocument::parse(hello(QStringLiteral("uuid:x"), QStringLiteral("not a\nurl"), {}));
    EXPECT_FALSE(OnvifDiscoveryReader::discoveredCamera(firstElement(*noAddress, u"Hello")));
}

TEST(OnvifDiscoveryTests, KeysAreNormalized)
{
    for (const char* reference : {"urn:uuid:1A2B-3C", "uuid:1a2b-3c", "  1A2B-3C "})
        EXPECT_EQ(OnvifDiscoveryReader::discoveryKey(QString::fromUtf8(reference), QUrl()), QStringLiteral("onvif:1a2b-3c"));
    EXPECT_EQ(OnvifDiscoveryReader::discoveryKey(QStringLiteral("urn:"), QUrl(QStringLiteral("http://h/"))),
              QStringLiteral("url:http://h/onvif/device_service"));
    const std::pair<const char*, const char*> keys[] = {
        {"HTTP://CAM.Local:80", "http://cam.local/onvif/device_service"},
        {"http://cam.local/", "http://cam.local/onvif/device_service"},
        {"https://u:p@h:443/onvif/device_service?x=1#f", "https://h/onvif/device_service"},
        {"http://10.0.0.5:8080/", "http://10.0.0.5:8080/onvif/device_service"},
        {"https://h:80/A", "https://h:80/a"},
    };
    for (const auto& [url, key] : keys)
        EXPECT_EQ(OnvifDiscoveryReader::serviceKey(QUrl(QString::fromUtf8(url))), QString::fromUtf8(key)) << url;
    EXPECT_EQ(OnvifDiscoveryReader::mergedScopes({"A", "b"}, {"a", "C"}), (QStringList{"A", "b", "C"}));
}

TEST(OnvifDiscoveryTests, OnlyVideoDevicesAreListed)
{
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"dn:NetworkVideoTransmitter", "", true},
        {"tds:Device", "", true},
        {"pub:Computer", "", false},
        {"wsdp:Device", "", false},  // a WSD printer: "Device" in another namespace
        {"pub:Computer", "onvif://www.onvif.org/type/video_encoder", true},
        {"", "http://example.com/name/Printer", false},
    };
    for (const auto& [types, scopes, listed] : cases) {
        QByteArray bytes = hello(QStringLiteral("uuid:a"), QStringLiteral("http://127.0.0.5/onvif/device_service"),
                                 QString::fromUtf8(scopes), QString::fromUtf8(types));
        bytes.replace("<s:Envelope ", "<s:Envelope xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\" "
                                      "xmlns:wsdp=\"http://schemas.xmlsoap.org/ws/2006/02/devprof\" ");
        const auto document = SafeXmlDocument::parse(bytes);
        ASSERT_TRUE(document);
        EXPECT_EQ(OnvifDiscoveryReader::isVideoDevice(firstElement(*document, u"Hello")), listed) << types << scopes;
    }
}

TEST(OnvifDiscoveryTests, SenderMustAnnounceItselfFromALocalAddress)
{
    const std::pair<const char*, bool> local[] = {{"127.0.0.5", true}, {"10.1.2.3", true},  {"172.16.0.1", true},
                                                  {"172.32.0.1", false}, {"192.168.1.1", true}, {"169.254.3.4", true},
                                                  {"fd00::1", true},   {"fe80::1", true},   {"8.8.8.8", false},
                                                  {"2001:db8::1", false}, {"::ffff:192.168.1.1", true}};
    for (const auto& [text, expected] : local)
        EXPECT_EQ(OnvifDiscoveryReader::isLocalNetworkAddress(QHostAddress(QString::fromUtf8(text))), expected) << text;

    Fixture f;
    // Advertises someone else's address: ignored.
    f.table.receive(hello(QStringLiteral("uuid:a"), QStringLiteral("http://127.0.0.9/onvif/device_service"), {}), kCamera);
    // Not a local-network sender: ignored.
    f.table.receive(hello(QStringLiteral("uuid:b"), QStringLiteral("http://8.8.8.8/onvif/device_service"), {}),
                    QHostAddress(QStringLiteral("8.8.8.8")));
    EXPECT_TRUE(f.table.entries().isEmpty());
    // Of two addresses only the sender's own is kept.
    f.table.receive(hello(QStringLiteral("uuid:c"),
                          QStringLiteral("http://127.0.0.9/onvif/device_service http://127.0.0.5/onvif/device_service"), {}),
                    kCamera);
    ASSERT_EQ(f.table.entries().size(), 1);
    EXPECT_EQ(f.table.entries().value(QStringLiteral("onvif:c")).camera.serviceURL.host(), QStringLiteral("127.0.0.5"));
    EXPECT_EQ(f.table.entries().value(QStringLiteral("onvif:c")).camera.name, QStringLiteral("127.0.0.5"));
    // A Bye from anyone else does not remove it; from the camera it does.
    f.tick();
    f.table.receive(bye(QStringLiteral("uuid:c")), QHostAddress(QStringLiteral("127.0.0.6")));
    EXPECT_EQ(f.table.entries().size(), 1);
    f.table.receive(bye(QStringLiteral("urn:uuid:C")), kCamera);
    EXPECT_TRUE(f.table.entries().isEmpty());
    ASSERT_FALSE(f.snapshots.isEmpty());
    EXPECT_TRUE(f.snapshots.last().isEmpty());
}

TEST(OnvifDiscoveryTests, TableMergesRekeysAndPublishesOnChange)
{
    Fixture f;
    const QString url = QStringLiteral("http://127.0.0.5/onvif/device_service");
    f.table.receive(hello({}, url, QStringLiteral("onvif://www.onvif.org/name/Gate")), kCamera);
    ASSERT_EQ(f.snapshots.size(), 1);
    EXPECT_TRUE(f.table.entries().contains(QStringLiteral("url:") + url));
    // The same Hello again only moves lastSeen.
    f.tick();
    f.table.receive(hello({}, url, QStringLiteral("onvif://www.onvif.org/name/Gate")), kCamera);
    EXPECT_EQ(f.snapshots.size(), 1);
    // Now with an endpoint reference: moved to the onvif key, one snapshot.
    f.tick();
    f.table.receive(hello(QStringLiteral("urn:uuid:G1"), url, QStringLiteral("onvif://www.onvif.org/name/Gate")), kCamera);
    EXPECT_EQ(f.snapshots.size(), 2);
    EXPECT_EQ(f.table.entries().keys(), QStringList{QStringLiteral("onvif:g1")});
    // A new name keeps the key.
    f.tick();
    f.table.receive(hello(QStringLiteral("urn:uuid:G1"), url, QStringLiteral("onvif://www.onvif.org/name/Back")), kCamera);
    ASSERT_EQ(f.snapshots.size(), 3);
    EXPECT_EQ(f.snapshots.last().first().name, QStringLiteral("Back"));
    // ProbeMatches with two devices: two entries, sorted by name without regard to case.
    f.tick();
    QByteArray two = hello(QStringLiteral("uuid:x"), url, QStringLiteral("onvif://www.onvif.org/name/charlie"), {}, QStringLiteral("ProbeMatch"));
    two.replace("</s:Body>", hello(QStringLiteral("uuid:y"), url, QStringLiteral("onvif://www.onvif.org/name/alpha"), {},
                                   QStringLiteral("ProbeMatch"))
                                 .mid(two.indexOf("<s:Body>") + 8)
                                 .replace("</s:Envelope>", ""));
    // Same service address: both fold into the one device, keeping the newest endpoint reference.
    f.table.receive(two, kCamera);
    EXPECT_EQ(f.table.entries().size(), 1);
}

TEST(OnvifDiscoveryTests, EntriesExpireAfter45Seconds)
{
    Fixture f;
    f.table.receive(hello(QStringLiteral("uuid:a"), QStringLiteral("http://127.0.0.5/onvif/device_service"), {}), kCamera);
    const qint64 seen = f.clock;
    f.table.pruneExpiredEntries(seen + 45'000);
    EXPECT_EQ(f.table.entries().size(), 1);
    f.clock = seen + 45'500;
    const auto before = f.snapshots.size();
    f.table.pruneExpiredEntries(f.clock);
    EXPECT_TRUE(f.table.entries().isEmpty());
    EXPECT_EQ(f.snapshots.size(), before + 1);
}

TEST(OnvifDiscoveryTests, FloodStaysWithinCapacityAndSnapshotRate)
{
    Fixture f;
    for (int i = 0; i < 300; ++i)
        f.table.receive(hello(QStringLiteral("uuid:spoof-%1").arg(i),
                              QStringLiteral("http://127.0.0.5:%1/onvif/device_service").arg(1000 + i), {}),
                        kCamera);
    EXPECT_EQ(f.table.entries().size(), OnvifDiscoveryTable::kCapacity);
    // The clock never moved: one snapshot at once, the rest wait for the interval and come as one.
    EXPECT_EQ(f.snapshots.size(), 1);
    EXPECT_TRUE(f.table.hasPendingSnapshot());
    f.tick();
    QElapsedTimer waited;
    waited.start();
    while (f.snapshots.size() < 2 && waited.elapsed() < 10'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(f.snapshots.size(), 2);
    EXPECT_EQ(f.snapshots.last().size(), OnvifDiscoveryTable::kCapacity);
}

TEST(OnvifDiscoveryTests, InvalidDatagramsChangeNothing)
{
    Fixture f;
    f.table.receive("not xml at all", kCamera);
    f.table.receive(QByteArray(70 * 1024, 'a'), kCamera);
    f.table.receive("<Envelope><Body><Probe/></Body></Envelope>", kCamera);
    EXPECT_TRUE(f.table.entries().isEmpty());
    EXPECT_TRUE(f.snapshots.isEmpty());
}

TEST(OnvifDiscoveryTests, InvalidDatagramFloodLogsOneLineWithACountPerInterval)
{
    Fixture f;
    test::LogCapture log(QStringLiteral("ONVIFDiscovery"));
    const QByteArray junk = QByteArray(100, 'a') + "\x1b]0;owned\x07" + QByteArray(300, 'b');
    for (int i = 0; i < 1000; ++i) {
        f.table.receive(junk, kCamera);
        f.clock += 5;
    }
    QStringList lines = log.containing(QStringLiteral("invalid ONVIF discovery packet"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_FALSE(lines.first().contains(QChar(0x1b)));
    EXPECT_FALSE(lines.first().contains(QChar(0x07)));
    f.clock += OnvifDiscoveryTable::kInvalidWarningIntervalMs;
    f.table.receive(junk, kCamera);
    lines = log.containing(QStringLiteral("invalid ONVIF discovery packet"));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.last().contains(QStringLiteral("suppressedSinceLastWarning=999"))) << lines.last().toStdString();
}
