#include "OrlentisManaged/ManagedConfigurationController.h"
#include "OrlentisPlayback/ForegroundPlaybackCounter.h"
#include "OrlentisPlayback/ScreenSaverInhibitor.h"

#include "NimbraCore/NimbraLogger.h"
#include "Support/TestEnvironment.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QDBusUnixFileDescriptor>
#include <QDir>
#include <QMutex>
#include <QThread>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace orlentis;

namespace {

// A screen saver on the session bus that answers from its own thread and connection, as the
// desktop's would, and keeps the calls it got.
class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    QStringList calls() const
    {
        QMutexLocker lock(&m_mutex);
        return m_calls;
    }

public Q_SLOTS:
    uint Inhibit(const QString& application, const QString& reason)
    {
        QMutexLocker lock(&m_mutex);
        m_calls.append(QStringLiteral("Inhibit %1: %2").arg(application, reason));
        return ++m_cookie;
    }
    void UnInhibit(uint cookie)
    {
        QMutexLocker lock(&m_mutex);
        m_calls.append(QStringLiteral("UnInhibit %1").arg(cookie));
    }

private:
    mutable QMutex m_mutex;
    QStringList m_calls;
    uint m_cookie = 40;
};

// Runs the fake under a service name of its own, so the real desktop's service is never asked.
struct ScreenSaverService {
    static constexpr const char* kName = "org.freedesktop.ScreenSaver.OrlentisTest";
    QThread thread;
    FakeScreenSaver* fake = new FakeScreenSaver;
    QDBusConnection connection = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-screen-saver"));

    ScreenSaverService()
    {
        fake->moveToThread(&thread);
        thread.start();
        connection.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), fake, QDBusConnection::ExportAllSlots);
        connection.registerService(QString::fromLatin1(kName));
        ScreenSaverInhibitor::shared().setServiceName(QString::fromLatin1(kName));
    }
    ~ScreenSaverService()
    {
        ScreenSaverInhibitor::shared().setServiceName(QStringLiteral("org.freedesktop.ScreenSaver"));
        connection.unregisterService(QString::fromLatin1(kName));
        connection.unregisterObject(QStringLiteral("/org/freedesktop/ScreenSaver"));
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-screen-saver"));
        thread.quit();
        thread.wait();
        delete fake;
    }
};

// The desktop portal's Inhibit on the session bus, on a thread and connection of its own: each
// Inhibit answers with the request handle its token names, and a Close on a handle is kept.
class FakeInhibitPortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Inhibit")

public:
    QStringList calls() const
    {
        QMutexLocker lock(&m_mutex);
        return m_calls;
    }
    QStringList handles() const
    {
        QMutexLocker lock(&m_mutex);
        return m_handles;
    }
    QStringList closed() const
    {
        QMutexLocker lock(&m_mutex);
        return m_closed;
    }
    void recordClose(const QString& path)
    {
        QMutexLocker lock(&m_mutex);
        m_closed.append(path);
    }

public Q_SLOTS:
    QDBusObjectPath Inhibit(const QString& window, uint flags, const QVariantMap& options)
    {
        QString sender = message().service().mid(1);
        sender.replace(u'.', u'_');
        const QString handle = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                                   .arg(sender, options.value(QStringLiteral("handle_token")).toString());
        QMutexLocker lock(&m_mutex);
        m_calls.append(QStringLiteral("Inhibit '%1' %2: %3").arg(window).arg(flags).arg(options.value(QStringLiteral("reason")).toString()));
        m_handles.append(handle);
        return QDBusObjectPath(handle);
    }

private:
    mutable QMutex m_mutex;
    QStringList m_calls;
    QStringList m_handles;
    QStringList m_closed;
};

// The portal's request objects: every path under the request folder answers Close.
class FakePortalRequests : public QDBusVirtualObject {
public:
    FakePortalRequests(FakeInhibitPortal& portal, const QDBusConnection& connection)
        : m_portal(portal), m_connection(connection)
    {
    }
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override
    {
        if (message.interface() != u"org.freedesktop.portal.Request" || message.member() != u"Close")
            return false;
        m_portal.recordClose(message.path());
        m_connection.send(message.createReply());
        return true;
    }

private:
    FakeInhibitPortal& m_portal;
    QDBusConnection m_connection;
};

