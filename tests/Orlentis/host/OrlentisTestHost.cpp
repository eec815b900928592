// The application process with a scripted playback stop, for tests that drive it from outside:
// ORLENTIS_TEST_STOP_MS is how long stopping playback takes ("never" for a stop that never ends),
// after which it writes ORLENTIS_TEST_MARKER. Prints "shown <window>" for every window shown and
// answers "close-all" on standard input by closing every window ("closed-all").
#include "Orlentis/OrlentisMain.h"

#include <QApplication>
#include <QFile>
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
            if (QByteArray(buffer, int(count)).contains("close-all")) {
                for (QWidget* window : QApplication::topLevelWidgets())
                    window->close();
                std::printf("closed-all\n");
                std::fflush(stdout);
            }
        });
        // The account model of a test host keeps no keyring item and sends nothing.
        qputenv("ORLENTIS_TEST_HOST", "1");
        orlentis::ShellServices services = orlentis::ShellServices::standard();
        services.playback = std::make_unique<ScriptedPlayback>();
        return services;
    });
}
