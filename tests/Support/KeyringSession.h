#pragma once

#include "NimbraCore/ProcessWide.h"

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

#include <memory>
#include <optional>

namespace orlentis::test {

// A private session bus with an unlocked gnome-keyring on it, for tests of code that keeps
// secrets in the Secret Service. The bus and keyring live until the process ends and this
// process talks to them from then on (libsecret and GDBus cache their first bus connection, so
// call `start()` before any secret is touched). The bus daemon's log is kept: it names every
// service activation, so a test can prove that no prompter was asked for.
// Each test case gets the keyring a fresh process would: the first `start()` of a later case
// unlocks the login collection, deletes every item and forgets the bus log.
class KeyringSession {
public:
    static bool toolsInstalled()
    {
        return !QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()
            && !QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty();
    }

    // The process-wide session, started on first use and restored to its first state on the first
    // use in each later case; null when it could not be started or restored.
    static KeyringSession* start()
    {
        static std::unique_ptr<KeyringSession> session = [] {
            auto made = std::unique_ptr<KeyringSession>(new KeyringSession);
            return made->m_ready ? std::move(made) : nullptr;
        }();
        if (session && session->m_caseEnded.ended) {
            if (!session->restoreFirstState())
                return nullptr;
            session->m_caseEnded.ended = false;
        }
        return session.get();
    }

    ~KeyringSession()
    {
        for (QProcess* process : {&m_keyring, &m_bus}) {
            process->terminate();
            process->waitForFinished(2000);
        }
    }

    QString busAddress() const { return m_address; }

    // Everything the bus daemon wrote so far.
    QString busLog()
    {
        m_log += QString::fromUtf8(m_bus.readAllStandardError());
        return m_log;
    }
    bool promptWasRequested() { return busLog().contains(QStringLiteral("org.gnome.keyring.SystemPrompter")); }

    // Locks the default ("login") collection the way a screen locker would.
    bool lockDefaultCollection() const
    {
        return call({QStringLiteral("org.freedesktop.Secret.Service.Lock"),
                     QStringLiteral("array:objpath:/org/freedesktop/secrets/collection/login")});
    }

    // Runs a tool (secret-tool and the like) against this bus; its standard output, or nothing
    // when it failed.
    std::optional<QByteArray> run(const QString& program, const QStringList& arguments, const QByteArray& input = {},
                                  int timeoutMs = 10000) const
    {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.start(program, arguments);
        if (!process.waitForStarted(timeoutMs))
            return std::nullopt;
        process.write(input);
        process.closeWriteChannel();
        if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit
            || process.exitCode() != 0) {
            process.kill();
            process.waitForFinished();
            return std::nullopt;
        }
        return process.readAllStandardOutput();
    }

    QProcessEnvironment environment() const
    {
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        return environment;
    }

private:
    static constexpr const char* kPassword = "test-keyring-password";

    KeyringSession()
    {
        if (!toolsInstalled())
            return;
        m_bus.start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!m_bus.waitForStarted(5000) || !m_bus.waitForReadyRead(5000))
            return;
        m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
        if (m_address.isEmpty())
            return;

        const QString home = m_home.path();
        QDir(home).mkpath(QStringLiteral("run"));
        QFile::setPermissions(home + QStringLiteral("/run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                                 | QFileDevice::ExeOwner);
        auto environment = this->environment();
        environment.insert(QStringLiteral("HOME"), home);
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
        m_keyring.setProcessEnvironment(environment);
        m_keyring.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The password is on standard input from the first read: written later through a pipe it
        // sometimes arrives after the daemon gave up waiting, and no login keyring is made.
        {
            QFile password(home + QStringLiteral("/password"));
            if (!password.open(QIODevice::WriteOnly))
                return;
            password.write(kPassword);
        }
        m_keyring.setStandardInputFile(home + QStringLiteral("/password"));
        m_keyring.start(QStringLiteral("gnome-keyring-daemon"),
                        {QStringLiteral("--unlock"), QStringLiteral("--components=secrets"),
                         QStringLiteral("--foreground")});
        if (!m_keyring.waitForStarted(5000))
            return;

        // Ready once the login collection answers under its alias.
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 10000) {
            // Asking the service before our daemon owns its name would make the bus start
            // another (locked) keyring daemon by activation.
            const auto owned = run(QStringLiteral("dbus-send"),
                                   {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                                    QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                    QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
                                    QStringLiteral("string:org.freedesktop.secrets")},
                                   {}, 5000);
            const bool ready = owned && owned->contains("boolean true")
                && call({QStringLiteral("org.freedesktop.Secret.Service.ReadAlias"), QStringLiteral("string:default")},
                        QStringLiteral("collection/login"));
            if (ready) {
                qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
                m_ready = true;
                return;
            }
            QThread::msleep(50);
        }
    }

    // Unlocks the login collection with its password (without a prompt), deletes every item of
    // every collection and forgets what the bus daemon logged so far.
    bool restoreFirstState();

    bool call(const QStringList& methodAndArguments, const QString& expected = {}) const
    {
        QStringList arguments{QStringLiteral("--session"), QStringLiteral("--print-reply"),
                              QStringLiteral("--dest=org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets")};
        arguments += methodAndArguments;
        const auto output = run(QStringLiteral("dbus-send"), arguments, {}, 5000);
        return output && (expected.isEmpty() || output->contains(expected.toUtf8()));
    }

    QTemporaryDir m_home;
    QProcess m_bus;
    QProcess m_keyring;
    QString m_address;
    QString m_log;
    bool m_ready = false;
    // Told by the test main, between cases, that the case which used the keyring has ended.
    struct CaseEnded final : nimbra::ProcessWideInstances::Entry {
        void forget() override { ended = true; }
        bool ended = false;
    } m_caseEnded;
};

} // namespace orlentis::test