// Runs the fake portal under a name of its own, beside a screen-saver name nobody owns.
struct InhibitPortalService {
    static constexpr const char* kName = "org.freedesktop.portal.Desktop.OrlentisTest";
    QThread thread;
    FakeInhibitPortal* fake = new FakeInhibitPortal;
    QDBusConnection connection = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-portal"));
    FakePortalRequests* requests = new FakePortalRequests(*fake, connection);

    InhibitPortalService()
    {
        // Registered before it moves: the connection gives it a child of its own, which moves with it.
        connection.registerVirtualObject(QStringLiteral("/org/freedesktop/portal/desktop/request"), requests,
                                         QDBusConnection::SubPath);
        fake->moveToThread(&thread);
        requests->moveToThread(&thread);
        thread.start();
        connection.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), fake, QDBusConnection::ExportAllSlots);
        connection.registerService(QString::fromLatin1(kName));
        ScreenSaverInhibitor::shared().setServiceName(QStringLiteral("org.freedesktop.ScreenSaver.Nobody"));
        ScreenSaverInhibitor::shared().setPortalServiceName(QString::fromLatin1(kName));
    }
    ~InhibitPortalService()
    {
        ScreenSaverInhibitor::shared().setServiceName(QStringLiteral("org.freedesktop.ScreenSaver"));
        ScreenSaverInhibitor::shared().setPortalServiceName(QStringLiteral("org.freedesktop.portal.Desktop"));
        connection.unregisterService(QString::fromLatin1(kName));
        connection.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop/request"));
        connection.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-portal"));
        thread.quit();
        thread.wait();
        delete requests;
        delete fake;
    }
};

bool hasSessionBus()
{
    return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") && QDBusConnection::sessionBus().isConnected();
}

// logind's manager on the bus the test was given as its system bus: each Inhibit hands out the
// write end of a pipe and keeps the read end, which reads end-of-file once every copy of the
// descriptor it gave is closed, as logind sees an inhibitor end.
class FakeLogind : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public:
    ~FakeLogind() override
    {
        for (int fd : m_readEnds)
            ::close(fd);
    }
    QStringList calls() const
    {
        QMutexLocker lock(&m_mutex);
        return m_calls;
    }
    // Whether the inhibitor handed out last is still held by someone.
    bool lastIsHeld() const
    {
        QMutexLocker lock(&m_mutex);
        if (m_readEnds.isEmpty())
            return false;
        pollfd poll{.fd = m_readEnds.last(), .events = POLLIN, .revents = 0};
        return ::poll(&poll, 1, 0) == 0;
    }
    // How many descriptors on the machine hold the write end handed out last: the reply that
    // carried it keeps a copy until it is sent and freed on the fake's thread, and the bus daemon
    // one until it has passed the reply on.
    int holdersOfLast() const
    {
        QMutexLocker lock(&m_mutex);
        struct stat pipe{};
        if (m_readEnds.isEmpty() || ::fstat(m_readEnds.last(), &pipe) != 0)
            return 0;
        int holders = 0;
        for (const QString& process : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            // "self" and "thread-self" are this process again.
            bool isProcess = false;
            process.toUInt(&isProcess);
            if (!isProcess)
                continue;
            const QString folder = QStringLiteral("/proc/") + process + QStringLiteral("/fd/");
            for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::System)) {
                struct stat entry{};
                if (::stat(QFile::encodeName(folder + name).constData(), &entry) == 0 && entry.st_dev == pipe.st_dev
                    && entry.st_ino == pipe.st_ino)
                    ++holders;
            }
        }
        return holders - 1; // the fake's own read end
    }

public Q_SLOTS:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why, const QString& mode)
    {
        QMutexLocker lock(&m_mutex);
        m_calls.append(QStringList{what, who, why, mode}.join(u'|'));
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return {};
        m_readEnds.append(fds[0]);
        QDBusUnixFileDescriptor handed(fds[1]); // a duplicate goes out with the answer
        ::close(fds[1]);
        return handed;
    }

