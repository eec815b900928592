#include "OrlentisDesign/FocusScrolling.h"

#include "NimbraCore/ProcessWide.h"

#include <QApplication>
#include <QFocusEvent>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QWidget>

namespace orlentis {

namespace {

// The room kept around the control, so its focus ring and a little of what follows show.
constexpr int kFocusScrollMargin = 24;

void scrollFocusIntoView(QWidget& control)
{
    for (QWidget* up = control.parentWidget(); up && !up->isWindow(); up = up->parentWidget()) {
        auto* scroll = qobject_cast<QScrollArea*>(up);
        if (!scroll || !scroll->widget() || !scroll->widget()->isAncestorOf(&control))
            continue;
        scroll->ensureWidgetVisible(&control, kFocusScrollMargin, kFocusScrollMargin);
    }
}

class FocusWatch final : public QObject {
public:
    explicit FocusWatch(QObject* parent)
        : QObject(parent)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::FocusIn || !watched->isWidgetType())
            return false;
        switch (static_cast<QFocusEvent*>(event)->reason()) {
        case Qt::TabFocusReason:
        case Qt::BacktabFocusReason:
        case Qt::ShortcutFocusReason:
        case Qt::OtherFocusReason:
            break;
        default:
            return false;
        }
        // On the next turn: a page that hands the focus to a control it just built lays it out
        // first, and a Tab within one scroll area has been scrolled for by Qt already.
        QPointer<QWidget> control = static_cast<QWidget*>(watched);
        QTimer::singleShot(0, this, [control] {
            if (control && control->hasFocus() && control->isVisible())
                scrollFocusIntoView(*control);
        });
        return false;
    }
};

// The watch, made again with the other process-wide instances.
struct FocusWatchOfProcess {
    QPointer<FocusWatch> filter;
    ~FocusWatchOfProcess() { delete filter.data(); }
};

FocusWatchOfProcess& focusWatchOfProcess()
{
    static nimbra::ProcessWide<FocusWatchOfProcess> watch(
        [] { return std::make_shared<FocusWatchOfProcess>(); }, nimbra::ProcessWide<FocusWatchOfProcess>::Forgotten::releaseOld);
    return *watch;
}

} // namespace

void FocusScrolling::watch()
{
    auto* application = QCoreApplication::instance();
    FocusWatchOfProcess& watch = focusWatchOfProcess();
    if (watch.filter || !application)
        return;
    watch.filter = new FocusWatch(application);
    application->installEventFilter(watch.filter);
}

} // namespace orlentis
