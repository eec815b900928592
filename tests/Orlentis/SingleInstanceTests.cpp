// One instance per session and per settings file: a launch that races a starting instance, one
// from another runtime folder on the same settings, and one whose lock cannot be made.

#include "Orlentis/SingleInstance.h"

#include "Support/TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>
#include <QUuid>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <memory>
#include <optional>
#include <thread>

using namespace orlentis;
using orlentis::test::temporaryHome;

namespace {

QString privateFolder(const QString& name)
{
    const QString folder = temporaryHome() + u'/' + name;
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return folder;
}

// An instance that has its lock and starts listening only `after` the later launch began: it
// answers the first request it gets with "ok". What it got is in `received`.
class StartingInstance {
public:
    StartingInstance(const QString& socketPath, std::chrono::milliseconds after)
        : m_thread(QThread::create([this, socketPath, after] {
            std::this_thread::sleep_for(after);
            QLocalServer server;
            QLocalServer::removeServer(socketPath);
            if (!server.listen(socketPath) || !server.waitForNewConnection(10000))
                return;
            QLocalSocket* socket = server.nextPendingConnection();
            while (!socket->canReadLine() && socket->waitForReadyRead(5000)) {
            }
            received = socket->readLine();
            socket->write("ok\n");
            socket->waitForBytesWritten(5000);
            socket->disconnectFromServer();
        }))
    {
        m_thread->start();
    }
    ~StartingInstance() { m_thread->wait(); }

    QByteArray received;

private:
    std::unique_ptr<QThread> m_thread;
};

} // namespace

// A launch that meets the running instance before it listens hands over as soon as it does.
TEST(SingleInstance, ALaunchRacingAStartingInstanceHandsOver)
{
    const QString folder = privateFolder(QStringLiteral("runtime-race"));
    QLockFile running(folder + QStringLiteral("/instance.lock"));
    ASSERT_TRUE(running.tryLock(0));
    SingleInstance::Outcome outcome;
    {
        StartingInstance first(folder + QStringLiteral("/instance.socket"), std::chrono::milliseconds(300));
        SingleInstance later(folder, temporaryHome() + QStringLiteral("/config-race/defaults.sqlite"));
        outcome = later.claim(LaunchRequest{});
        EXPECT_EQ(later.errorMessage(), QString());
    }
    EXPECT_EQ(outcome, SingleInstance::Outcome::handedOver);
}

// Another runtime folder, the same settings file: the launch hands over to the instance that
// uses the file; an instance that does not answer is said, and the file is not taken.
TEST(SingleInstance, OneSettingsFileIsUsedByOneInstanceWhateverItsRuntimeFolder)
{
    const QString settings = privateFolder(QStringLiteral("config-shared")) + QStringLiteral("/defaults.sqlite");
    SingleInstance first(privateFolder(QStringLiteral("runtime-a")), settings);
    ASSERT_EQ(first.claim(LaunchRequest{}), SingleInstance::Outcome::primary) << first.errorMessage().toStdString();
    std::optional<LaunchRequest> received;
    QObject::connect(&first, &SingleInstance::requestReceived, [&](const LaunchRequest& request) { received = request; });

    const QUuid camera = QUuid::createUuid();
    std::optional<SingleInstance::Outcome> outcome;
    std::unique_ptr<QThread> later(QThread::create([&] {
        SingleInstance second(privateFolder(QStringLiteral("runtime-b")), settings);
        outcome = second.claim(*LaunchRequest::parse({QStringLiteral("--camera"), camera.toString(QUuid::WithoutBraces)}));
    }));
    later->start();
    const bool answered = test::waitUntil([&] { return received.has_value(); }, 15000);
    later->wait();
    ASSERT_TRUE(answered);
    EXPECT_EQ(outcome, SingleInstance::Outcome::handedOver);
    EXPECT_EQ(received->kind, LaunchRequest::Kind::camera);
    EXPECT_EQ(received->id, camera);

    // The instance that holds the file stops answering (it is quitting): the launch says why it
    // does not start, instead of writing the same file.
    first.stopListening();
    SingleInstance third(privateFolder(QStringLiteral("runtime-c")), settings);
    EXPECT_EQ(third.claim(LaunchRequest{}), SingleInstance::Outcome::failed);
    EXPECT_EQ(third.errorMessage(),
              QStringLiteral("Orlentis could not start: another Orlentis uses the settings in %1 and does not answer, "
                             "and one settings file is used by one Orlentis at a time.")
                  .arg(QFileInfo(settings).absolutePath()));
}

// A lock that cannot be written (a full disk; here a file size limit of nothing, which fails the
// same write) is said as such, at once, not as an instance that does not answer.
TEST(SingleInstance, ALockThatCannotBeWrittenIsSaid)
{
    const QString folder = privateFolder(QStringLiteral("runtime-full"));
    SingleInstance instance(folder, QString());
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous {};
    ::sigaction(SIGXFSZ, &ignore, &previous);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit nothing = saved;
    nothing.rlim_cur = 0;
    ::setrlimit(RLIMIT_FSIZE, &nothing);
    QElapsedTimer timer;
    timer.start();
    const auto outcome = instance.claim(LaunchRequest{});
    const qint64 took = timer.elapsed();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::sigaction(SIGXFSZ, &previous, nullptr);
    EXPECT_EQ(outcome, SingleInstance::Outcome::failed);
    EXPECT_EQ(instance.errorMessage(),
              QStringLiteral("Orlentis could not start: its lock file could not be made because the disk that holds %1 is full.")
                  .arg(folder));
    EXPECT_LT(took, qint64(std::chrono::milliseconds(SingleInstance::kTerminatingWait).count())) << "said at once";
}