private:
    mutable QMutex m_mutex;
    QStringList m_calls;
    QList<int> m_readEnds;
};

// The fake logind runs on the test's system bus, which the test set-up points at a private bus;
// it never asks the machine's own logind.
struct LogindService {
    QThread thread;
    FakeLogind* fake = new FakeLogind;
    QDBusConnection connection = QDBusConnection::connectToBus(QDBusConnection::SystemBus, QStringLiteral("fake-logind"));

    LogindService()
    {
        fake->moveToThread(&thread);
        thread.start();
        connection.registerObject(QStringLiteral("/org/freedesktop/login1"), fake, QDBusConnection::ExportAllSlots);
        connection.registerService(QStringLiteral("org.freedesktop.login1"));
    }
    ~LogindService()
    {
        connection.unregisterService(QStringLiteral("org.freedesktop.login1"));
        connection.unregisterObject(QStringLiteral("/org/freedesktop/login1"));
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-logind"));
        thread.quit();
        thread.wait();
        delete fake;
    }
};

bool hasPrivateSystemBus()
{
    const QByteArray system = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
    return hasSessionBus() && !system.isEmpty() && system == qgetenv("DBUS_SESSION_BUS_ADDRESS");
}

} // namespace

TEST(IdleInhibitor, TheManagedDisplayAndForegroundPlaybackShareOneInhibition)
{
    if (!hasSessionBus())
        GTEST_SKIP() << "needs a session bus (run under dbus-run-session)";
    ScreenSaverService service;
    ASSERT_TRUE(service.connection.isConnected());
    auto& inhibitor = ScreenSaverInhibitor::shared();

    IdleSleepAssertion managed;
    managed.take();
    managed.take(); // taken once, not stacked
    EXPECT_TRUE(inhibitor.isInhibiting());
    ForegroundPlaybackCounter::viewAppeared();
    ForegroundPlaybackCounter::viewDisappeared();
    EXPECT_TRUE(inhibitor.isInhibiting()); // the managed display still holds it
    EXPECT_EQ(service.fake->calls().size(), 1);
    EXPECT_TRUE(service.fake->calls().value(0).endsWith(QStringLiteral(": Orlentis live playback")));

    managed.release();
    managed.release(); // released once
    EXPECT_FALSE(inhibitor.isInhibiting());
    EXPECT_EQ(service.fake->calls().value(1), QStringLiteral("UnInhibit 41"));

    // The foreground count alone holds and releases it too, with its own reason.
    ForegroundPlaybackCounter::viewAppeared();
    EXPECT_TRUE(inhibitor.isInhibiting());
    ForegroundPlaybackCounter::viewDisappeared();
    EXPECT_FALSE(inhibitor.isInhibiting());
    const QStringList calls = service.fake->calls();
    ASSERT_EQ(calls.size(), 4);
    EXPECT_TRUE(calls[2].endsWith(QStringLiteral(": Playing live camera video")));
    EXPECT_EQ(calls[3], QStringLiteral("UnInhibit 42"));
}

