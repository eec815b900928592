// One instance per session and per settings file: a launch that races a starting instance, one
// from another runtime folder on the same settings, and one whose lock cannot be made.

#include "Orlentis/SingleInstance.h"

#include "Support/FileSizeLimit.h"
#include "Support/SettingsFileConditions.h"
#include "Support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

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
            // The launch says go once it has the answer.
            while (!socket->canReadLine() && socket->waitForReadyRead(5000)) {
            }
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
// then answers "ok" and waits for the launch's go. Every request it got is in `received` once it
// has stopped.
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
                // The launch says go once it has the answer.
                while (!socket->canReadLine() && socket->waitForReadyRead(5000)) {
                }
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

// Drops the rights that override file modes for this thread, as an ordinary user has none (the
// tests may run as root); the scratch file it is made on is no part of the case.
struct OrdinaryUserRights {
    explicit OrdinaryUserRights(const QString& scratch)
        : rights([&] {
            QFile file(scratch);
            file.open(QIODevice::WriteOnly);
            return scratch;
        }())
    {
    }
    test::ReadOnlyFile rights;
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
    const struct {
        const char* name;
        QFile::Permissions mode;
    } cases[] = {{"0400", QFileDevice::ReadOwner}, {"0000", {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = privateFolder(QStringLiteral("runtime-stale-") + QLatin1String(c.name));
        leaveStaleLock(folder + QStringLiteral("/instance.lock"), c.mode);
        OrdinaryUserRights ordinary(temporaryHome() + QStringLiteral("/scratch-stale-") + QLatin1String(c.name));
        SingleInstance next(folder, temporaryHome() + QStringLiteral("/config-stale-%1/defaults.sqlite").arg(QLatin1String(c.name)));
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(next.claim(LaunchRequest{}), SingleInstance::Outcome::primary) << next.errorMessage().toStdString();
        EXPECT_LT(timer.elapsed(), 5000) << "taken over at once, not after waiting for an answer";
    }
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

// Locks and the socket said as what they are, each with its way out, at once: a folder where the
// settings lock or the socket belongs, a settings folder or lock the user may not open, a lock or a
// runtime folder of another user (as `sudo -E orlentis` leaves one, with that Orlentis gone or
// running), a socket path longer than a socket address holds.
TEST(SingleInstance, LocksAndTheSocketAreSaidAsWhatTheyAre)
{
    // Another user's Orlentis, as the system lists it: a process of that name and user.
    QTemporaryDir programs; // in the shared temporary folder, which that user may enter
    ASSERT_TRUE(programs.isValid());
    const QString orlentisOfTheOtherUser = programs.filePath(QStringLiteral("orlentis"));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), orlentisOfTheOtherUser));
    const QFile::Permissions everyoneRuns = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
        | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
    ASSERT_TRUE(QFile::setPermissions(programs.path(), everyoneRuns));
    ASSERT_TRUE(QFile::setPermissions(orlentisOfTheOtherUser, everyoneRuns));
    const auto ownedByNobody = [](const QString& path) {
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
    };
    // Whose running Orlentis is named is found among the machine's processes: a user of no account,
    // whom no other process on the machine runs as.
    constexpr uid_t kOtherUser = 47123;
    const auto ownedByTheOtherUser = [](const QString& path) {
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), kOtherUser, kOtherUser), 0);
    };
    const auto emptyFile = [](const QString& path, QFile::Permissions mode) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        ASSERT_TRUE(QFile::setPermissions(path, mode));
    };
    const QFile::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const struct {
        const char* name;
        std::function<void(const QString& settingsFolder, const QString& lock, const QString& runtime)> prepare;
        QString runtime;            // empty: a private folder of the case's own
        bool otherUsersOrlentisRuns; // an Orlentis of the other user runs meanwhile
        QString said; // %1: the settings folder, %2: the settings lock, %3: nobody's name, %4: the socket,
                      // %5: its length, %6: the runtime folder, %7: the process of the other user's Orlentis
    } cases[] = {
        {"a folder in place of the lock",
         [](const QString&, const QString& lock, const QString&) { QDir().mkpath(lock); }, {}, false,
         QStringLiteral("Orlentis could not start: %2 is a folder, where the lock that keeps a second Orlentis from using "
                        "the same settings file belongs; remove that folder and open Orlentis again.")},
        {"a settings folder of mode 0000",
         [](const QString& folder, const QString&, const QString&) { QFile::setPermissions(folder, {}); }, {}, false,
         QStringLiteral("Orlentis could not start: Orlentis is not allowed to open its settings folder %1 (its mode is "
                        "0000); give it back to yourself with chmod 700 \"%1\" and open Orlentis again.")},
        {"a settings lock of mode 0000",
         [&](const QString&, const QString& lock, const QString&) { emptyFile(lock, {}); }, {}, false,
         QStringLiteral("Orlentis could not start: Orlentis is not allowed to open %2, the lock that keeps a second "
                        "Orlentis from using the same settings file (its mode is 0000); give it back to yourself with "
                        "chmod 600 \"%2\" and open Orlentis again.")},
        {"a settings lock of another user",
         [&](const QString&, const QString& lock, const QString&) {
             emptyFile(lock, ownerOnly);
             ownedByNobody(lock);
         },
         {}, false,
         QStringLiteral("Orlentis could not start: %2, the lock that keeps a second Orlentis from using the same settings "
                        "file, belongs to another user (%3), so it may not be opened. Once no Orlentis started as %3 runs, "
                        "remove it (it is in your own settings folder) and open Orlentis again.")},
        {"an instance lock of another user at 0600",
         [&](const QString&, const QString&, const QString& runtime) {
             leaveStaleLock(runtime + QStringLiteral("/instance.lock"), ownerOnly);
             ownedByNobody(runtime + QStringLiteral("/instance.lock"));
         },
         {}, false,
         QStringLiteral("Orlentis could not start: the lock %6/instance.lock, which keeps a second Orlentis from "
                        "starting, belongs to another user (%3) and cannot be read, so Orlentis cannot tell whether the "
                        "Orlentis that made it still runs. Once no Orlentis started as %3 runs, remove it with rm -f "
                        "\"%6/instance.lock\" (it is in your own folder) and open Orlentis again.")},
        {"a runtime folder of another user",
         [&](const QString&, const QString&, const QString& runtime) { ownedByTheOtherUser(runtime); }, {}, false,
         QStringLiteral("Orlentis could not start: the folder %6, where Orlentis keeps its lock and its socket for "
                        "later launches, belongs to another user (47123), so Orlentis may not use it; once no Orlentis "
                        "started as 47123 runs, remove it with sudo rm -r \"%6\" and open Orlentis again.")},
        {"a runtime folder of another user whose Orlentis runs",
         [&](const QString&, const QString&, const QString& runtime) { ownedByTheOtherUser(runtime); }, {}, true,
         QStringLiteral("Orlentis could not start: the folder %6, where Orlentis keeps its lock and its socket for "
                        "later launches, belongs to another user (47123), so Orlentis may not use it; an Orlentis "
                        "started as 47123 (process %7) runs; quit it, then remove it with sudo rm -r \"%6\" and open "
                        "Orlentis again.")},
        {"a folder in place of the socket",
         [](const QString&, const QString&, const QString& runtime) { QDir().mkpath(runtime + QStringLiteral("/instance.socket")); },
         {}, false,
         QStringLiteral("Orlentis could not start: %4 is a folder, where its socket for later launches belongs; remove "
                        "that folder and open Orlentis again.")},
        {"a socket path too long", [](const QString&, const QString&, const QString&) {},
         temporaryHome() + u'/' + QString(100, u'r'), false,
         QStringLiteral("Orlentis could not start: the path of its socket for later launches, %4, is %5 bytes long, and a "
                        "socket path may have 107 at most; set XDG_RUNTIME_DIR to a folder with a shorter path.")},
    };
    const passwd* nobody = ::getpwuid(65534);
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ++run;
        const QString folder = privateFolder(QStringLiteral("config-said-%1").arg(run));
        const QString settings = folder + QStringLiteral("/defaults.sqlite");
        const QString lock = settings + QStringLiteral(".lock");
        const QString runtime = c.runtime.isEmpty() ? privateFolder(QStringLiteral("runtime-said-%1").arg(run)) : c.runtime;
        QProcess otherUsersOrlentis;
        if (c.otherUsersOrlentisRuns) {
            otherUsersOrlentis.setChildProcessModifier([] {
                if (::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0)
                    ::_exit(127);
            });
            otherUsersOrlentis.start(orlentisOfTheOtherUser, {QStringLiteral("60")});
            ASSERT_TRUE(otherUsersOrlentis.waitForStarted());
        }
        QString said = c.said;
        said.replace(QStringLiteral("%1"), folder).replace(QStringLiteral("%2"), lock);
        said.replace(QStringLiteral("%3"), nobody ? QString::fromLocal8Bit(nobody->pw_name) : QStringLiteral("65534"));
        const QString socket = runtime + QStringLiteral("/instance.socket");
        said.replace(QStringLiteral("%4"), socket).replace(QStringLiteral("%5"), QString::number(QFile::encodeName(socket).size()));
        said.replace(QStringLiteral("%6"), runtime).replace(QStringLiteral("%7"), QString::number(otherUsersOrlentis.processId()));
        std::optional<SingleInstance::Outcome> outcome;
        QString error;
        QElapsedTimer timer;
        timer.start();
        {
            OrdinaryUserRights ordinary(temporaryHome() + QStringLiteral("/scratch-%1").arg(run));
            c.prepare(folder, lock, runtime);
            SingleInstance instance(runtime, settings);
            outcome = instance.claim(LaunchRequest{});
            // Where the locks are taken, the socket is what is left to make.
            if (outcome == SingleInstance::Outcome::primary && !instance.listen())
                outcome = SingleInstance::Outcome::failed;
            error = instance.errorMessage();
        }
        otherUsersOrlentis.kill();
        otherUsersOrlentis.waitForFinished();
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        EXPECT_EQ(outcome, SingleInstance::Outcome::failed);
        EXPECT_EQ(error.toStdString(), said.toStdString());
        EXPECT_LT(timer.elapsed(), 5000) << "said at once, not after waiting for an answer";
    }
}

