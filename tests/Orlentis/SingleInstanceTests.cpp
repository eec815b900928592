// One instance per session and per settings file: a launch that races a starting instance, one
// from another runtime folder on the same settings, and one whose lock cannot be made.

#include "Orlentis/SingleInstance.h"

#include "Support/FileSizeLimit.h"
#include "Support/TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QSemaphore>
#include <QThread>
#include <QUuid>

#include <gtest/gtest.h>

#include <atomic>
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

// A running instance whose GUI thread is busy: it takes each request `answerAfter` after it came,
// then answers "ok". Every request it got is in `received` once it has stopped.
class BusyInstance {
public:
    BusyInstance(const QString& socketPath, std::chrono::milliseconds answerAfter)
        : m_thread(QThread::create([this, socketPath, answerAfter] {
            QLocalServer server;
            QLocalServer::removeServer(socketPath);
            m_listening = server.listen(socketPath);
            m_ready.release();
            while (m_listening) {
                if (!server.hasPendingConnections() && !server.waitForNewConnection(100)) {
                    if (m_stop)
                        return;
                    continue;
                }
                QLocalSocket* socket = server.nextPendingConnection();
                while (!socket->canReadLine() && socket->waitForReadyRead(5000)) {
                }
                received.append(socket->readLine());
                std::this_thread::sleep_for(answerAfter);
                socket->write("ok\n");
                socket->waitForBytesWritten(5000);
                socket->disconnectFromServer();
                delete socket;
            }
        }))
    {
        m_thread->start();
        m_ready.acquire();
    }
    ~BusyInstance() { stop(); }
    bool listening() const { return m_listening; }
    // Takes what is still waiting, then stops.
    void stop()
    {
        m_stop = true;
        m_thread->wait();
    }

    QList<QByteArray> received;

private:
    std::atomic<bool> m_listening = false;
    std::atomic<bool> m_stop = false;
    QSemaphore m_ready;
    std::unique_ptr<QThread> m_thread;
};

// The lock file a killed instance leaves: its process's number, now of no process, and the mode
// `mode`.
void leaveStaleLock(const QString& path, QFile::Permissions mode)
{
    QByteArray contents;
    {
        QLockFile lock(path);
        ASSERT_TRUE(lock.tryLock(0));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        contents = file.readAll();
    }
    QProcess ended;
    ended.start(QStringLiteral("true"));
    ASSERT_TRUE(ended.waitForStarted());
    const qint64 pid = ended.processId();
    ASSERT_TRUE(ended.waitForFinished());
    contents = QByteArray::number(pid) + contents.mid(contents.indexOf('\n'));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
    file.close();
    ASSERT_TRUE(QFile::setPermissions(path, mode));
}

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
    ASSERT_TRUE(first.listen()) << first.errorMessage().toStdString();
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

// A lock that cannot be written (here under a file size limit of nothing) is said as such, with the
// limit named, at once, not as an instance that does not answer nor as a full disk.
TEST(SingleInstance, ALockThatCannotBeWrittenIsSaid)
{
    const QString folder = privateFolder(QStringLiteral("runtime-full"));
    SingleInstance instance(folder, QString());
    QElapsedTimer timer;
    timer.start();
    const auto outcome = [&] {
        const test::FileSizeLimit nothing;
        return instance.claim(LaunchRequest{});
    }();
    const qint64 took = timer.elapsed();
    EXPECT_EQ(outcome, SingleInstance::Outcome::failed);
    EXPECT_EQ(instance.errorMessage(),
              QStringLiteral("Orlentis could not start: its lock file could not be made because no file in %1 can grow "
                             "past the file size limit set for Orlentis (ulimit -f).")
                  .arg(folder));
    EXPECT_LT(took, qint64(std::chrono::milliseconds(SingleInstance::kTerminatingWait).count())) << "said at once";
}

// A request is delivered once: an instance too busy to answer within the first wait carries it out
// once, and the launch that waited longer is handed over.
TEST(SingleInstance, ARequestIsDeliveredOnceHoweverLongTheInstanceTakesToAnswer)
{
    const QString folder = privateFolder(QStringLiteral("runtime-busy"));
    QLockFile running(folder + QStringLiteral("/instance.lock"));
    ASSERT_TRUE(running.tryLock(0));
    BusyInstance busy(folder + QStringLiteral("/instance.socket"), std::chrono::milliseconds(6000));
    ASSERT_TRUE(busy.listening());
    SingleInstance later(folder, QString());
    const QUuid camera = QUuid::createUuid();
    const auto outcome = later.claim(*LaunchRequest::parse({QStringLiteral("--camera"), camera.toString()}));
    busy.stop();
    EXPECT_EQ(outcome, SingleInstance::Outcome::handedOver) << later.errorMessage().toStdString();
    ASSERT_EQ(busy.received.size(), 1) << "the same request was sent " << busy.received.size() << " times";
    EXPECT_TRUE(busy.received.first().contains(camera.toString(QUuid::WithoutBraces).toUpper().toUtf8()));
}

// The locks of an instance that was killed are stale whatever their mode: a read-only one does not
// keep the next launch out ("does not answer" while nothing runs).
TEST(SingleInstance, AStaleReadOnlyLockOfAKilledInstanceIsTakenOver)
{
    const QString folder = privateFolder(QStringLiteral("runtime-stale"));
    leaveStaleLock(folder + QStringLiteral("/instance.lock"), QFileDevice::ReadOwner);
    SingleInstance next(folder, temporaryHome() + QStringLiteral("/config-stale/defaults.sqlite"));
    EXPECT_EQ(next.claim(LaunchRequest{}), SingleInstance::Outcome::primary) << next.errorMessage().toStdString();
}

// A settings lock that cannot be written still keeps a second instance off the file: the first
// takes it through a descriptor for reading, and a launch from another runtime folder does not run
// on the same file beside it.
TEST(SingleInstance, ASettingsLockThatCannotBeWrittenStillLocks)
{
    const QString settings = privateFolder(QStringLiteral("config-readonly-lock")) + QStringLiteral("/defaults.sqlite");
    const QString lock = settings + QStringLiteral(".lock");
    {
        QFile made(lock);
        ASSERT_TRUE(made.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QFile::setPermissions(lock, QFileDevice::ReadOwner));
    // Root writes a read-only file; an immutable one stops it too.
    const bool immutable = ::geteuid() == 0
        && QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), lock}) == 0;
    SingleInstance first(privateFolder(QStringLiteral("runtime-ro-a")), settings);
    const auto firstOutcome = first.claim(LaunchRequest{});
    ASSERT_TRUE(first.listen());
    SingleInstance second(privateFolder(QStringLiteral("runtime-ro-b")), settings);
    const auto secondOutcome = second.claim(LaunchRequest{});
    if (immutable)
        QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), lock});
    if (::geteuid() == 0 && !immutable)
        GTEST_SKIP() << "root writes a read-only file, and chattr +i is not available";
    EXPECT_EQ(firstOutcome, SingleInstance::Outcome::primary) << first.errorMessage().toStdString();
    EXPECT_EQ(secondOutcome, SingleInstance::Outcome::failed) << "two instances on one settings file";
    EXPECT_EQ(second.errorMessage().toStdString(),
              QStringLiteral("Orlentis could not start: another Orlentis uses the settings in %1, and it cannot be "
                             "reached because %2 is read-only; one settings file is used by one Orlentis at a time.")
                  .arg(QFileInfo(settings).absolutePath(), lock)
                  .toStdString());
}
