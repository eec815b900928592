#include "OrlentisManaged/ManagedConfigurationController.h"
#include "OrlentisPlayback/ForegroundPlaybackCounter.h"
#include "OrlentisPlayback/ScreenSaverInhibitor.h"

#include "Support/TestEnvironment.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QMutex>
#include <QThread>

#include <gtest/gtest.h>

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

bool hasSessionBus()
{
    return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") && QDBusConnection::sessionBus().isConnected();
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
    managed.release();
    inhibitor.setServiceName(QStringLiteral("org.freedesktop.ScreenSaver"));
}

#include "IdleInhibitorTests.moc"
