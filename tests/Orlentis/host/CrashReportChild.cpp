// A process for the crash reporter tests: "--folder F --crash-test" installs the reporter and
// crashes; "--start-and-crash" starts reporting as the application does and crashes; "--folder F --upload URL [--ca PEM]" posts the saved reports and exits. Other arguments
// and the environment stand for the user's data that a report must never hold.
// "--handler-before" adds a handler of the process's own (it exits with 7) before the reporter;
// "--then-folder G" forgets every process-wide instance after the install and installs into G.
#include "NimbraCore/ProcessWide.h"
#include "Orlentis/CrashReporter.h"

#include <QCoreApplication>
#include <QFile>
#include <QSslCertificate>
#include <QStringList>
#include <QTimer>

#include <csignal>
#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    const auto value = [&](const QString& name) {
        const auto at = arguments.indexOf(name);
        return at >= 0 ? arguments.value(at + 1) : QString();
    };
    const QString folder = value(QStringLiteral("--folder"));
    if (arguments.contains(QStringLiteral("--start-and-crash"))) {
        // As the application starts its reporter (no address to send to is built in), then a crash.
        orlentis::CrashReporterStart().start(true);
        std::raise(SIGSEGV);
        return 4;
    }
    if (arguments.contains(QStringLiteral("--crash-test"))) {
        if (arguments.contains(QStringLiteral("--handler-before"))) {
            struct sigaction own {};
            own.sa_handler = [](int) { ::_exit(7); };
            sigemptyset(&own.sa_mask);
            sigaction(SIGSEGV, &own, nullptr);
        }
        if (!orlentis::CrashReporter::install(folder, QStringLiteral("9.8.7"), QStringLiteral("test-channel")))
            return 3;
        if (const QString then = value(QStringLiteral("--then-folder")); !then.isEmpty()) {
            nimbra::ProcessWideInstances::forgetAll();
            if (!orlentis::CrashReporter::install(then, QStringLiteral("9.8.7"), QStringLiteral("test-channel")))
                return 3;
        }
        std::raise(SIGSEGV);
        return 4;
    }
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    if (const QString ca = value(QStringLiteral("--ca")); !ca.isEmpty()) {
        QFile file(ca);
        if (file.open(QIODevice::ReadOnly))
            tls.setCaCertificates(QSslCertificate::fromData(file.readAll()));
    }
    // Started from the event loop, so that a finish without any request still ends it.
    QTimer::singleShot(0, [&] {
        orlentis::CrashReporter::upload(folder, QUrl(value(QStringLiteral("--upload"))), tls, [] { QCoreApplication::exit(0); });
    });
    return application.exec();
}
