#include "CameraNetwork/LocalNetworkPortScanner.h"
#include "CameraNetwork/LocalPortScanTargets.h"
#include "ScanPeers.h"
#include "Support/LogCapture.h"
#include "Support/TestEnvironment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <net/if.h>
#include <sys/ioctl.h>

#include <atomic>
#include <cstring>
#include <set>
#include <thread>

using namespace orlentis;
using namespace orlentis::test;
using Kind = LocalPortScanEvent::Kind;

namespace {

LocalInterfaceAddress interfaceAddress(const char* name, const char* address, const char* netmask,
                                       unsigned flags = IFF_UP | IFF_RUNNING)
{
    return {QString::fromLatin1(name), flags, AF_INET, ipv4Value(QString::fromLatin1(address)), ipv4Value(QString::fromLatin1(netmask))};
}

QStringList ids(const QList<LocalIPv4Network>& networks)
{
    QStringList result;
    for (const LocalIPv4Network& network : networks)
        result.append(network.id());
    return result;
}

// Runs a scan to its last event (or the time limit) and returns every event.
QList<LocalPortScanEvent> collect(LocalPortScan& scan, int timeoutMs = 20000)
{
    QList<LocalPortScanEvent> events;
    QObject::connect(&scan, &LocalPortScan::eventArrived, [&](const LocalPortScanEvent& event) { events.append(event); });
    waitUntil([&] { return !events.isEmpty() && events.last().isLast(); }, timeoutMs);
    return events;
}

QList<LocalPortScanResult> foundResults(const QList<LocalPortScanEvent>& events)
{
    QList<LocalPortScanResult> results;
    for (const LocalPortScanEvent& event : events)
        if (event.kind == Kind::found)
            results.append(event.result);
    return results;
}

} // namespace

TEST(LocalPortScanConfiguration, NormalizesEveryField)
{
    const LocalPortScanConfiguration odd({0, 554, 0, 554}, 0.01, 0, 40, 0);
    EXPECT_EQ(odd.ports, (QList<std::uint16_t>{554, 554}));
    EXPECT_EQ(odd.connectionTimeout, 0.1);
    EXPECT_EQ(odd.maximumConcurrentProbes, 1);
    EXPECT_EQ(odd.minimumPrefixLength, 32);
    EXPECT_EQ(odd.maximumHostsPerNetwork, 1);

    const LocalPortScanConfiguration other({80}, std::nan(""), 96, -3, std::nullopt);
    EXPECT_EQ(other.connectionTimeout, 0.1);
    EXPECT_EQ(other.minimumPrefixLength, 0);
    EXPECT_EQ(other.maximumHostsPerNetwork, std::nullopt);
}

