#include "NimbraDevice/NetworkConnectivity.h"

#include "NimbraDevice/NetworkInformationPathMonitor.h"
#include "Support/TestEnvironment.h"

#include <QList>

#include <gtest/gtest.h>

using namespace nimbra;

namespace {

class FakeMonitor : public PathMonitor {
public:
    void start(std::function<void(bool)> handler) override { m_handler = std::move(handler); }
    void cancel() override { cancelled = true; }
    // Delivers an update the way a monitor already under way would, cancelled or not.
    void deliver(bool satisfied) { m_handler(satisfied); }
    bool cancelled = false;

private:
    std::function<void(bool)> m_handler;
};

struct Monitors {
    QList<std::shared_ptr<FakeMonitor>> made;
    NetworkConnectivity::MakeMonitor factory()
    {
        return [this] {
            made.append(std::make_shared<FakeMonitor>());
            return made.last();
        };
    }
};

} // namespace

TEST(NetworkConnectivity, ReportsChangesOnly)
{
    Monitors monitors;
    NetworkConnectivity connectivity(monitors.factory());
    EXPECT_FALSE(connectivity.isOnline());
    QList<bool> changes;
    connectivity.startOnChange([&](bool online) { changes.append(online); });
    EXPECT_FALSE(connectivity.isOnline());

    monitors.made[0]->deliver(false);
    EXPECT_TRUE(changes.isEmpty());
    monitors.made[0]->deliver(true);
    monitors.made[0]->deliver(true);
    monitors.made[0]->deliver(false);
    EXPECT_EQ(changes, QList<bool>({true, false}));
}

TEST(NetworkConnectivity, IgnoresStoppedAndReplacedMonitors)
{
    Monitors monitors;
    NetworkConnectivity connectivity(monitors.factory());
    QList<std::pair<bool, bool>> updates;
    connectivity.start([&](bool online, bool changed) { updates.append({online, changed}); });
    monitors.made[0]->deliver(true);
    connectivity.start([&](bool online, bool changed) { updates.append({online, changed}); });
    EXPECT_TRUE(monitors.made[0]->cancelled);

    monitors.made[0]->deliver(false); // late update of the replaced monitor
    EXPECT_TRUE(connectivity.isOnline());
    monitors.made[1]->deliver(true);
    EXPECT_EQ(updates, (QList<std::pair<bool, bool>>{{true, true}, {true, false}}));

    connectivity.stop();
    EXPECT_TRUE(monitors.made[1]->cancelled);
    monitors.made[1]->deliver(false);
    EXPECT_TRUE(connectivity.isOnline());
    EXPECT_EQ(updates.size(), 2);
}

TEST(NetworkConnectivity, LetsAHandlerCallBackIn)
{
    Monitors monitors;
    NetworkConnectivity connectivity(monitors.factory());
    bool seen = false;
    connectivity.startOnChange([&](bool) {
        seen = connectivity.isOnline();
        connectivity.stop();
    });
    monitors.made[0]->deliver(true);
    EXPECT_TRUE(seen);
    EXPECT_TRUE(monitors.made[0]->cancelled);
}

TEST(NetworkConnectivity, LearnsTheCurrentStateAtStart)
{
    // Qt only signals changes; without a first report the tracker would stay offline for good.
    NetworkConnectivity connectivity;
    std::optional<bool> first;
    connectivity.start([&](bool online, bool) {
        if (!first)
            first = online;
    });
    ASSERT_TRUE(orlentis::test::waitUntil([&] { return first.has_value(); }));
    EXPECT_EQ(connectivity.isOnline(), *first);
}
