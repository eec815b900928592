// The application process with a scripted playback stop, for tests that drive it from outside:
// ORLENTIS_TEST_STOP_MS is how long stopping playback takes ("never" for a stop that never ends),
// after which it writes ORLENTIS_TEST_MARKER. Prints "shown <window>" for every window shown and
// answers "close-all" on standard input by closing every window ("closed-all"), "close-library" by
// closing the library window ("closed-library"), and "child-signals" by starting a program as the app
// starts its helpers, which prints its SigIgn and SigBlk masks and the status of a write of 20000
// bytes under the process's file size limit ("child ..." lines).
#include "Orlentis/OrlentisMain.h"
#include "OrlentisAccountUI/AccountModel.h"
#include "OrlentisAccounts/AccountStore.h"
#include "OrlentisAccounts/BackendConfiguration.h"
#include "Platform/DefaultsDatabase.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <qcoro/qcorotimer.h>

#include <cstdio>
#include <unistd.h>

namespace {

class ScriptedPlayback : public orlentis::PlaybackSessions {
public:
    QCoro::Task<void> stopAll() override
    {
        const QByteArray delay = qgetenv("ORLENTIS_TEST_STOP_MS");
        QTimer timer;
        timer.setSingleShot(true);
        // "never": a day, far beyond any test.
        timer.start(delay == "never" ? 24 * 3600 * 1000 : delay.toInt());
        co_await timer;
        QFile marker(qEnvironmentVariable("ORLENTIS_TEST_MARKER"));
        if (marker.open(QIODevice::WriteOnly))
            marker.write("stopped\n");
    }
};

class ShowReporter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (event->type() == QEvent::Show && widget && widget->isWindow() && !event->spontaneous()) {
            std::printf("shown %s\n", qPrintable(widget->objectName()));
            std::fflush(stdout);
        }
        return false;
    }
};

// An account model that keeps no keyring item and sends nothing: its account in memory, its defaults
// in a file of its own, a fixed device.
std::unique_ptr<orlentis::AccountModel> isolatedAccountModel()
{
    using namespace orlentis;
    const QString path = QFileInfo(DefaultsDatabase::standardPath()).dir().filePath(QStringLiteral("test-host.sqlite"));
    auto defaults = DefaultsDatabase::open(path);
    return std::make_unique<AccountModel>(AccountModel::Services{
        .client = BackendClient(BackendConfiguration::current(), BackendConfiguration::clientIdentity()),
        .store = std::make_shared<InMemoryAccountStore>(),
        .defaults = defaults ? std::move(*defaults) : nullptr,
        .device = DeviceDescription{.id = QString(43, u't'), .model = QStringLiteral("Test"),
                                    .osVersion = QStringLiteral("Test"), .locale = QStringLiteral("en_US"), .name = {}},
        .systemDeviceName = std::nullopt,
        .networkEnabled = false,
    });
}

} // namespace

int main(int argc, char** argv)
{
    return orlentis::runOrlentis(argc, argv, [] {
        qApp->installEventFilter(new ShowReporter);
        auto* input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, qApp);
        QObject::connect(input, &QSocketNotifier::activated, qApp, [input] {
            char buffer[256];
            const auto count = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (count <= 0) {
                input->setEnabled(false);
                return;
            }
            const QByteArray command(buffer, int(count));
            if (command.contains("child-signals")) {
                QProcess child;
                child.start(QStringLiteral("/bin/sh"),
                            {QStringLiteral("-c"),
                             QStringLiteral("grep -E '^Sig(Ign|Blk):' /proc/self/status; "
                                            "head -c 20000 /dev/zero > \"$XDG_RUNTIME_DIR/limit-probe.bin\"; "
                                            "echo \"Write: $?\"")});
                child.waitForFinished(30000);
                for (const QByteArray& line : child.readAllStandardOutput().split('\n'))
                    if (!line.isEmpty())
                        std::printf("child %s\n", line.constData());
                std::fflush(stdout);
            }
            if (command.contains("close-all")) {
                for (QWidget* window : QApplication::topLevelWidgets())
                    window->close();
                std::printf("closed-all\n");
                std::fflush(stdout);
            } else if (command.contains("close-library")) {
                for (QWidget* window : QApplication::topLevelWidgets()) {
                    if (window->objectName() == u"orlentis-library")
                        window->close();
                }
                std::printf("closed-library\n");
                std::fflush(stdout);
            }
        });
        orlentis::ShellServices services = orlentis::ShellServices::standard(isolatedAccountModel());
        services.playback = std::make_unique<ScriptedPlayback>();
        // No probes or browsing on the machine's networks.
        services.makeOnvifDiscovery = [] { return std::make_unique<orlentis::DiscoveryService>(); };
        services.makeUniFiDiscovery = [] { return std::make_unique<orlentis::DiscoveryService>(); };
        return services;
    });
}