TEST(LocalIPv4Network, ReadsOnlyPlainDottedDecimal)
{
    const struct {
        const char* text;
        std::optional<std::uint32_t> value;
    } cases[] = {
        {"192.168.1.1", 0xC0A80101u},  {"0.0.0.0", 0u},          {"255.255.255.255", 0xFFFFFFFFu},
        {"010.0.0.1", 0x0A000001u},    // base 10, never octal
        {"192..168.1.1", 0xC0A80101u}, // empty pieces are skipped
        {"192.168.1", std::nullopt},   {"10.1", std::nullopt}, {"192.168.1.256", std::nullopt},
        {"0x7f.0.0.1", std::nullopt},  {"1.2.3.4.5", std::nullopt}, {"1.2.3.-4", std::nullopt},
        {"1.2.3.+4", std::nullopt},    {"1.2.3. 4", std::nullopt}, {"", std::nullopt}, {"3232235777", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ipv4Value(QString::fromLatin1(c.text)), c.value) << c.text;
    EXPECT_EQ(ipv4String(0xC0A8010Au), QStringLiteral("192.168.1.10"));
    EXPECT_EQ(ipv4String(0x0A000000u), QStringLiteral("10.0.0.0"));
}

TEST(LocalNetworkEnumerator, KeepsOnlyPrivateNetworksOfLanInterfaces)
{
    const QList<LocalInterfaceAddress> interfaces{
        interfaceAddress("lo", "127.0.0.1", "255.0.0.0", IFF_UP | IFF_RUNNING | IFF_LOOPBACK),
        interfaceAddress("docker0", "172.17.0.1", "255.255.0.0"),
        interfaceAddress("br-1a2b3c", "172.18.0.1", "255.255.0.0"),
        interfaceAddress("virbr0", "192.168.122.1", "255.255.255.0"),
        interfaceAddress("veth12ab", "172.19.0.2", "255.255.0.0"),
        interfaceAddress("tun0", "10.8.0.2", "255.255.255.0"),
        interfaceAddress("utun3", "10.9.0.2", "255.255.255.0"),
        interfaceAddress("br0", "192.168.7.2", "255.255.255.0"),
        interfaceAddress("wlp2s0", "10.1.2.3", "255.255.0.0"),
        interfaceAddress("eth1", "8.8.8.8", "255.255.255.0"),        // public
        interfaceAddress("eth2", "10.20.0.5", "255.0.0.0"),          // /8 is below the minimum
        interfaceAddress("eth3", "192.168.50.4", "255.255.255.254"), // /31
        interfaceAddress("eth4", "192.168.60.4", "255.255.255.255"), // /32
        interfaceAddress("eth5", "192.168.70.4", "255.255.255.0", IFF_UP), // not running
        interfaceAddress("enp3s0", "192.168.1.10", "255.255.255.0"),
        interfaceAddress("enp3s0", "10.0.0.7", "255.255.255.0"),
        interfaceAddress("eth0", "172.16.4.4", "255.255.252.0"),
    };
    const QList<LocalIPv4Network> networks = LocalNetworkEnumerator::networksFromInterfaces(interfaces, 16);
    EXPECT_EQ(ids(networks), (QStringList{"10.0.0.0/24@enp3s0", "192.168.1.0/24@enp3s0", "172.16.4.0/22@eth0",
                                          "10.1.0.0/16@wlp2s0", "192.168.7.0/24@br0"}));
    const LocalIPv4Network& first = networks.first();
    EXPECT_EQ(first.address, QStringLiteral("10.0.0.7"));
    EXPECT_EQ(first.netmask, QStringLiteral("255.255.255.0"));
    EXPECT_EQ(first.hostCount, 254);
    EXPECT_EQ(networks[2].hostCount, 1022);

    // With no minimum the /8 takes part; an IPv6 entry or one without a netmask never does.
    QList<LocalInterfaceAddress> more{interfaceAddress("eth2", "10.20.0.5", "255.0.0.0"),
                                      {QStringLiteral("eth0"), IFF_UP | IFF_RUNNING, AF_INET6, std::nullopt, std::nullopt},
                                      {QStringLiteral("eth0"), IFF_UP | IFF_RUNNING, AF_INET, 0xC0A80102u, std::nullopt}};
    EXPECT_EQ(ids(LocalNetworkEnumerator::networksFromInterfaces(more, 0)), QStringList{"10.0.0.0/8@eth2"});
}

TEST(LocalNetworkEnumerator, SharedNetworkIsListedOnceWithTheBestInterface)
{
    for (const bool bridgeFirst : {true, false}) {
        QList<LocalInterfaceAddress> interfaces{interfaceAddress("bridge100", "192.168.1.2", "255.255.255.0"),
                                                interfaceAddress("en0", "192.168.1.3", "255.255.255.0")};
        if (!bridgeFirst)
            std::swap(interfaces[0], interfaces[1]);
        EXPECT_EQ(ids(LocalNetworkEnumerator::networksFromInterfaces(interfaces, 16)), QStringList{"192.168.1.0/24@en0"});
    }
    // Equal rank: the first listed stays, and interfaces of one rank keep the list's order.
    const QList<LocalInterfaceAddress> equal{interfaceAddress("eth1", "192.168.1.2", "255.255.255.0"),
                                             interfaceAddress("eth0", "192.168.1.3", "255.255.255.0"),
                                             interfaceAddress("eth0", "10.0.0.3", "255.255.255.0")};
    EXPECT_EQ(ids(LocalNetworkEnumerator::networksFromInterfaces(equal, 16)),
              (QStringList{"192.168.1.0/24@eth1", "10.0.0.0/24@eth0"}));
}

TEST(LocalNetworkPortScanner, GatewaysFirstThenFirstAndLastHosts)
{
    const QByteArray routes =
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
        "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
        "eth0\t00000000\t04040808\t0003\t0\t0\t200\t00000000\t0\t0\t0\n"  // 8.8.4.4, public
        "eth0\t0001A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n"  // no gateway flag
        "eth1\t0000000A\t0100000A\t0001\t0\t0\t100\t000000FF\t0\t0\t0\n"  // 10.0.0.1, flag unset
        "eth0\t00000000\t0101A8C0\t0003\t0\t0\t300\t00000000\t0\t0\t0\n"  // repeat
        "eth0\tgarbage\n";
    EXPECT_EQ(LocalNetworkEnumerator::routeGateways(routes), (QList<std::uint32_t>{0xC0A80101u, 0x08080404u}));

    const LocalIPv4Network lan{QStringLiteral("eth0"), QStringLiteral("192.168.1.10"), QStringLiteral("255.255.255.0"),
                               QStringLiteral("192.168.1.0"), 24, 254};
    const LocalIPv4Network office{QStringLiteral("eth1"), QStringLiteral("10.2.0.9"), QStringLiteral("255.255.0.0"),
                                  QStringLiteral("10.2.0.0"), 16, 65534};
    LocalNetworkPortScanner scanner(std::make_shared<FakeNetworkEnumerator>(QList{lan, office}, routes));
    EXPECT_EQ(scanner.defaultGatewayCandidates(16),
              (QStringList{"192.168.1.1", "192.168.1.254", "10.2.0.1", "10.2.255.254"}));

    LocalNetworkPortScanner unreadable(std::make_shared<FakeNetworkEnumerator>(QList{office}));
    EXPECT_EQ(unreadable.defaultGatewayCandidates(16), (QStringList{"10.2.0.1", "10.2.255.254"}));
}

TEST(LocalPortScanTargets, HostsInOrderWithoutOurOwnAddressAndWithinTheCap)
{
    const auto all = [](const LocalIPv4Network& network, const LocalPortScanConfiguration& configuration) {
        LocalPortScanTargets targets(network.networkAddress.isEmpty() ? QList<LocalIPv4Network>{} : QList{network},
                                     configuration);
        QStringList texts;
        while (const auto target = targets.next())
            texts.append(ipv4String(target->host) + QLatin1Char(':') + QString::number(target->port));
        EXPECT_EQ(targets.total(), texts.size());
        return texts;
    };
    const LocalIPv4Network lan{QStringLiteral("en0"), QStringLiteral("192.168.1.10"), QStringLiteral("255.255.255.0"),
                               QStringLiteral("192.168.1.0"), 24, 254};
    QStringList hosts = all(lan, {{554}, 0.75, 96, 16, 2048});
    EXPECT_EQ(hosts.size(), 253);
    EXPECT_EQ(hosts.first(), QStringLiteral("192.168.1.1:554"));
    EXPECT_EQ(hosts.last(), QStringLiteral("192.168.1.254:554"));
    EXPECT_FALSE(hosts.contains(QStringLiteral("192.168.1.10:554")));

    // A repeated port is probed once per occurrence, grouped by host.
    EXPECT_EQ(all(lan, {{80, 554, 80}, 0.75, 96, 16, 2}),
              (QStringList{"192.168.1.1:80", "192.168.1.1:554", "192.168.1.1:80", "192.168.1.2:80", "192.168.1.2:554",
                           "192.168.1.2:80"}));

    LocalIPv4Network router = lan;
    router.address = QStringLiteral("192.168.1.1");
    EXPECT_TRUE(all(router, {{554}, 0.75, 96, 16, 1}).isEmpty());

    const LocalIPv4Network wide{QStringLiteral("eth0"), QStringLiteral("172.16.200.1"), QStringLiteral("255.255.0.0"),
                                QStringLiteral("172.16.0.0"), 16, 65534};
    hosts = all(wide, {{80}, 0.75, 96, 16, 2048});
    EXPECT_EQ(hosts.size(), 2048);
    EXPECT_EQ(hosts.first(), QStringLiteral("172.16.0.1:80"));
    EXPECT_EQ(hosts.last(), QStringLiteral("172.16.8.0:80"));

    // Without a cap the count is known at once but nothing is built ahead.
    const LocalIPv4Network huge{QStringLiteral("eth0"), QStringLiteral("10.0.0.1"), QStringLiteral("255.0.0.0"),
                                QStringLiteral("10.0.0.0"), 8, 16777214};
    LocalPortScanTargets large(QList{huge}, {{80, 443}, 0.75, 96, 0, std::nullopt});
    EXPECT_EQ(large.total(), 2 * 16777213LL);
    EXPECT_EQ(large.next()->host, 0x0A000002u);
}

TEST(LocalPortScan, ProgressStrideAndConnectTime)
{
    EXPECT_EQ(LocalPortScan::progressStride(1000), 5);
    EXPECT_EQ(LocalPortScan::progressStride(150), 1);
    EXPECT_EQ(LocalPortScan::progressStride(0), 1);
    EXPECT_EQ(LocalPortScan::connectSeconds(0.75), 1);
    EXPECT_EQ(LocalPortScan::connectSeconds(0.1), 1);
    EXPECT_EQ(LocalPortScan::connectSeconds(1.5), 2);
    LocalPortScanResult result{QStringLiteral("10.0.0.5"), 8554, QStringLiteral("eth0"), QStringLiteral("10.0.0.0")};
    EXPECT_EQ(result.id(), QStringLiteral("10.0.0.5:8554"));
    EXPECT_EQ(result.title(), QStringLiteral("10.0.0.5:8554"));
    EXPECT_EQ(result.rtspURLString(), QStringLiteral("rtsp://10.0.0.5:8554/"));
}

TEST(LocalPortScan, FailsWithoutPortsOrNetworks)
{
    LogCapture log(QStringLiteral("NetworkScanner"));
    LocalNetworkPortScanner withNetwork(std::make_shared<FakeNetworkEnumerator>(QList{loopbackNetwork()}));
    auto noPorts = withNetwork.scan({{0}, 0.75, 4, 16, 2048});
    auto events = collect(*noPorts);
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0], LocalPortScanEvent::failed(QStringLiteral("No TCP ports were provided for the scan.")));

    LocalNetworkPortScanner withoutNetwork(std::make_shared<FakeNetworkEnumerator>(QList<LocalIPv4Network>{}));
    auto noNetworks = withoutNetwork.scan({{554}, 0.75, 4, 16, 2048});
    events = collect(*noNetworks);
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0], LocalPortScanEvent::failed(QStringLiteral("No local IPv4 networks are available to scan.")));
    EXPECT_EQ(log.containing(QStringLiteral("No eligible local IPv4 networks found for port scan")).size(), 1);

    // Every address of the network is ours: the scan starts with no target and ends at once.
    LocalIPv4Network ownOnly = loopbackNetwork();
    ownOnly.address = QStringLiteral("127.0.0.1");
    LocalNetworkPortScanner onlyUs(std::make_shared<FakeNetworkEnumerator>(QList{ownOnly}));
    auto empty = onlyUs.scan({{554}, 0.75, 4, 16, 1});
    events = collect(*empty);
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0].kind, Kind::started);
    EXPECT_EQ(events[0].summary.totalTargets, 0);
    EXPECT_EQ(events[1], LocalPortScanEvent::finished({QList{ownOnly}, {554}, 0, 0}));
}

