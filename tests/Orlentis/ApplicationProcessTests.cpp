#include "Support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include <csignal>

#include <sys/resource.h>

using orlentis::test::temporaryHome;

namespace {

// One running application process, talked to through its standard streams.
class HostProcess {
public:
    HostProcess(const QString& stopDelay, const QStringList& arguments = {},
                std::function<void()> inChild = nullptr)
    {
        if (inChild)
            m_process.setChildProcessModifier(inChild);
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder());
        environment.insert(QStringLiteral("ORLENTIS_TEST_STOP_MS"), stopDelay);
        environment.insert(QStringLiteral("ORLENTIS_TEST_MARKER"), markerPath());
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(QStringLiteral(ORLENTIS_APP_PROCESS), arguments);
    }
    ~HostProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    static QString runtimeFolder()
    {
        const QString folder = temporaryHome() + QStringLiteral("/runtime");
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return folder;
    }
    static QString markerPath() { return temporaryHome() + QStringLiteral("/stopped.marker"); }

    // Waits for a line of standard output; lines before it are consumed.
    bool waitForLine(const QString& line, int timeoutMs = 30000)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            while (m_process.canReadLine()) {
                if (QString::fromUtf8(m_process.readLine()).trimmed() == line)
                    return true;
            }
            if (m_process.state() == QProcess::NotRunning)
                return false;
            m_process.waitForReadyRead(200);
        }
        return false;
    }
    // The first line of standard output that starts with `prefix`; lines before it are consumed.
    std::optional<QString> waitForLineStartingWith(const QString& prefix, int timeoutMs = 30000)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            while (m_process.canReadLine()) {
                const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
                if (line.startsWith(prefix))
                    return line;
            }
            if (m_process.state() == QProcess::NotRunning)
                return std::nullopt;
            m_process.waitForReadyRead(200);
        }
        return std::nullopt;
    }
    QProcess& process() { return m_process; }

private:
    QProcess m_process;
};

TEST(ApplicationProcessTest, StaysResidentHandsOverLaunchesAndQuitsAfterPlaybackStopped)
{
    HostProcess first(QStringLiteral("1000"));
    ASSERT_TRUE(first.waitForLine(QStringLiteral("shown orlentis-library"))) << first.process().readAllStandardError().toStdString();

    // A second launch hands its camera over and exits 0.
    const QString cameraID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    HostProcess second(QStringLiteral("0"), {QStringLiteral("--camera"), cameraID});
    ASSERT_TRUE(second.process().waitForFinished(30000));
    EXPECT_EQ(second.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.process().exitCode(), 0);
    EXPECT_TRUE(first.waitForLine(QStringLiteral("shown camera-playback")));

    // Closing the library window while the camera's window shows does not quit.
    first.process().write("close-library\n");
    ASSERT_TRUE(first.waitForLine(QStringLiteral("closed-library")));
    EXPECT_FALSE(first.process().waitForFinished(1000));
    EXPECT_EQ(first.process().state(), QProcess::Running);
    // With no arguments, the library window comes back.
    HostProcess third(QStringLiteral("0"));
    ASSERT_TRUE(third.process().waitForFinished(30000));
    EXPECT_EQ(third.process().exitCode(), 0);
    EXPECT_TRUE(first.waitForLine(QStringLiteral("shown orlentis-library")));

    // SIGTERM: an orderly quit that ends only after playback has stopped.
    EXPECT_FALSE(QFile::exists(HostProcess::markerPath()));
    first.process().terminate();
    ASSERT_TRUE(first.process().waitForFinished(30000));
    EXPECT_EQ(first.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.process().exitCode(), 0);
    EXPECT_TRUE(QFile::exists(HostProcess::markerPath())) << "the process ended before playback had stopped";
}

