#include "Support/TestEnvironment.h"

#include "NimbraCore/ProcessWide.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QThread>

#include <memory>

namespace orlentis::test {

namespace {
std::unique_ptr<QTemporaryDir> g_home;
QString g_root;
}

void TemporaryHomeListener::OnTestStart(const ::testing::TestInfo&)
{
    // A test run again in a process of its own may be handed the home of the run that started it.
    g_root = qEnvironmentVariable(kTestHomeVariable);
    if (g_root.isEmpty()) {
        g_home = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/orlentis-test-XXXXXX"));
        g_root = g_home->path();
    }
    const QString root = g_root;
    for (const char* sub : {"config", "cache", "data", "state", "runtime"})
        QDir(root).mkpath(QString::fromLatin1(sub));
    qputenv("HOME", root.toUtf8());
    qputenv("XDG_CONFIG_HOME", (root + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_CACHE_HOME", (root + QStringLiteral("/cache")).toUtf8());
    qputenv("XDG_DATA_HOME", (root + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_STATE_HOME", (root + QStringLiteral("/state")).toUtf8());
    // Stores, folders and caches made by an earlier case of this process are made again, from
    // this case's home, when it first uses them.
    nimbra::ProcessWideInstances::forgetAll();
}

void TemporaryHomeListener::OnTestEnd(const ::testing::TestInfo&)
{
    g_home.reset();
    g_root.clear();
}

QString temporaryHome()
{
    return g_root;
}

bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

NoSystemBus::NoSystemBus()
    : m_previous(qgetenv("DBUS_SYSTEM_BUS_ADDRESS"))
{
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + temporaryHome().toUtf8() + "/no-bus");
}

NoSystemBus::~NoSystemBus()
{
    if (m_previous.isNull())
        qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    else
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_previous);
}

} // namespace orlentis::test