TEST(LocalPortScan, OpenClosedAndSilentPortsOnLoopback)
{
    LogCapture log(QStringLiteral("NetworkScanner"));
    ScanPeer open(ScanPeer::Kind::open);
    ScanPeer closed(ScanPeer::Kind::closed);
    ScanPeer silent(ScanPeer::Kind::silent);
    const LocalIPv4Network network = loopbackNetwork();
    LocalNetworkPortScanner scanner(std::make_shared<FakeNetworkEnumerator>(QList{network}));

    QElapsedTimer clock;
    clock.start();
    auto scan = scanner.scan({{closed.port(), silent.port(), open.port()}, 0.75, 8, 16, 2048});
    const auto events = collect(*scan);
    const qint64 elapsed = clock.elapsed();

    ASSERT_FALSE(events.isEmpty());
    EXPECT_EQ(events.first(), LocalPortScanEvent::started({QList{network}, {closed.port(), silent.port(), open.port()}, 3, 0}));
    const LocalPortScanResult expected{QStringLiteral("127.0.0.1"), open.port(), QStringLiteral("eth0"), QStringLiteral("127.0.0.0")};
    EXPECT_EQ(foundResults(events), QList{expected});
    // A found port is followed by its own progress event.
    const auto foundAt = std::find_if(events.begin(), events.end(), [](const auto& e) { return e.kind == Kind::found; });
    ASSERT_NE(foundAt + 1, events.end());
    EXPECT_EQ((foundAt + 1)->kind, Kind::progress);
    EXPECT_EQ((foundAt + 1)->progress.foundCount, 1);
    EXPECT_EQ(events.last(), LocalPortScanEvent::finished({QList{network}, {closed.port(), silent.port(), open.port()}, 3, 1}));
    EXPECT_EQ(events[events.size() - 2].progress, (LocalPortScanProgress{3, 3, 1}));
    // The silent port counts as closed once its one second is up, within the timeout plus one second.
    EXPECT_GE(elapsed, 900);
    EXPECT_LT(elapsed, 2000);

    EXPECT_EQ(log.containing(QStringLiteral("Starting local port scan networks=127.0.0.0/30@eth0 ports=%1,%2,%3 targets=3 "
                                            "concurrency=8 timeout=0.75")
                                 .arg(closed.port()).arg(silent.port()).arg(open.port())).size(), 1);
    EXPECT_EQ(log.containing(QStringLiteral("Found local TCP service 127.0.0.1:%1 interface=eth0").arg(open.port())).size(), 1);
    EXPECT_EQ(log.containing(QStringLiteral("Local port scan finished checkedTargets=3 totalTargets=3 found=1")).size(), 1);
}