// The test's desktop has no tray: closing every window is a quit, which ends the process once
// playback has stopped, as Quit does.
TEST(ApplicationProcessTest, ClosingEveryWindowWithoutATrayQuitsAfterPlaybackStopped)
{
    HostProcess host(QStringLiteral("500"));
    ASSERT_TRUE(host.waitForLine(QStringLiteral("shown orlentis-library"))) << host.process().readAllStandardError().toStdString();
    host.process().write("close-all\n");
    ASSERT_TRUE(host.waitForLine(QStringLiteral("closed-all")));
    ASSERT_TRUE(host.process().waitForFinished(30000)) << "the process ran on with no window and no tray icon";
    EXPECT_EQ(host.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(host.process().exitCode(), 0);
    EXPECT_TRUE(QFile::exists(HostProcess::markerPath())) << "the process ended before playback had stopped";
}

TEST(ApplicationProcessTest, ALaunchWhileTheRunningInstanceQuitsWaitsAndTakesOver)
{
    HostProcess first(QStringLiteral("4000"));
    ASSERT_TRUE(first.waitForLine(QStringLiteral("shown orlentis-library")));
    first.process().terminate();
    // The quitting instance no longer takes launches once its quit has begun; give it a moment
    // to see the signal (its stop takes 4 s, so the launch still meets it running).
    EXPECT_FALSE(first.process().waitForFinished(1500));
    HostProcess second(QStringLiteral("0"));
    ASSERT_TRUE(first.process().waitForFinished(30000));
    EXPECT_EQ(first.process().exitCode(), 0);
    EXPECT_TRUE(second.waitForLine(QStringLiteral("shown orlentis-library")))
        << "the later launch became the running instance";
    EXPECT_EQ(second.process().state(), QProcess::Running);
}

TEST(ApplicationProcessTest, APlaybackStopThatNeverEndsStillLetsTheProcessExit)
{
    HostProcess host(QStringLiteral("never"), {QStringLiteral("--group"), QUuid::createUuid().toString()});
    ASSERT_TRUE(host.waitForLine(QStringLiteral("shown group-playback"))) << host.process().readAllStandardError().toStdString();
    host.process().terminate();
    // The bound is 3 s; the wait allows for a loaded machine.
    ASSERT_TRUE(host.process().waitForFinished(30000));
    EXPECT_EQ(host.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(host.process().exitCode(), 0);
    EXPECT_FALSE(QFile::exists(HostProcess::markerPath()));
}

// The shipped binary prints every option on standard output and exits 0, whether or not there is
// a display to show windows on.
TEST(ApplicationProcessTest, HelpPrintsEveryOptionWithOrWithoutADisplay)
{
    const struct {
        const char* name;
        const char* platform; // none: no display at all
        const char* argument;
    } cases[] = {{"no display", nullptr, "--help"}, {"no display, short", nullptr, "-h"}, {"a display", "offscreen", "--help"}};
    for (const auto& c : cases) {
        auto environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(name));
        if (c.platform)
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(c.platform));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), HostProcess::runtimeFolder());
        QProcess orlentis;
        orlentis.setProcessEnvironment(environment);
        orlentis.start(QStringLiteral(ORLENTIS_APP_BINARY), {QString::fromLatin1(c.argument)});
        ASSERT_TRUE(orlentis.waitForFinished(30000)) << c.name;
        const QString output = QString::fromUtf8(orlentis.readAllStandardOutput());
        EXPECT_EQ(orlentis.exitStatus(), QProcess::NormalExit) << c.name;
        EXPECT_EQ(orlentis.exitCode(), 0) << c.name << ": " << orlentis.readAllStandardError().toStdString();
        for (const char* option : {"Usage: orlentis", "--camera UUID", "--group UUID", "com.tessmor.orlentis.auth:",
                                   "--help", "ORLENTIS_LOG_LEVEL"})
            EXPECT_TRUE(output.contains(QLatin1String(option))) << c.name << ": " << option << " in " << output.toStdString();
    }
}

// The shipped binary without any display: the environment of cron or an SSH session.
QProcessEnvironment withoutADisplay()
{
    auto environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), HostProcess::runtimeFolder());
    return environment;
}

// An option the app does not know is named on standard error with exit 2, display or not (it
// was SIGABRT without one, and an anonymous usage line with one).
TEST(ApplicationProcessTest, AnUnknownOptionIsNamedWithOrWithoutADisplay)
{
    const struct {
        const char* platform; // none: no display at all
        QStringList arguments;
        const char* named;
    } cases[] = {
        {nullptr, {QStringLiteral("-v")}, "\"-v\""},
        {"offscreen", {QStringLiteral("-v")}, "\"-v\""},
        {nullptr, {QStringLiteral("--verbose")}, "\"--verbose\""},
        {nullptr, {QStringLiteral("--camera"), QUuid::createUuid().toString(), QStringLiteral("-x")}, "\"-x\""},
        {"offscreen", {QStringLiteral("https://example.com/")}, "\"https://example.com/\""},
    };
    for (const auto& c : cases) {
        const std::string name = (c.platform ? "a display: " : "no display: ") + c.arguments.join(u' ').toStdString();
        auto environment = withoutADisplay();
        if (c.platform)
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(c.platform));
        QProcess orlentis;
        orlentis.setProcessEnvironment(environment);
        orlentis.start(QStringLiteral(ORLENTIS_APP_BINARY), c.arguments);
        ASSERT_TRUE(orlentis.waitForFinished(30000)) << name;
        const QString error = QString::fromUtf8(orlentis.readAllStandardError());
        EXPECT_EQ(orlentis.exitStatus(), QProcess::NormalExit) << name;
        EXPECT_EQ(orlentis.exitCode(), 2) << name << ": " << error.toStdString();
        EXPECT_TRUE(error.contains(QLatin1String(c.named))) << name << ": " << error.toStdString();
        EXPECT_TRUE(error.contains(QStringLiteral("orlentis --help lists the options"))) << name;
    }
}

