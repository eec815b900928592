#include "CameraONVIF/OnvifDiscoveryService.h"
#include "CameraONVIF/OnvifDiscoveryStore.h"
#include "Support/LogCapture.h"
#include "Support/QtWarnings.h"
#include "Support/WsDiscoveryMessages.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace orlentis;
using orlentis::test::boundUdpSocket;
using orlentis::test::WsDiscoveryResponder;

namespace {

// Multicast runs only inside a network namespace made for the test: the test binary re-runs the
// case there with loopback multicast and a 224.0.0.0/4 route, and never touches a real network.
constexpr const char* kInsideVariable = "ORLENTIS_DISCOVERY_NETNS";

bool runInsideNamespace(const char* testName)
{
    if (qEnvironmentVariableIsSet(kInsideVariable))
        return false;
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kInsideVariable), QStringLiteral("1"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("unshare"),
                  {QStringLiteral("-rn"), QStringLiteral("sh"), QStringLiteral("-c"),
                   QStringLiteral("ip link set lo up && ip link set lo multicast on && ip route add 224.0.0.0/4 dev lo "
                                  "&& exec \"$0\" --gtest_filter=\"$1\""),
                   QCoreApplication::applicationFilePath(), QStringLiteral("OnvifDiscoveryServiceTests.") + QString::fromLatin1(testName)});
    if (!process.waitForFinished(120'000))
        ADD_FAILURE() << "the namespaced run did not finish";
    else
        EXPECT_EQ(process.exitCode(), 0) << "the namespaced run failed";
    return true;
}

bool namespacesAvailable()
{
    QProcess process;
    process.start(QStringLiteral("unshare"), {QStringLiteral("-rn"), QStringLiteral("true")});
    return process.waitForFinished(10'000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

void sendTo(int fd, const QByteArray& bytes, const char* address, quint16 port)
{
    sockaddr_in destination{};
    destination.sin_family = AF_INET;
    destination.sin_port = htons(port);
    ::inet_pton(AF_INET, address, &destination.sin_addr);
    ::sendto(fd, bytes.constData(), size_t(bytes.size()), 0, reinterpret_cast<sockaddr*>(&destination), sizeof destination);
}

QByteArray message(const char* kind, const char* reference, const char* host, const char* scopes, const char* types)
{
    return QStringLiteral("<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" "
                          "xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\" "
                          "xmlns:a=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" "
                          "xmlns:dn=\"http://www.onvif.org/ver10/network/wsdl\" "
                          "xmlns:wsdp=\"http://schemas.xmlsoap.org/ws/2006/02/devprof\" "
                          "xmlns:pub=\"http://schemas.microsoft.com/windows/pub/2005/07\"><s:Body><d:%1>"
                          "<a:EndpointReference><a:Address>%2</a:Address></a:EndpointReference><d:Types>%5</d:Types>"
                          "<d:Scopes>%4</d:Scopes><d:XAddrs>http://%3/onvif/device_service</d:XAddrs></d:%1></s:Body></s:Envelope>")
        .arg(QString::fromLatin1(kind), QString::fromLatin1(reference), QString::fromLatin1(host),
             QString::fromLatin1(scopes), QString::fromLatin1(types))
        .toUtf8();
}

template <typename Predicate>
bool waitFor(Predicate predicate, int ms = 20'000)
{
    QElapsedTimer timer;
    timer.start();
    while (!predicate() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return predicate();
}

bool lists(const QList<DiscoveredOnvifCamera>& cameras, const QString& name)
{
    return std::any_of(cameras.begin(), cameras.end(), [&](const auto& camera) { return camera.name == name; });
}

} // namespace

TEST(OnvifDiscoveryServiceTests, FindsAnnouncesAndForgetsCamerasInANamespace)
{
    if (!qEnvironmentVariableIsSet(kInsideVariable) && !namespacesAvailable())
        GTEST_SKIP() << "unprivileged network namespaces are unavailable";
    if (runInsideNamespace("FindsAnnouncesAndForgetsCamerasInANamespace"))
        return;

    WsDiscoveryResponder responder("127.0.0.5", QStringLiteral("urn:uuid:cam-5"), QStringLiteral("Gate_Camera"));
    OnvifDiscoveryService service(new OnvifFixedPathSource(true));
    QList<DiscoveredOnvifCamera> cameras;
    QObject::connect(&service, &OnvifDiscoveryService::snapshot, [&](const auto& list) { cameras = list; });
    service.start();
    ASSERT_TRUE(service.isRunning());
    EXPECT_TRUE(service.hasAnnouncementSocket());
    ASSERT_TRUE(waitFor([&] { return lists(cameras, QStringLiteral("Gate Camera")); }));
    EXPECT_EQ(cameras.first().serviceURL.host(), QStringLiteral("127.0.0.5"));

    // A Hello to the group adds a camera; its Bye from the same sender removes it.
    const int announcer = boundUdpSocket("127.0.0.6", 0, false);
    sendTo(announcer, message("Hello", "urn:uuid:cam-6", "127.0.0.6", "onvif://www.onvif.org/name/Porch", "dn:NetworkVideoTransmitter"),
           "239.255.255.250", 3702);
    ASSERT_TRUE(waitFor([&] { return lists(cameras, QStringLiteral("Porch")); }));
    sendTo(announcer, message("Bye", "urn:uuid:cam-6", "127.0.0.6", "", ""), "239.255.255.250", 3702);
    ASSERT_TRUE(waitFor([&] { return !lists(cameras, QStringLiteral("Porch")); }));

    // A PC's Hello, as a WSD responder sends it, is no camera.
    const int pc = boundUdpSocket("127.0.0.7", 0, false);
    sendTo(pc, message("Hello", "urn:uuid:pc-7", "127.0.0.7", "", "wsdp:Device pub:Computer"), "239.255.255.250", 3702);
    sendTo(announcer, message("Hello", "urn:uuid:cam-8", "127.0.0.6", "onvif://www.onvif.org/name/Marker", "dn:NetworkVideoTransmitter"),
           "239.255.255.250", 3702);
    ASSERT_TRUE(waitFor([&] { return lists(cameras, QStringLiteral("Marker")); }));
    EXPECT_FALSE(lists(cameras, QStringLiteral("127.0.0.7")));
    ::close(announcer);
    ::close(pc);
}

TEST(OnvifDiscoveryServiceTests, HeldAnnouncementPortStillFindsCamerasByProbing)
{
    if (!qEnvironmentVariableIsSet(kInsideVariable) && !namespacesAvailable())
        GTEST_SKIP() << "unprivileged network namespaces are unavailable";
    if (runInsideNamespace("HeldAnnouncementPortStillFindsCamerasByProbing"))
        return;

    // Another program holds the announcement port without sharing it.
    const int holder = boundUdpSocket("0.0.0.0", 3710, false);
    ASSERT_GE(holder, 0);
    const auto held = OnvifDiscoveryService::makeDiscoverySocket(true, 3710, QStringLiteral("239.255.255.250"));
    ASSERT_FALSE(held);
    EXPECT_EQ(held.error().description,
              QStringLiteral("Failed to bind ONVIF discovery socket to UDP 3710: ") + QString::fromLocal8Bit(strerror(EADDRINUSE)));

    WsDiscoveryResponder responder("127.0.0.5", QStringLiteral("urn:uuid:cam-5"), QStringLiteral("Gate_Camera"));
    OnvifDiscoveryService service(new OnvifFixedPathSource(true));
    service.setAnnouncementPort(3710);
    QList<DiscoveredOnvifCamera> cameras;
    QObject::connect(&service, &OnvifDiscoveryService::snapshot, [&](const auto& list) { cameras = list; });
    service.start();
    EXPECT_FALSE(service.hasAnnouncementSocket());
    EXPECT_TRUE(waitFor([&] { return lists(cameras, QStringLiteral("Gate Camera")); }));

    // Without the multicast route the group cannot be joined.
    QProcess::execute(QStringLiteral("ip"), {QStringLiteral("route"), QStringLiteral("del"), QStringLiteral("224.0.0.0/4"),
                                             QStringLiteral("dev"), QStringLiteral("lo")});
    const auto noRoute = OnvifDiscoveryService::makeDiscoverySocket(true, 3711, QStringLiteral("239.255.255.250"));
    ASSERT_FALSE(noRoute);
    EXPECT_EQ(noRoute.error().description,
              QStringLiteral("Failed to join ONVIF discovery multicast group: ") + QString::fromLocal8Bit(strerror(ENODEV)));
    // Probes then fail to leave, and say why.
    test::LogCapture log(QStringLiteral("ONVIFDiscovery"));
    service.probe();
    const QString unreachable = QString::fromLocal8Bit(strerror(ENETUNREACH));
    EXPECT_TRUE(waitFor([&] {
        return !log.containing(QStringLiteral("ONVIF 2005 probe send failed: ") + unreachable).isEmpty()
               && !log.containing(QStringLiteral("ONVIF 2009 probe send failed: ") + unreachable).isEmpty();
    }));
    const auto badGroup = OnvifDiscoveryService::makeDiscoverySocket(true, 3712, QStringLiteral("239.255.255"));
    ASSERT_FALSE(badGroup);
    EXPECT_EQ(badGroup.error().description, QStringLiteral("Invalid ONVIF discovery multicast address 239.255.255"));
    ::close(holder);
}

TEST(OnvifDiscoveryServiceTests, ProbesWithoutAnyReplyNameAFirewallInTheLog)
{
    if (!qEnvironmentVariableIsSet(kInsideVariable) && !namespacesAvailable())
        GTEST_SKIP() << "unprivileged network namespaces are unavailable";
    if (runInsideNamespace("ProbesWithoutAnyReplyNameAFirewallInTheLog"))
        return;

    test::LogCapture log(QStringLiteral("ONVIFDiscovery"));
    OnvifDiscoveryService service(new OnvifFixedPathSource(true));
    service.start();
    service.probe();
    EXPECT_TRUE(log.containing(QStringLiteral("stateful firewall")).isEmpty());
    service.probe();
    EXPECT_EQ(log.containing(QStringLiteral("stateful firewall")).size(), 1);
    service.probe();
    EXPECT_EQ(log.containing(QStringLiteral("stateful firewall")).size(), 1);
}

TEST(OnvifDiscoveryServiceTests, StoreFollowsTheServiceOnItsThread)
{
    if (!qEnvironmentVariableIsSet(kInsideVariable) && !namespacesAvailable())
        GTEST_SKIP() << "unprivileged network namespaces are unavailable";
    if (runInsideNamespace("StoreFollowsTheServiceOnItsThread"))
        return;

    WsDiscoveryResponder responder("127.0.0.5", QStringLiteral("urn:uuid:cam-5"), QStringLiteral("Gate_Camera"));
    OnvifDiscoveryStore store(new OnvifDiscoveryService(new OnvifFixedPathSource(true)));
    store.start();
    ASSERT_TRUE(waitFor([&] { return store.isRunning() && lists(store.cameras(), QStringLiteral("Gate Camera")); }));
    EXPECT_FALSE(store.lastError());
    // After stop the store keeps what it had.
    store.stop();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    EXPECT_TRUE(store.isRunning());
    EXPECT_EQ(store.cameras().size(), 1);
}

TEST(OnvifDiscoveryServiceTests, ProbeMatchFloodLeavesTheEventLoopResponsive)
{
    if (!qEnvironmentVariableIsSet(kInsideVariable) && !namespacesAvailable())
        GTEST_SKIP() << "unprivileged network namespaces are unavailable";
    if (runInsideNamespace("ProbeMatchFloodLeavesTheEventLoopResponsive"))
        return;

    // Distinct devices from one local sender, sent as fast as the loopback takes them: more than
    // the table holds, so most arrive at a full table.
    QList<QByteArray> floods;
    for (int i = 0; i < 2048; ++i)
        floods.append(message("ProbeMatch", QStringLiteral("urn:uuid:flood-%1").arg(i).toLatin1().constData(),
                              QStringLiteral("127.0.0.9:%1").arg(1024 + i).toLatin1().constData(),
                              "onvif://www.onvif.org/name/Flood", "dn:NetworkVideoTransmitter"));
    test::LogCapture log(QStringLiteral("ONVIFDiscovery"));
    // The table reads its clock at least once for every device a datagram names, a few times for
    // a new one: counted, the reads measure how much of the flood the loop took in, whatever the
    // speed of the machine or of a sanitized build.
    struct Tick {
        qint64 dueAt = -1;      // on the clock below
        int readsAtDue = -1;    // the clock's reads when the first came at or after dueAt
        int readsAfterDue = -1; // when the timer ran
        qint64 lateMs = -1;
        bool duringFlood = false;
    };
    QElapsedTimer clockStart;
    clockStart.start();
    int clockReads = 0;
    Tick* pending = nullptr;
    OnvifDiscoveryService service(new OnvifFixedPathSource(true), [&] {
        ++clockReads;
        const qint64 now = clockStart.elapsed();
        if (pending && pending->readsAtDue < 0 && now >= pending->dueAt)
            pending->readsAtDue = clockReads;
        return now;
    });
    service.start();
    ASSERT_TRUE(service.hasAnnouncementSocket());
    const int flooder = boundUdpSocket("127.0.0.9", 0, false);
    // The flood goes on until told to stop, or for 40 s: a loop the flood starved would let the
    // timers below fire only after that. Under the 45 s after which unseen entries expire, so the
    // table only grows. It needs the machine's cores, so it runs alone (CMakeLists.txt).
    static constexpr qint64 kFloodMs = 40'000;
    std::atomic<bool> stopFlood = false;
    std::atomic<bool> flooding = true;
    std::thread sender([&] {
        for (int i = 0; !stopFlood && clockStart.elapsed() < kFloodMs; ++i)
            sendTo(flooder, floods[i % floods.size()], "239.255.255.250", 3702);
        flooding = false;
    });

    // A timer due in 200 ms runs while the flood goes on, after at most a few bounded passes over
    // the socket once it is due: once while the table fills, once when every datagram meets a full
    // table. A loop the flood starves runs it only when the flood ends, having read tens of
    // thousands of datagrams. Bounded is what the loop took in between, not the time it took: the
    // scheduler of a busy machine kept a served timer waiting seconds, and a sanitized build reads
    // a pass tenfold slower.
    static constexpr qint64 kDueMs = 200;
    constexpr int kReadsBound = 1'000;
    const auto tick = [&](Tick& result) {
        QElapsedTimer scheduled;
        scheduled.start();
        result.dueAt = clockStart.elapsed() + kDueMs;
        pending = &result;
        QTimer::singleShot(kDueMs, Qt::PreciseTimer, [&result, &flooding, &clockReads, scheduled] {
            result.lateMs = scheduled.elapsed() - kDueMs;
            result.readsAfterDue = result.readsAtDue < 0 ? 0 : clockReads - result.readsAtDue;
            result.duringFlood = flooding;
        });
        waitFor([&] { return result.lateMs >= 0; }, 90'000);
        pending = nullptr;
    };
    Tick filling;
    tick(filling);
    // Reading on under the flood until a device arrives at a full table, which is said once.
    const bool metFullTable = waitFor(
        [&] { return !flooding || !log.containing(QStringLiteral("ONVIF discovery table full")).isEmpty(); }, 90'000)
        && flooding;
    std::vector<Tick> ticks{filling};
    // Timed at a full table only while the flood has long enough to go: a table that filled late
    // (a slow, loaded machine) would see its timer run after the flood whatever the loop did.
    if (metFullTable && clockStart.elapsed() < kFloodMs - 10'000)
        tick(ticks.emplace_back());
    stopFlood = true;
    sender.join();
    ::close(flooder);
    for (const Tick& measured : ticks) {
        EXPECT_TRUE(measured.duringFlood);
        EXPECT_LE(measured.readsAfterDue, kReadsBound) << "the timer ran " << measured.lateMs << " ms late";
    }
    // Slowed down (a sanitized build), the service reads fewer of the flood's datagrams before the
    // kernel drops them, but still far more distinct devices than the table holds: it fills, and
    // stays at its capacity.
    EXPECT_TRUE(metFullTable);
    EXPECT_EQ(service.table().entries().size(), OnvifDiscoveryTable::kCapacity);
    service.stop();
}

// The system's path source polls on a timer; the store deletes it with the service on the
// discovery thread, so both must live there from the start.
TEST(OnvifDiscoveryServiceTests, AStoreOverTheSystemPathGoesWithoutAWarning)
{
    orlentis::test::QtWarnings warnings;
    {
        auto* source = new OnvifSystemPathSource;
        auto* service = new OnvifDiscoveryService(source);
        OnvifDiscoveryStore store(service);
        EXPECT_EQ(source->thread(), service->thread());
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    }
    EXPECT_TRUE(warnings.collected().isEmpty()) << warnings.text();
}
