#include "CameraNetwork/LocalPortScanStore.h"
#include "ScanPeers.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace orlentis;
using namespace orlentis::test;

namespace {

LocalPortScanResult result(const char* host, std::uint16_t port)
{
    return {QString::fromLatin1(host), port, QStringLiteral("eth0"), QStringLiteral("192.168.1.0")};
}

LocalNetworkPortScanner loopbackScanner(QList<LocalIPv4Network> networks = {loopbackNetwork()})
{
    return LocalNetworkPortScanner(std::make_shared<FakeNetworkEnumerator>(std::move(networks)));
}

} // namespace

TEST(LocalPortScanStore, OrdersResultsByAddressValue)
{
    QList<LocalPortScanResult> results{result("192.168.1.10", 554), result("192.168.1.2", 554), result("10.0.0.3", 80),
                                       result("192.168.1.2", 80)};
    std::sort(results.begin(), results.end(), LocalPortScanStore::resultPrecedes);
    QStringList ids;
    for (const auto& r : results)
        ids.append(r.id());
    EXPECT_EQ(ids, (QStringList{"10.0.0.3:80", "192.168.1.2:80", "192.168.1.2:554", "192.168.1.10:554"}));
}

TEST(LocalPortScanStore, FinishedScanShowsOneRowPerServiceAndAMatchingCount)
{
    ScanPeer open(ScanPeer::Kind::open);
    ScanPeer other(ScanPeer::Kind::open);
    // The same network on two interfaces and a repeated port report each service several times.
    LocalIPv4Network wired = loopbackNetwork(QStringLiteral("eth0"));
    LocalIPv4Network wireless = loopbackNetwork(QStringLiteral("wlan0"));
    LocalPortScanStore store(loopbackScanner({wired, wireless}));
    EXPECT_FALSE(store.isScanning());
    EXPECT_FALSE(store.hasScanned());

    int resultChanges = 0;
    QObject::connect(&store, &LocalPortScanStore::resultsChanged, [&] { ++resultChanges; });
    store.start({{open.port(), other.port(), open.port()}, 0.75, 8, 16, 2048});
    EXPECT_TRUE(store.isScanning());
    EXPECT_EQ(store.summary().ports, (QList<std::uint16_t>{open.port(), other.port(), open.port()}));
    ASSERT_TRUE(waitUntil([&] { return store.hasScanned(); }));

    EXPECT_FALSE(store.isScanning());
    ASSERT_EQ(store.results().size(), 2);
    EXPECT_EQ(resultChanges, 2);
    EXPECT_EQ(store.progress(), (LocalPortScanProgress{6, 6, 2}));
    EXPECT_EQ(store.summary().foundCount, 2);
    EXPECT_EQ(store.summary().totalTargets, 6);
    EXPECT_EQ(store.lastError(), std::nullopt);
    const auto first = std::min(open.port(), other.port());
    EXPECT_EQ(store.results().first().id(), QStringLiteral("127.0.0.1:%1").arg(first));
}

TEST(LocalPortScanStore, OnlyTheSecondOfTwoQuickStartsApplies)
{
    ScanPeer first(ScanPeer::Kind::open);
    ScanPeer second(ScanPeer::Kind::open);
    LocalPortScanStore store(loopbackScanner());
    store.start({{first.port()}, 0.75, 8, 16, 2048});
    store.start({{second.port()}, 0.75, 8, 16, 2048});
    ASSERT_TRUE(waitUntil([&] { return store.hasScanned(); }));
    // Let anything the first scan might still deliver arrive.
    waitUntil([] { return false; }, 200);
    ASSERT_EQ(store.results().size(), 1);
    EXPECT_EQ(store.results().first().port, second.port());
    EXPECT_EQ(store.summary().ports, QList<std::uint16_t>{second.port()});
    EXPECT_EQ(store.progress(), (LocalPortScanProgress{1, 1, 1}));
}

TEST(LocalPortScanStore, FailureBecomesTheLastError)
{
    LocalPortScanStore store(loopbackScanner());
    store.start({{0}, 0.75, 8, 16, 2048});
    EXPECT_TRUE(store.isScanning());
    ASSERT_TRUE(waitUntil([&] { return store.hasScanned(); }));
    EXPECT_FALSE(store.isScanning());
    EXPECT_EQ(store.lastError(), QStringLiteral("No TCP ports were provided for the scan."));
    EXPECT_TRUE(store.summary().ports.isEmpty());

    LocalPortScanStore offline(loopbackScanner({}));
    offline.start({{554}, 0.75, 8, 16, 2048});
    ASSERT_TRUE(waitUntil([&] { return offline.hasScanned(); }));
    EXPECT_EQ(offline.lastError(), QStringLiteral("No local IPv4 networks are available to scan."));
}

TEST(LocalPortScanStore, CancelKeepsWhatWasFoundAndIgnoresTheScansEnd)
{
    ScanPeer open(ScanPeer::Kind::open);
    ScanPeer silent(ScanPeer::Kind::silent);
    LocalPortScanStore store(loopbackScanner());

    int changes = 0;
    for (auto signal : {&LocalPortScanStore::isScanningChanged, &LocalPortScanStore::hasScannedChanged,
                        &LocalPortScanStore::resultsChanged, &LocalPortScanStore::progressChanged,
                        &LocalPortScanStore::summaryChanged, &LocalPortScanStore::lastErrorChanged})
        QObject::connect(&store, signal, [&] { ++changes; });
    store.cancel();
    EXPECT_EQ(changes, 0);

    QList<std::uint16_t> ports{open.port()};
    ports.append(QList<std::uint16_t>(10, silent.port()));
    store.start({ports, 30, 2, 16, 2048});
    ASSERT_TRUE(waitUntil([&] { return store.results().size() == 1; }));
    store.cancel();
    EXPECT_FALSE(store.isScanning());
    waitUntil([] { return false; }, 200);
    EXPECT_FALSE(store.hasScanned());
    EXPECT_EQ(store.results().size(), 1);
    EXPECT_EQ(store.progress().foundCount, 1);
}