// A launch without a display (cron, SSH) hands its request to the running app and exits 0; with
// no app running it says why it cannot start, instead of aborting.
TEST(ApplicationProcessTest, ALaunchWithoutADisplayHandsItsRequestOver)
{
    {
        QProcess alone;
        alone.setProcessEnvironment(withoutADisplay());
        alone.start(QStringLiteral(ORLENTIS_APP_BINARY), QStringList{});
        ASSERT_TRUE(alone.waitForFinished(30000));
        EXPECT_EQ(alone.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(alone.exitCode(), 1);
        EXPECT_TRUE(QString::fromUtf8(alone.readAllStandardError())
                        .contains(QStringLiteral("Orlentis could not start: there is no display to show its windows on")));
    }
    HostProcess running(QStringLiteral("0"));
    ASSERT_TRUE(running.waitForLine(QStringLiteral("shown orlentis-library"))) << running.process().readAllStandardError().toStdString();
    QProcess later;
    later.setProcessEnvironment(withoutADisplay());
    later.start(QStringLiteral(ORLENTIS_APP_BINARY),
                {QStringLiteral("--camera"), QUuid::createUuid().toString(QUuid::WithoutBraces)});
    ASSERT_TRUE(later.waitForFinished(30000));
    EXPECT_EQ(later.exitStatus(), QProcess::NormalExit) << "signal " << later.exitCode();
    EXPECT_EQ(later.exitCode(), 0) << later.readAllStandardError().toStdString();
    EXPECT_TRUE(running.waitForLine(QStringLiteral("shown camera-playback")));
}

// Under a file size limit smaller than the settings file, the app is not ended by SIGXFSZ: its
// writes fail as on a full disk, it opens its window and quits cleanly.
TEST(ApplicationProcessTest, AFileSizeLimitFailsWritesInsteadOfEndingTheApp)
{
    HostProcess limited(QStringLiteral("0"), {}, [] {
        rlimit limit{10000, 10000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    ASSERT_TRUE(limited.waitForLine(QStringLiteral("shown orlentis-library")))
        << "exit status " << limited.process().exitStatus() << ", code " << limited.process().exitCode() << ": "
        << limited.process().readAllStandardError().toStdString();
    limited.process().terminate();
    ASSERT_TRUE(limited.process().waitForFinished(30000));
    EXPECT_EQ(limited.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(limited.process().exitCode(), 0);
}

} // namespace

namespace {

// An X11 display number that no server listens on: neither its socket file nor its abstract socket.
QString unusedX11Display()
{
    QFile sockets(QStringLiteral("/proc/net/unix"));
    const QByteArray listed = sockets.open(QIODevice::ReadOnly) ? sockets.readAll() : QByteArray();
    for (int number = 4000 + int(QCoreApplication::applicationPid() % 1000);; ++number) {
        const QString path = QStringLiteral("/tmp/.X11-unix/X%1").arg(number);
        if (!QFile::exists(path) && !listed.contains((path + u'\n').toUtf8()))
            return QStringLiteral(":%1").arg(number);
    }
}

} // namespace

// A display that cannot be reached ends the launch with exit 1 and a sentence that names it, never
// with Qt's abort; a platform asked for without its display is named as such.
TEST(ApplicationProcessTest, ADisplayThatCannotBeReachedIsNamedWithExit1)
{
    const QString unused = unusedX11Display();
    const struct {
        const char* name;
        QStringList environment; // NAME=value
        QStringList arguments;
        QString said;
    } cases[] = {
        {"DISPLAY of no server", {QStringLiteral("DISPLAY=") + unused}, {},
         QStringLiteral("the X11 display \"%1\" could not be reached").arg(unused)},
        {"DISPLAY that is no name", {QStringLiteral("DISPLAY=garbage")}, {},
         QStringLiteral("the X11 display \"garbage\" could not be reached")},
        {"-display of no server", {}, {QStringLiteral("-display"), unused},
         QStringLiteral("the X11 display \"%1\" could not be reached").arg(unused)},
        {"Wayland without its plugin", {QStringLiteral("WAYLAND_DISPLAY=wayland-h130")}, {},
         QStringLiteral("the Wayland display \"wayland-h130\"")},
        {"X11 asked for beside Wayland", {QStringLiteral("WAYLAND_DISPLAY=wayland-0"), QStringLiteral("QT_QPA_PLATFORM=xcb")}, {},
         QStringLiteral("the X11 platform (xcb) was asked for, and DISPLAY is not set.")},
    };
    for (const auto& c : cases) {
        auto environment = withoutADisplay();
        for (const QString& entry : c.environment)
            environment.insert(entry.section(u'=', 0, 0), entry.section(u'=', 1));
        QProcess orlentis;
        orlentis.setProcessEnvironment(environment);
        orlentis.start(QStringLiteral(ORLENTIS_APP_BINARY), c.arguments);
        ASSERT_TRUE(orlentis.waitForFinished(30000)) << c.name;
        const QString error = QString::fromUtf8(orlentis.readAllStandardError());
        EXPECT_EQ(orlentis.exitStatus(), QProcess::NormalExit) << c.name << ": " << error.toStdString();
        EXPECT_EQ(orlentis.exitCode(), 1) << c.name << ": " << error.toStdString();
        EXPECT_TRUE(error.contains(QStringLiteral("Orlentis could not start: "))) << c.name << ": " << error.toStdString();
        EXPECT_TRUE(error.contains(c.said)) << c.name << ": " << error.toStdString();
        EXPECT_FALSE(error.contains(QStringLiteral("Reinstalling"))) << c.name << ": " << error.toStdString();
    }
}

// Qt's options that --help names, given without their value, and an identifier left out, are
// said as such with exit 2 and a pointer to --help.
TEST(ApplicationProcessTest, AnOptionWithoutItsValueSaysItNeedsOne)
{
    const struct {
        QStringList arguments;
        const char* said;
    } cases[] = {
        {{QStringLiteral("-display")}, "The option \"-display\" needs a value"},
        {{QStringLiteral("-platform")}, "The option \"-platform\" needs a value"},
        {{QStringLiteral("--camera")}, "--camera needs the identifier of a camera"},
        {{QStringLiteral("--group"), QStringLiteral("lobby")}, "\"lobby\" is not a group identifier"},
    };
    for (const auto& c : cases) {
        QProcess orlentis;
        auto environment = withoutADisplay();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        orlentis.setProcessEnvironment(environment);
        orlentis.start(QStringLiteral(ORLENTIS_APP_BINARY), c.arguments);
        ASSERT_TRUE(orlentis.waitForFinished(30000));
        const QString error = QString::fromUtf8(orlentis.readAllStandardError());
        EXPECT_EQ(orlentis.exitCode(), 2) << c.said << ": " << error.toStdString();
        EXPECT_TRUE(error.contains(QLatin1String(c.said))) << error.toStdString();
        EXPECT_TRUE(error.contains(QStringLiteral("orlentis --help lists the options"))) << error.toStdString();
    }
}

// Past the file size limit a write fails with EFBIG instead of ending the app, and the programs the
// app starts (the speech helper among them) get SIGXFSZ's default back: an ignored signal would
// stay ignored in them.
// Started under a file size limit with SIGXFSZ ignored (as a launching shell's `trap '' XFSZ` leaves
// it), the app runs on with its writes failing, and a program it starts has the signal's default
// back: neither ignored nor blocked there, so a write past the limit ends that program as it would
// end any other.
TEST(ApplicationProcessTest, TheFileSizeLimitFailsWritesAndProgramsStartedGetTheDefaultBack)
{
    HostProcess limited(QStringLiteral("0"), {}, [] {
        rlimit limit{10000, 10000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::signal(SIGXFSZ, SIG_IGN);
    });
    ASSERT_TRUE(limited.waitForLine(QStringLiteral("shown orlentis-library")))
        << limited.process().readAllStandardError().toStdString();
    limited.process().write("child-signals\n");
    QMap<QString, QString> child;
    while (!child.contains(QStringLiteral("Write"))) {
        const auto line = limited.waitForLineStartingWith(QStringLiteral("child "));
        ASSERT_TRUE(line) << "the started program reported nothing";
        child.insert(line->section(u' ', 1).section(u':', 0, 0), line->section(u':', 1).trimmed());
    }
    for (const QString& mask : {child.value(QStringLiteral("SigIgn")), child.value(QStringLiteral("SigBlk"))}) {
        bool ok = false;
        const qulonglong bits = mask.toULongLong(&ok, 16);
        ASSERT_TRUE(ok) << mask.toStdString();
        EXPECT_EQ(bits >> (SIGXFSZ - 1) & 1, 0u) << "SIGXFSZ is set in the child's mask " << mask.toStdString();
    }
    EXPECT_EQ(child.value(QStringLiteral("Write")).toStdString(), std::to_string(128 + SIGXFSZ))
        << "a write past the limit does not end the program the app started";
    limited.process().terminate();
    ASSERT_TRUE(limited.process().waitForFinished(30000));
    EXPECT_EQ(limited.process().exitStatus(), QProcess::NormalExit) << "the app's own writes end it";
    EXPECT_EQ(limited.process().exitCode(), 0);
}