TEST(IdleInhibitor, TheManagedDisplayHoldsALogindIdleInhibitorBesideTheScreenSaver)
{
    if (!hasPrivateSystemBus())
        GTEST_SKIP() << "needs a private bus given as both session and system bus";
    ScreenSaverService screenSaver;
    LogindService logind;
    ASSERT_TRUE(logind.connection.isConnected());

    IdleSleepAssertion managed;
    managed.take();
    managed.take();
    EXPECT_TRUE(ScreenSaverInhibitor::shared().isInhibiting());
    EXPECT_TRUE(managed.holdsLogindInhibitor());
    EXPECT_EQ(logind.fake->calls(), QStringList{QStringLiteral("idle:sleep|Orlentis|Orlentis managed display|block")});
    EXPECT_TRUE(logind.fake->lastIsHeld());

    // Ours is the only copy left once the fake's reply has gone; closing it must end the inhibitor.
    ASSERT_TRUE(test::waitUntil([&] { return logind.fake->holdersOfLast() == 1; }))
        << "holders of the descriptor: " << logind.fake->holdersOfLast();
    managed.release();
    EXPECT_FALSE(managed.holdsLogindInhibitor());
    EXPECT_FALSE(logind.fake->lastIsHeld()) << "the descriptor is closed at once, so logind ends the inhibitor";
    EXPECT_FALSE(ScreenSaverInhibitor::shared().isInhibiting());

    // Taken again after an end: a fresh inhibitor; the assertion's end releases it too.
    {
        IdleSleepAssertion again;
        again.take();
        EXPECT_TRUE(logind.fake->lastIsHeld());
        ASSERT_TRUE(test::waitUntil([&] { return logind.fake->holdersOfLast() == 1; }));
    }
    EXPECT_EQ(logind.fake->calls().size(), 2);
    EXPECT_FALSE(logind.fake->lastIsHeld());
}

TEST(IdleInhibitor, WithoutAScreenSaverTheDesktopPortalHoldsTheIdle)
{
    if (!hasSessionBus())
        GTEST_SKIP() << "needs a session bus (run under dbus-run-session)";
    InhibitPortalService portal;
    ASSERT_TRUE(portal.connection.isConnected());
    struct LogLines {
        QMutex mutex;
        QStringList lines;
        LogLines()
        {
            nimbra::NimbraLogger::setSink([this](nimbra::NimbraLogger::Level, const QString&, const QString& message) {
                QMutexLocker lock(&mutex);
                lines.append(message);
            });
        }
        ~LogLines() { nimbra::NimbraLogger::setSink({}); }
        QStringList said(const QString& part)
        {
            QMutexLocker lock(&mutex);
            return lines.filter(part);
        }
    } log;
    auto& inhibitor = ScreenSaverInhibitor::shared();

    IdleSleepAssertion managed;
    managed.take();
    ForegroundPlaybackCounter::viewAppeared(); // the second holder shares the one hold
    ASSERT_TRUE(test::waitUntil([&] { return inhibitor.isInhibiting(); }));
    EXPECT_EQ(portal.fake->calls(), QStringList{QStringLiteral("Inhibit '' 8: Orlentis live playback")});
    EXPECT_EQ(log.said(QStringLiteral("through the desktop portal")).size(), 1);
    ForegroundPlaybackCounter::viewDisappeared();
    EXPECT_TRUE(portal.fake->closed().isEmpty());
    managed.release();
    EXPECT_FALSE(inhibitor.isInhibiting());
    ASSERT_TRUE(test::waitUntil([&] { return portal.fake->closed().size() == 1; }));
    EXPECT_EQ(portal.fake->closed(), portal.fake->handles());

    // Released before the portal answered: the handle that comes back is closed at once.
    ForegroundPlaybackCounter::viewAppeared();
    ForegroundPlaybackCounter::viewDisappeared();
    ASSERT_TRUE(test::waitUntil([&] { return portal.fake->closed().size() == 2; }));
    EXPECT_EQ(portal.fake->closed(), portal.fake->handles());
    EXPECT_EQ(portal.fake->calls().value(1), QStringLiteral("Inhibit '' 8: Playing live camera video"));
    EXPECT_FALSE(inhibitor.isInhibiting());
}

TEST(IdleInhibitor, WithoutTheServiceNothingIsHeld)
{
    if (!hasSessionBus())
        GTEST_SKIP() << "needs a session bus (run under dbus-run-session)";
    auto& inhibitor = ScreenSaverInhibitor::shared();
    inhibitor.setServiceName(QStringLiteral("org.freedesktop.ScreenSaver.Nobody"));
    IdleSleepAssertion managed;
    managed.take();
    EXPECT_TRUE(managed.isHeld());
    EXPECT_FALSE(inhibitor.isInhibiting());
    EXPECT_FALSE(managed.holdsLogindInhibitor());
    managed.release();
    inhibitor.setServiceName(QStringLiteral("org.freedesktop.ScreenSaver"));
}

#include "IdleInhibitorTests.moc"
