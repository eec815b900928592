#include "OrlentisDesign/KeyboardCues.h"

#include <QCoreApplication>
#include <QEvent>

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

PressWatch* g_watch = nullptr;

} // namespace

void KeyboardCues::watch()
{
    auto* application = QCoreApplication::instance();
    if (g_watch || !application)
        return;
    g_watch = new PressWatch(application);
    application->installEventFilter(g_watch);
    QObject::connect(g_watch, &QObject::destroyed, [] { g_watch = nullptr; });
}

bool KeyboardCues::lastPressWasKey()
{
    return g_watch && g_watch->byKey;
}

} // namespace orlentis
