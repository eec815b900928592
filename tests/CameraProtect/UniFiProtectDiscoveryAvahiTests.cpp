#include "CameraProtect/UniFiProtectDiscoveryStore.h"

#include "Support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace orlentis;

namespace {

// An Avahi daemon of our own: a private system bus, and the daemon in a network namespace of its
// own with only loopback (multicast on), so nothing is announced on the machine's networks and no
// daemon the machine runs is disturbed. Needs root, ip, unshare, dbus-daemon and avahi-daemon.
class PrivateAvahi {
public:
    PrivateAvahi()
    {
        if (::geteuid() != 0)
            return;
        for (const char* tool : {"ip", "unshare", "dbus-daemon", "avahi-daemon", "avahi-publish"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                return;
        }
        // The C library of D-Bus reads the system bus address once per process: every daemon of
        // this process listens at the same path.
        m_path = QDir::tempPath() + QStringLiteral("/orlentis-protect-avahi-%1").arg(::getpid());
        QDir(m_path).removeRecursively();
        QDir().mkpath(m_path);
        QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                                   | QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup);
        m_busAddress = QStringLiteral("unix:path=") + m_path + QStringLiteral("/bus");
        m_namespace = QStringLiteral("orlentis-protect-%1").arg(::getpid());
        const QString script = QStringLiteral(R"sh(set -e
W="%1"; NS="%2"
dbus-daemon --config-file=/usr/share/dbus-1/system.conf --address="unix:path=$W/bus" --nopidfile --fork --print-pid > "$W/dbus.pid"
ip netns add "$NS"
ip -n "$NS" link set lo up
ip -n "$NS" link set lo multicast on
printf '[server]\nhost-name=consoletest\nuse-ipv6=no\nallow-interfaces=lo\nenable-dbus=yes\n[publish]\npublish-workstation=no\n' > "$W/avahi.conf"
mkdir -p /run/avahi-daemon
DBUS_SYSTEM_BUS_ADDRESS="unix:path=$W/bus" ip netns exec "$NS" unshare -m sh -c \
  "mount -t tmpfs tmpfs /run/avahi-daemon && exec avahi-daemon -f $W/avahi.conf --no-drop-root --no-chroot --no-rlimits" \
  > "$W/avahi.log" 2>&1 &
echo $! > "$W/avahi.pid"
for i in $(seq 1 200); do grep -q 'startup complete' "$W/avahi.log" && exit 0; sleep 0.05; done
exit 1
)sh")
                                   .arg(m_path, m_namespace);
        m_ready = QProcess::execute(QStringLiteral("bash"), {QStringLiteral("-c"), script}) == 0;
        if (m_ready)
            qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_busAddress.toUtf8());
    }

    ~PrivateAvahi()
    {
        if (m_namespace.isEmpty())
            return;
        const QString script = QStringLiteral(R"sh(W="%1"; NS="%2"
[ -s "$W/avahi.pid" ] && kill "$(cat "$W/avahi.pid")" 2>/dev/null
[ -s "$W/dbus.pid" ] && kill "$(cat "$W/dbus.pid")" 2>/dev/null
sleep 0.2
ip netns del "$NS" 2>/dev/null
true)sh")
                                   .arg(m_path, m_namespace);
        QProcess::execute(QStringLiteral("bash"), {QStringLiteral("-c"), script});
        QDir(m_path).removeRecursively();
    }

    bool isReady() const { return m_ready; }

    // avahi-publish of one service; killing the process withdraws it.
    std::unique_ptr<QProcess> publish(const QStringList& arguments) const
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_busAddress);
        process->setProcessEnvironment(environment);
        process->start(QStringLiteral("avahi-publish"), arguments);
        process->waitForStarted();
        return process;
    }

private:
    QString m_path;
    QString m_busAddress;
    QString m_namespace;
    bool m_ready = false;
};

} // namespace

TEST(UniFiProtectDiscoveryAvahi, PublishedConsoleAppearsWithItsIdentityAndLeavesWithItsPublisher)
{
    PrivateAvahi avahi;
    if (!avahi.isReady())
        GTEST_SKIP() << "needs root and the Avahi daemon to run one in a network namespace";
    UniFiProtectDiscoveryStore store(UniFiProtectDiscoveryStore::Options{});
    store.start();
    auto publisher = avahi.publish({QStringLiteral("-s"), QStringLiteral("Console"), QStringLiteral("_uum._tcp"), QStringLiteral("0"),
                                    QStringLiteral("hardwareId=HW1"), QStringLiteral("mac=AA:BB:CC:00:11:22")});
    ASSERT_TRUE(test::waitUntil([&] { return !store.systems().isEmpty(); }, 20000)) << store.lastError().value_or(QString()).toStdString();
    const auto& found = store.systems().first();
    EXPECT_EQ(found.name, QStringLiteral("Console"));
    EXPECT_EQ(found.port, 443);
    EXPECT_EQ(found.host, QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(found.identity.has_value());
    EXPECT_EQ(found.identity->hardwareID, std::optional(QStringLiteral("HW1")));
    EXPECT_EQ(found.identity->macAddress, std::optional(QStringLiteral("AA:BB:CC:00:11:22")));
    EXPECT_EQ(found.discoveryKey(), QStringLiteral("hw1"));

    publisher->kill();
    publisher->waitForFinished();
    EXPECT_TRUE(test::waitUntil([&] { return store.systems().isEmpty(); }, 20000));
    store.stop();
}