// A stale instance lock that another user's Orlentis left in this user's runtime folder (`sudo -E`
// keeps XDG_RUNTIME_DIR) is not "another Orlentis that does not answer": its process is gone and
// nothing holds it, so the next launch takes over.
TEST(SingleInstance, AStaleLockOfAnotherUserIsTakenOver)
{
    const QString folder = privateFolder(QStringLiteral("runtime-stale-root"));
    const QString lock = folder + QStringLiteral("/instance.lock");
    leaveStaleLock(lock, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    ASSERT_EQ(::chown(QFile::encodeName(lock).constData(), 65534, 65534), 0);
    OrdinaryUserRights ordinary(temporaryHome() + QStringLiteral("/scratch-stale"));
    SingleInstance next(folder, temporaryHome() + QStringLiteral("/config-stale-root/defaults.sqlite"));
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(next.claim(LaunchRequest{}), SingleInstance::Outcome::primary) << next.errorMessage().toStdString();
    EXPECT_LT(timer.elapsed(), 5000);
}

// A request is carried out only once the launch that sent it has its answer: a launch that gave up
// (it said so, and closed) before the stopped instance ran again is dropped, never carried out later.
TEST(SingleInstance, ARequestTheLaunchGaveUpOnIsNeverCarriedOut)
{
    const QString folder = privateFolder(QStringLiteral("runtime-gave-up"));
    SingleInstance running(folder, QString());
    ASSERT_EQ(running.claim(LaunchRequest{}), SingleInstance::Outcome::primary);
    ASSERT_TRUE(running.listen());
    QList<LaunchRequest> received;
    QObject::connect(&running, &SingleInstance::requestReceived, [&](const LaunchRequest& request) { received.append(request); });
    const QByteArray camera = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toUtf8();
    const QByteArray message = "{\"arguments\":[\"--camera\",\"" + camera + "\"]}\n";

    // Sent while the instance was stopped; the launch gave up and closed before it ran again.
    {
        QLocalSocket gaveUp;
        gaveUp.connectToServer(folder + QStringLiteral("/instance.socket"));
        ASSERT_TRUE(gaveUp.waitForConnected(5000));
        gaveUp.write(message);
        ASSERT_TRUE(gaveUp.waitForBytesWritten(5000));
        gaveUp.abort();
    }
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(received.isEmpty()) << "a request its launch gave up on was carried out";

    // A launch that has its answer says go: carried out once.
    QLocalSocket waited;
    waited.connectToServer(folder + QStringLiteral("/instance.socket"));
    ASSERT_TRUE(waited.waitForConnected(5000));
    waited.write(message);
    ASSERT_TRUE(test::waitUntil([&] { return waited.canReadLine() || (waited.waitForReadyRead(50) && waited.canReadLine()); }));
    EXPECT_EQ(waited.readLine(), QByteArray("ok\n"));
    EXPECT_TRUE(received.isEmpty()) << "carried out before the launch had its answer";
    waited.write("go\n");
    waited.flush();
    ASSERT_TRUE(test::waitUntil([&] { return !received.isEmpty(); }));
    EXPECT_EQ(received.size(), 1);
    EXPECT_EQ(received.first().kind, LaunchRequest::Kind::camera);
}

// The socket a settings lock names is followed only to the process that holds that lock: a lock
// that could not be rewritten names the socket of an earlier run, which another process may own now.
TEST(SingleInstance, ARequestGoesOnlyToTheProcessThatHoldsTheSettingsLock)
{
    const QString settings = privateFolder(QStringLiteral("config-stale-name")) + QStringLiteral("/defaults.sqlite");
    const QString lock = settings + QStringLiteral(".lock");
    const QString elsewhere = privateFolder(QStringLiteral("runtime-stale-name")) + QStringLiteral("/instance.socket");
    {
        QFile named(lock);
        ASSERT_TRUE(named.open(QIODevice::WriteOnly));
        named.write(QFile::encodeName(elsewhere) + '\n');
    }
    // The lock is held by a process that listens nowhere; the named socket is another one's.
    QProcess holder;
    holder.start(QStringLiteral("flock"), {QStringLiteral("-x"), lock, QStringLiteral("sleep"), QStringLiteral("60")});
    ASSERT_TRUE(holder.waitForStarted());
    ASSERT_TRUE(test::waitUntil([&] {
        const int fd = ::open(QFile::encodeName(lock).constData(), O_RDONLY | O_CLOEXEC);
        const bool held = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0;
        if (fd >= 0)
            ::close(fd);
        return held;
    }));
    BusyInstance other(elsewhere, std::chrono::milliseconds(0));
    ASSERT_TRUE(other.listening());
    SingleInstance later(privateFolder(QStringLiteral("runtime-stale-later")), settings);
    EXPECT_EQ(later.claim(LaunchRequest{}), SingleInstance::Outcome::failed);
    other.stop();
    holder.kill();
    holder.waitForFinished();
    // It may see a connection (whose peer is asked who it is), never the request.
    for (const QByteArray& message : other.received)
        EXPECT_FALSE(message.contains("arguments")) << "the request went to a process that does not hold the lock";
}
