#include "OrlentisDesign/KeyboardCues.h"

#include "NimbraCore/ProcessWide.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

namespace orlentis {

namespace {

class PressWatch final : public QObject {
public:
    explicit PressWatch(QObject* parent)
        : QObject(parent)
    {
    }

    bool byKey = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
            byKey = true;
            break;
        case QEvent::MouseButtonPress:
        case QEvent::TouchBegin:
        case QEvent::TabletPress:
            byKey = false;
            break;
        default:
            break;
        }
        return false;
    }
};

// The watch of the application's presses, made again with the other process-wide instances.
struct Watch {
    QPointer<PressWatch> filter;
    ~Watch() { delete filter.data(); }
};

Watch& watchOfProcess()
{
    static nimbra::ProcessWide<Watch> watch([] { return std::make_shared<Watch>(); },
                                            nimbra::ProcessWide<Watch>::Forgotten::releaseOld);
    return *watch;
}

} // namespace

void KeyboardCues::watch()
{
    auto* application = QCoreApplication::instance();
    Watch& watch = watchOfProcess();
    if (watch.filter || !application)
        return;
    watch.filter = new PressWatch(application);
    application->installEventFilter(watch.filter);
}

bool KeyboardCues::lastPressWasKey()
{
    const Watch& watch = watchOfProcess();
    return watch.filter && watch.filter->byKey;
}

} // namespace orlentis