TEST(LocalPortScan, KeepsAtMostTheConfiguredProbesInFlight)
{
    ScanPeer silent(ScanPeer::Kind::silent);
    LocalNetworkPortScanner scanner(std::make_shared<FakeNetworkEnumerator>(QList{loopbackNetwork()}));
    const QList<std::uint16_t> ports(6, silent.port());

    // Probes of a silent host sit in SYN-SENT: find ours in the kernel's table while the scan runs.
    // One read of the table is no snapshot: while it runs, two probes can end and the next two
    // begin, and it lists three. A socket that two reads in a row list lived through the time
    // between them, so what both list was in flight at once, and only that is counted.
    const QString remote = QStringLiteral(":%1").arg(silent.port(), 4, 16, QLatin1Char('0')).toUpper();
    const auto probesInTable = [&] {
        std::set<QByteArray> probes; // local address and inode: one socket each
        QFile table(QStringLiteral("/proc/net/tcp"));
        if (table.open(QIODevice::ReadOnly))
            for (const QByteArray& line : table.readAll().split('\n')) {
                const QList<QByteArray> fields = line.simplified().split(' ');
                if (fields.size() > 9 && fields[2].endsWith(remote.toLatin1()) && fields[3] == "02")
                    probes.insert(fields[1] + ' ' + fields[9]);
            }
        return probes;
    };
    std::atomic<bool> sampling = true;
    std::atomic<int> most = 0;
    std::thread sampler([&] {
        std::set<QByteArray> previous;
        while (sampling) {
            const std::set<QByteArray> current = probesInTable();
            const auto together = std::ranges::count_if(current, [&](const QByteArray& probe) { return previous.contains(probe); });
            most = std::max(most.load(), int(together));
            previous = current;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    QElapsedTimer clock;
    clock.start();
    auto scan = scanner.scan({ports, 0.2, 2, 16, 2048});
    const auto events = collect(*scan);
    const qint64 elapsed = clock.elapsed();
    sampling = false;
    sampler.join();

    ASSERT_FALSE(events.isEmpty());
    EXPECT_EQ(events.last(), LocalPortScanEvent::finished({QList{loopbackNetwork()}, ports, 6, 0}));
    EXPECT_EQ(most.load(), 2);
    // Three rounds of two one-second probes.
    EXPECT_GE(elapsed, 2900);
}

TEST(LocalPortScan, CancelEndsTheScanAtOnce)
{
    LogCapture log(QStringLiteral("NetworkScanner"));
    ScanPeer silent(ScanPeer::Kind::silent);
    LocalNetworkPortScanner scanner(std::make_shared<FakeNetworkEnumerator>(QList{loopbackNetwork()}));
    const QList<std::uint16_t> ports(20, silent.port());
    auto scan = scanner.scan({ports, 30, 4, 16, 2048});

    QList<LocalPortScanEvent> events;
    QObject::connect(scan.get(), &LocalPortScan::eventArrived, [&](const LocalPortScanEvent& event) { events.append(event); });
    ASSERT_TRUE(waitUntil([&] { return !events.isEmpty(); }));
    QElapsedTimer clock;
    clock.start();
    scan->cancel();
    ASSERT_TRUE(waitUntil([&] { return events.last().isLast(); }));
    EXPECT_LT(clock.elapsed(), 3000); // far below the 30 s a silent probe would take
    EXPECT_EQ(events.last(), LocalPortScanEvent::cancelled({QList{loopbackNetwork()}, ports, 20, 0}));
    EXPECT_EQ(log.containing(QStringLiteral("Local port scan cancelled checkedTargets=0 totalTargets=20 found=0")).size(), 1);

    // Destroying a running scan cancels it too, without waiting for its probes.
    clock.restart();
    auto dropped = scanner.scan({ports, 30, 4, 16, 2048});
    dropped.reset();
    EXPECT_LT(clock.elapsed(), 3000);
}

// Several hosts need addresses of their own: the test runs again inside a network namespace of its
// own (unshare -rn), where 127.0.0.0/8 on a fresh loopback stands in for a LAN.
TEST(LocalPortScan, ScansSeveralHostsInAPrivateNamespace)
{
    if (qEnvironmentVariableIsEmpty("ORLENTIS_SCAN_NAMESPACE")) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ORLENTIS_SCAN_NAMESPACE"), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QStringLiteral("unshare"),
                    {QStringLiteral("-rn"), QCoreApplication::applicationFilePath(),
                     QStringLiteral("--gtest_filter=LocalPortScan.ScansSeveralHostsInAPrivateNamespace")});
        ASSERT_TRUE(child.waitForFinished(60000));
        const QString output = QString::fromUtf8(child.readAll());
        if (child.exitCode() != 0 && output.contains(QStringLiteral("unshare:")))
            GTEST_SKIP() << "no user namespaces here: " << output.toStdString();
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        return;
    }

    // Bring the namespace's loopback up.
    const int control = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    std::strcpy(request.ifr_name, "lo");
    ASSERT_EQ(ioctl(control, SIOCGIFFLAGS, &request), 0);
    request.ifr_flags |= IFF_UP;
    ASSERT_EQ(ioctl(control, SIOCSIFFLAGS, &request), 0);
    close(control);

    ScanPeer camera(ScanPeer::Kind::open, "127.0.0.5");
    ScanPeer recorder(ScanPeer::Kind::open, "127.0.0.2");
    ScanPeer silent(ScanPeer::Kind::silent, "127.0.0.4");
    ASSERT_NE(camera.port(), 0);
    const QList<std::uint16_t> ports{camera.port(), recorder.port(), silent.port()};

    // 127.0.0.0/29: hosts .1 to .6, and .1 is ours.
    const LocalIPv4Network lan{QStringLiteral("eth0"), QStringLiteral("127.0.0.1"), QStringLiteral("255.255.255.248"),
                               QStringLiteral("127.0.0.0"), 29, 6};
    LocalNetworkPortScanner scanner(std::make_shared<FakeNetworkEnumerator>(QList{lan}));
    auto scan = scanner.scan({ports, 0.75, 96, 16, 2048});
    const auto events = collect(*scan);
    ASSERT_FALSE(events.isEmpty());
    EXPECT_EQ(events.first().summary.totalTargets, 15);
    QStringList found;
    for (const LocalPortScanResult& result : foundResults(events))
        found.append(result.id());
    found.sort();
    QStringList expected{QStringLiteral("127.0.0.5:%1").arg(camera.port()), QStringLiteral("127.0.0.2:%1").arg(recorder.port())};
    expected.sort();
    EXPECT_EQ(found, expected);
    EXPECT_EQ(events.last(), LocalPortScanEvent::finished({QList{lan}, ports, 15, 2}));
}
