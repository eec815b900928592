#include "CameraAutomation/ActionSchedule.h"

#include <QPointer>
#include <QTimer>

namespace orlentis {

ActionSchedule::Function ActionSchedule::timers(QObject* owner)
{
    return [owner](std::chrono::nanoseconds delay, std::function<void()> work) -> std::function<void()> {
        auto* timer = new QTimer(owner);
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, work = std::move(work)] {
            timer->deleteLater();
            work();
        });
        timer->start(std::chrono::duration_cast<std::chrono::milliseconds>(delay));
        return [guard = QPointer<QTimer>(timer)] {
            if (guard) {
                guard->stop();
                guard->deleteLater();
            }
        };
    };
}

} // namespace orlentis
