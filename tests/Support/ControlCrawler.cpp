#include "Support/ControlCrawler.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <cmath>

namespace orlentis::test {

namespace {

// What a screen reader's bridge does with each update: asks the object's interface for its name
// and state. A control freed inside its own signal is read here after it is gone.
void readAccessibleEvent(QAccessibleEvent* event)
{
    if (QAccessibleInterface* interface = event->accessibleInterface()) {
        if (interface->isValid()) {
            (void)interface->text(QAccessible::Name);
            (void)interface->state();
        }
    }
}

bool isControl(const QWidget& widget)
{
    if (qobject_cast<const QScrollBar*>(&widget))
        return false;
    // The text field inside an editable combo box or a spin box is part of that control.
    if (qobject_cast<const QLineEdit*>(&widget)
        && (qobject_cast<QComboBox*>(widget.parentWidget()) || qobject_cast<QAbstractSpinBox*>(widget.parentWidget())))
        return false;
    return qobject_cast<const QAbstractButton*>(&widget) || qobject_cast<const QAbstractSlider*>(&widget)
           || qobject_cast<const QComboBox*>(&widget) || qobject_cast<const QLineEdit*>(&widget)
           || qobject_cast<const QMenuBar*>(&widget);
}

// Qt's own menus (text editing, scrolling) are not the view's; a menu or menu bar is used through
// its items.
bool mayHoldContextMenu(const QWidget& widget)
{
    return !qobject_cast<const QLineEdit*>(&widget) && !qobject_cast<const QAbstractSpinBox*>(&widget)
           && !qobject_cast<const QTextEdit*>(&widget) && !qobject_cast<const QPlainTextEdit*>(&widget)
           && !qobject_cast<const QLabel*>(&widget) && !qobject_cast<const QScrollBar*>(&widget)
           && !qobject_cast<const QComboBox*>(&widget) && !qobject_cast<const QMenu*>(&widget)
           && !qobject_cast<const QMenuBar*>(&widget) && widget.contextMenuPolicy() != Qt::NoContextMenu
           && widget.contextMenuPolicy() != Qt::PreventContextMenu;
}

struct MenuItem {
    QString path;              // the texts from the menu down to the item, joined by " › "
    QList<QAction*> way;       // the actions clicked from the menu down to the item
};

// The enabled items of a menu and of its submenus, in menu order.
void collectItems(QMenu& menu, const QString& prefix, QList<QAction*> way, QList<MenuItem>& items)
{
    for (QAction* action : menu.actions()) {
        if (action->isSeparator() || !action->isVisible() || !action->isEnabled())
            continue;
        const QString path = prefix.isEmpty() ? action->text() : prefix + QStringLiteral(" › ") + action->text();
        QList<QAction*> next = way;
        next.append(action);
        if (QMenu* submenu = action->menu())
            collectItems(*submenu, path, next, items);
        else if (!action->text().contains(QLatin1String("Quit"), Qt::CaseInsensitive))
            items.append({path, next});
    }
}

QString identity(const QWidget& widget)
{
    if (!widget.objectName().isEmpty() && !widget.objectName().startsWith(QLatin1String("qt_")))
        return widget.objectName();
    if (!widget.accessibleName().isEmpty())
        return widget.accessibleName();
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget); button && !button->text().isEmpty())
        return button->text();
    if (const auto* edit = qobject_cast<const QLineEdit*>(&widget); edit && !edit->placeholderText().isEmpty())
        return edit->placeholderText();
    return widget.toolTip();
}

// Scrolls every scroll area between the control and the root so the control is in view.
void bringIntoView(QWidget& root, QWidget& control)
{
    for (QWidget* parent = control.parentWidget(); parent && parent != &root; parent = parent->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(parent))
            area->ensureWidgetVisible(&control, 4, 4);
    }
}

QStyleOptionSlider sliderOption(const QSlider& slider)
{
    QStyleOptionSlider option;
    option.initFrom(&slider);
    option.subControls = QStyle::SC_None;
    option.activeSubControls = QStyle::SC_None;
    option.orientation = slider.orientation();
    option.maximum = slider.maximum();
    option.minimum = slider.minimum();
    option.tickPosition = slider.tickPosition();
    option.tickInterval = slider.tickInterval();
    option.upsideDown = slider.orientation() == Qt::Horizontal
                            ? slider.invertedAppearance() != (slider.layoutDirection() == Qt::RightToLeft)
                            : !slider.invertedAppearance();
    option.direction = Qt::LeftToRight;
    option.sliderPosition = slider.sliderPosition();
    option.sliderValue = slider.value();
    option.singleStep = slider.singleStep();
    option.pageStep = slider.pageStep();
    if (slider.orientation() == Qt::Horizontal)
        option.state |= QStyle::State_Horizontal;
    return option;
}

// The point of the slider's handle centre when it shows `value`.
QPoint handleCentreAt(const QSlider& slider, int value)
{
    const QStyleOptionSlider option = sliderOption(slider);
    const QRect groove = slider.style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, &slider);
    const QRect handle = slider.style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, &slider);
    if (slider.orientation() == Qt::Horizontal) {
        const int span = groove.width() - handle.width();
        const int x = groove.x() + handle.width() / 2
                      + QStyle::sliderPositionFromValue(slider.minimum(), slider.maximum(), value, span, option.upsideDown);
        return {x, handle.center().y()};
    }
    const int span = groove.height() - handle.height();
    const int y = groove.y() + handle.height() / 2
                  + QStyle::sliderPositionFromValue(slider.minimum(), slider.maximum(), value, span, option.upsideDown);
    return {handle.center().x(), y};
}

} // namespace

ControlCrawler::ControlCrawler(QString viewName)
    : ControlCrawler(std::move(viewName), Options())
{
}

ControlCrawler::ControlCrawler(QString viewName, Options options)
    : m_viewName(std::move(viewName))
    , m_options(std::move(options))
{
    m_accessibilityWasActive = QAccessible::isActive();
    QAccessible::installUpdateHandler(readAccessibleEvent);
    QAccessible::setActive(true);
    // Qt's own file dialog instead of a desktop portal's, so the crawler can close it.
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
}

ControlCrawler::~ControlCrawler()
{
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::setActive(m_accessibilityWasActive);
}

QString ControlCrawler::describe(const QWidget& control)
{
    return QStringLiteral("%1 '%2'").arg(QString::fromLatin1(control.metaObject()->className()), identity(control));
}

ControlCrawler::Report ControlCrawler::crawl(QWidget& root)
{
    m_report = {};
    m_knownWindows.clear();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible())
            m_knownWindows.append(window);
    }
    if (!known(root.window()))
        m_knownWindows.append(root.window());
    qInfo().noquote() << "crawler:" << m_viewName << "begins";
    crawlLevel(root, m_viewName, 0);
    qInfo().noquote() << "crawler:" << m_viewName << "reached" << m_report.reached.size() << "controls in"
                      << m_report.steps << "steps," << m_report.findings.size() << "findings";
    return m_report;
}

bool ControlCrawler::known(const QWidget* window)
{
    m_knownWindows.removeAll(QPointer<QWidget>());
    for (const auto& entry : std::as_const(m_knownWindows)) {
        if (entry == window)
            return true;
    }
    return false;
}

void ControlCrawler::crawlLevel(QWidget& root, const QString& view, int depth)
{
    QPointer<QWidget> guard(&root);
    // Windows this level's steps open are handled from the event loop the step runs (a modal
    // dialog's own loop included). Each level has its own timer: Qt does not re-enter a timer's
    // slot, and a dialog opened from a dialog must be reached too.
    QTimer watcher;
    watcher.setInterval(40);
    QObject::connect(&watcher, &QTimer::timeout, &watcher, [this, depth] { watchWindows(depth + 1); });
    watcher.start();

    QSet<QString> used;
    QSet<QString> probed;
    // A control that leaves the page (Back) is used again once something else was used since: the
    // page it leads back to may have controls left. Each such use needs another control's first
    // use, so the crawl ends.
    int firstUses = 0;
    QHash<QString, int> leftAt;
    bool doneCalled = false;
    while (guard && m_report.steps < m_options.maxSteps) {
        callStepped();
        if (!guard)
            break;
        std::optional<Control> next;
        std::optional<Control> leaving;
        for (const Control& control : controls(*guard)) {
            if (m_options.leaves && m_options.leaves(*control.widget)) {
                const auto last = leftAt.constFind(control.key);
                if (!leaving && (last == leftAt.cend() || *last < firstUses))
                    leaving = control;
                continue;
            }
            if (used.contains(control.key))
                continue;
            next = control;
            break;
        }
        if (next) {
            used.insert(next->key);
            ++firstUses;
            use(guard, *next, view);
            continue;
        }
        // Then a right-click on each widget, before the controls that leave the view.
        std::optional<Control> holder;
        for (const Control& candidate : menuHolders(*guard)) {
            if (!probed.contains(candidate.key)) {
                holder = candidate;
                break;
            }
        }
        if (holder) {
            probed.insert(holder->key);
            const qsizetype before = m_report.reached.size();
            openContextMenu(guard, *holder, view);
            if (m_report.reached.size() > before)
                ++firstUses;
            continue;
        }
        if (m_options.done && !doneCalled) {
            // Only the controls that leave are left: the view is seen whole, still open.
            doneCalled = true;
            m_options.done(*guard, depth);
            continue;
        }
        if (!leaving)
            break;
        leftAt[leaving->key] = firstUses;
        use(guard, *leaving, view);
    }
    if (m_report.steps >= m_options.maxSteps)
        finding(QStringLiteral("%1: stopped after %2 steps").arg(view).arg(m_options.maxSteps));
}

QList<ControlCrawler::Control> ControlCrawler::controls(QWidget& root) const
{
    QList<Control> found;
    QHash<QString, int> seen;
    const QList<QWidget*> widgets = root.findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
        if (!isControl(*widget) || !widget->isVisible() || !widget->isEnabled() || widget->window() != root.window()
            || skipped(*widget))
            continue;
        const QString base = describe(*widget);
        const int index = seen[base]++;
        found.append({widget, index == 0 ? base : QStringLiteral("%1 #%2").arg(base).arg(index + 1)});
    }
    return found;
}

QList<ControlCrawler::Control> ControlCrawler::menuHolders(QWidget& root) const
{
    QList<Control> found;
    QHash<QString, int> seen;
    const QList<QWidget*> widgets = root.findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
        if (!mayHoldContextMenu(*widget) || !widget->isVisible() || !widget->isEnabled()
            || widget->window() != root.window() || skipped(*widget))
            continue;
        const QString base = describe(*widget);
        const int index = seen[base]++;
        found.append({widget, index == 0 ? base : QStringLiteral("%1 #%2").arg(base).arg(index + 1)});
    }
    return found;
}

void ControlCrawler::openContextMenu(QPointer<QWidget> root, const Control& holder, const QString& view)
{
    const QString key = holder.key;
    eachMenuItem(QStringLiteral("%1: menu of %2").arg(view, key), [&] {
        if (!root)
            return false;
        QWidget* target = nullptr;
        for (const Control& candidate : menuHolders(*root)) {
            if (candidate.key == key)
                target = candidate.widget;
        }
        if (!target)
            return false;
        bringIntoView(*root, *target);
        m_menuOpened = false;
        const QPoint centre = target->rect().center();
        // Straight to the widget: an ignored right-click would go on to its parent, whose menu is
        // opened from the parent's own turn.
        QContextMenuEvent event(QContextMenuEvent::Mouse, centre, target->mapToGlobal(centre));
        if (!deliver(target, view, key, [&] { static_cast<QObject*>(target)->event(&event); }))
            return false;
        if (!m_menuOpened && !QApplication::activePopupWidget())
            return false;
        if (!m_report.reached.contains(QStringLiteral("%1: menu of %2").arg(view, key))) {
            m_report.reached.append(QStringLiteral("%1: menu of %2").arg(view, key));
            qInfo().noquote() << "crawler:" << view << "reached the menu of" << key;
        }
        return true;
    });
}

void ControlCrawler::openMenuBarMenus(QPointer<QWidget> root, const QString& key, const QString& view)
{
    auto* bar = root ? qobject_cast<QMenuBar*>(find(*root, key)) : nullptr;
    if (!bar)
        return;
    QStringList titles;
    for (QAction* action : bar->actions()) {
        if (action->menu() && action->isVisible() && action->isEnabled())
            titles.append(action->text());
    }
    for (const QString& title : std::as_const(titles)) {
        eachMenuItem(QStringLiteral("%1: %2 › %3").arg(view, key, title), [&] {
            auto* target = root ? qobject_cast<QMenuBar*>(find(*root, key)) : nullptr;
            if (!target)
                return false;
            QAction* entry = nullptr;
            for (QAction* action : target->actions()) {
                if (action->text() == title && action->menu() && action->isEnabled())
                    entry = action;
            }
            if (!entry)
                return false;
            step(view, QStringLiteral("open the menu %1 of %2").arg(title, key));
            const QPoint at = target->actionGeometry(entry).center();
            return deliver(target, view, key, [&] { QTest::mouseClick(target, Qt::LeftButton, {}, at); });
        });
    }
}

void ControlCrawler::eachMenuItem(const QString& owner, const std::function<bool()>& open)
{
    // A dialog an item opens is crawled inside the opening: its own menus must not change this one's.
    const QString outerOwner = m_menuOwner;
    const bool outerHasMore = m_menuHasMore;
    for (int opening = 0; opening < 64; ++opening) {
        m_menuOwner = owner;
        m_menuHasMore = false;
        if (!open())
            break;
        // The menu, its submenus and the item's own work run from the event loop.
        if (!QTest::qWaitFor([] { return !QApplication::activePopupWidget(); }, 3000)) {
            finding(QStringLiteral("%1: a menu stayed open").arg(owner));
            for (int i = 0; i < 8 && QApplication::activePopupWidget(); ++i)
                QApplication::activePopupWidget()->close();
        }
        settle();
        if (!m_menuHasMore)
            break;
    }
    m_menuOwner = outerOwner;
    m_menuHasMore = outerHasMore;
}

void ControlCrawler::chooseFromMenu(QMenu& menu)
{
    m_menuOpened = true;
    // The menus open above this one, up to the one its owner opened.
    QMenu* top = &menu;
    QStringList openPath;
    while (auto* parent = qobject_cast<QMenu*>(top->parentWidget())) {
        if (!parent->isVisible())
            break;
        openPath.prepend(top->title());
        top = parent;
    }
    QList<MenuItem> all;
    collectItems(*top, QString(), {}, all);
    QStringList texts;
    for (const MenuItem& item : std::as_const(all))
        texts.append(item.path);
    qInfo().noquote() << "crawler: a menu opened:" << (openPath.isEmpty() ? QStringLiteral("(top)") : openPath.join(QStringLiteral(" › ")))
                      << "with" << texts.join(QStringLiteral(", "));
    const auto chosen = [this](const MenuItem& item) {
        return m_chosenMenuItems.contains(m_menuOwner + QStringLiteral(" › ") + item.path);
    };
    QList<MenuItem> left;
    for (const MenuItem& item : std::as_const(all)) {
        if (!chosen(item))
            left.append(item);
    }
    const QString here = openPath.join(QStringLiteral(" › "));
    std::optional<MenuItem> next;
    for (const MenuItem& item : std::as_const(left)) {
        if (here.isEmpty() || item.path.startsWith(here + QStringLiteral(" › "))) {
            next = item;
            break;
        }
    }
    if (m_menuOwner.isEmpty() || !next || next->way.size() <= openPath.size()) {
        for (int i = 0; i < 8 && QApplication::activePopupWidget(); ++i)
            QApplication::activePopupWidget()->close();
        return;
    }
    m_menuHasMore = left.size() > 1;
    QAction* click = next->way.at(openPath.size());
    if (click->menu()) {
        step(m_viewName, QStringLiteral("open the submenu '%1' of %2").arg(click->text(), m_menuOwner));
    } else {
        m_chosenMenuItems.insert(m_menuOwner + QStringLiteral(" › ") + next->path);
        m_report.reached.append(QStringLiteral("%1 › %2").arg(m_menuOwner, next->path));
        step(m_viewName, QStringLiteral("choose menu item '%1' of %2").arg(next->path, m_menuOwner));
    }
    // From the event loop, as a person's click: what the item opens is met by this level's watcher,
    // and a submenu opens on its own short delay.
    QPointer<QMenu> in(&menu);
    QPointer<QAction> action(click);
    QTimer::singleShot(0, &menu, [in, action] {
        if (!in || !action || !in->isVisible())
            return;
        const QPoint at = in->actionGeometry(action).center();
        QTest::mouseMove(in, at);
        QTest::mouseClick(in, Qt::LeftButton, {}, at);
    });
}

QWidget* ControlCrawler::find(QWidget& root, const QString& key) const
{
    for (const Control& control : controls(root)) {
        if (control.key == key)
            return control.widget;
    }
    return nullptr;
}

bool ControlCrawler::skipped(const QWidget& control) const
{
    const QString name = identity(control);
    if (name.contains(QLatin1String("Quit"), Qt::CaseInsensitive))
        return true;
    return m_options.skip && m_options.skip(control);
}

void ControlCrawler::settle()
{
    QTest::qWait(m_options.settleMs);
    callStepped();
}

void ControlCrawler::callStepped()
{
    if (m_options.stepped && !m_inStepped) {
        m_inStepped = true;
        m_options.stepped();
        m_inStepped = false;
    }
}

bool ControlCrawler::deliver(QWidget* control, const QString& view, const QString& key, const std::function<void()>& input)
{
    // Freed while it handles its own event or emits its own signal: the code that sent the signal
    // (Qt's, the accessibility update included) goes on with a dangling `this`.
    bool freed = false;
    QPointer<QWidget> alive(control);
    const auto connection = QObject::connect(control, &QObject::destroyed, [&freed] { freed = true; });
    input();
    if (alive)
        QObject::disconnect(connection);
    if (freed)
        finding(QStringLiteral("%1: %2 was freed inside its own event handler").arg(view, key));
    return !freed;
}

void ControlCrawler::finding(const QString& text)
{
    qWarning().noquote() << "crawler: finding:" << text;
    m_report.findings.append(text);
}

void ControlCrawler::step(const QString& view, const QString& text)
{
    ++m_report.steps;
    qInfo().noquote() << "crawler:" << view << "step" << m_report.steps << text;
}

void ControlCrawler::use(QPointer<QWidget> root, const Control& control, const QString& view)
{
    QWidget* widget = control.widget;
    if (!root || !widget)
        return;
    m_report.reached.append(QStringLiteral("%1: %2").arg(view, control.key));
    qInfo().noquote() << "crawler:" << view << "reached" << control.key;
    if (qobject_cast<QMenuBar*>(widget)) {
        openMenuBarMenus(root, control.key, view);
    } else if (qobject_cast<QSlider*>(widget)) {
        drag(root, control.key, view);
    } else if (qobject_cast<QComboBox*>(widget)) {
        pickEach(root, control.key, view);
    } else if (qobject_cast<QLineEdit*>(widget)) {
        typeAndClear(root, control.key, view);
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget); button && button->isCheckable()) {
        click(root, control.key, view, QStringLiteral("toggle"));
        click(root, control.key, view, QStringLiteral("toggle back"));
    } else if (qobject_cast<QAbstractSlider*>(widget)) {
        // A dial or the like: the keyboard's ends.
        for (const auto& [key, what] : {std::pair{Qt::Key_Home, "Home"}, std::pair{Qt::Key_End, "End"}}) {
            QWidget* target = find(*root, control.key);
            if (!target)
                return;
            step(view, QStringLiteral("%1 key %2").arg(control.key, QLatin1String(what)));
            target->setFocus(Qt::OtherFocusReason);
            if (!deliver(target, view, control.key, [&] { QTest::keyClick(target, key); }))
                return;
            settle();
            if (!root)
                return;
        }
    } else {
        // A button with a menu is pressed again for each of the menu's items.
        eachMenuItem(QStringLiteral("%1: %2").arg(view, control.key), [&] {
            click(root, control.key, view, QStringLiteral("click"));
            return bool(root);
        });
    }
}

void ControlCrawler::click(QPointer<QWidget> root, const QString& key, const QString& view, const QString& what)
{
    if (!root)
        return;
    QWidget* target = find(*root, key);
    if (!target) {
        qInfo().noquote() << "crawler:" << view << key << "is gone before" << what;
        return;
    }
    bringIntoView(*root, *target);
    step(view, QStringLiteral("%1 %2").arg(what, key));
    const QPoint centre = target->rect().center();
    if (deliver(target, view, key, [&] { QTest::mousePress(target, Qt::LeftButton, {}, centre); }))
        deliver(target, view, key, [&] { QTest::mouseRelease(target, Qt::LeftButton, {}, centre); });
    settle();
}

void ControlCrawler::drag(QPointer<QWidget> root, const QString& key, const QString& view)
{
    if (!root)
        return;
    QWidget* found = find(*root, key);
    if (!found)
        return;
    bringIntoView(*root, *found);
    settle();
    QPointer<QSlider> slider = qobject_cast<QSlider*>(find(*root, key));
    if (!slider)
        return;
    const int original = slider->value();
    for (const int end : {slider->minimum(), slider->maximum(), original}) {
        if (!root)
            return;
        slider = qobject_cast<QSlider*>(find(*root, key));
        if (!slider)
            return;
        const int from = slider->value();
        if (from == end)
            continue;
        step(view, QStringLiteral("drag %1 from %2 to %3").arg(key).arg(from).arg(end));
        const QPoint start = handleCentreAt(*slider, from);
        const QPoint target = handleCentreAt(*slider, end);
        const auto gesture = [&](const std::function<void()>& input) {
            // One gesture on one widget: a slider replaced while dragged no longer follows the pointer.
            QSlider* dragged = slider;
            return dragged && deliver(dragged, view, key, input) && slider;
        };
        bool held = gesture([&] { QTest::mousePress(slider, Qt::LeftButton, {}, start); });
        settle();
        for (int i = 1; held && i <= m_options.sliderSteps; ++i) {
            const double t = double(i) / m_options.sliderSteps;
            const QPoint at(int(std::lround(start.x() + (target.x() - start.x()) * t)),
                            int(std::lround(start.y() + (target.y() - start.y()) * t)));
            held = gesture([&] { QTest::mouseMove(slider, at); });
            settle();
        }
        if (held) {
            held = gesture([&] { QTest::mouseRelease(slider, Qt::LeftButton, {}, target); });
            settle();
        }
        if (!held) {
            // The pointer's button is up again for the next gesture.
            if (root)
                QTest::mouseRelease(root, Qt::LeftButton, {}, QPoint(0, 0));
            finding(QStringLiteral("%1: %2 was replaced while dragged toward %3").arg(view, key).arg(end));
            return;
        }
        if (slider->value() != end) {
            finding(QStringLiteral("%1: %2 stopped at %3 on its way from %4 to %5")
                                         .arg(view, key)
                                         .arg(slider->value())
                                         .arg(from)
                                         .arg(end));
            return;
        }
    }
}

void ControlCrawler::pickEach(QPointer<QWidget> root, const QString& key, const QString& view)
{
    if (!root)
        return;
    auto* combo = qobject_cast<QComboBox*>(find(*root, key));
    if (!combo)
        return;
    const int count = combo->count();
    const int original = combo->currentIndex();
    // Arrow keys on the focused box pick items as a person does; each pick emits `activated`.
    const auto press = [&](Qt::Key pressed, const QString& what) {
        if (!root)
            return false;
        auto* target = qobject_cast<QComboBox*>(find(*root, key));
        if (!target)
            return false;
        step(view, QStringLiteral("%1 %2").arg(what, key));
        target->setFocus(Qt::OtherFocusReason);
        const bool kept = deliver(target, view, key, [&] { QTest::keyClick(target, pressed); });
        settle();
        return kept;
    };
    if (!press(Qt::Key_Home, QStringLiteral("pick the first item of")))
        return;
    for (int i = 1; i < count; ++i) {
        if (!press(Qt::Key_Down, QStringLiteral("pick item %1 of").arg(i + 1)))
            return;
    }
    if (original >= 0 && original < count && press(Qt::Key_Home, QStringLiteral("go back to the start of"))) {
        for (int i = 0; i < original; ++i) {
            if (!press(Qt::Key_Down, QStringLiteral("go back to item %1 of").arg(original + 1)))
                return;
        }
    }
}

void ControlCrawler::typeAndClear(QPointer<QWidget> root, const QString& key, const QString& view)
{
    if (!root)
        return;
    auto* edit = qobject_cast<QLineEdit*>(find(*root, key));
    if (!edit || edit->isReadOnly())
        return;
    const QString original = edit->text();
    const auto act = [&](const QString& what, const std::function<void(QLineEdit&)>& action) {
        if (!root)
            return false;
        auto* target = qobject_cast<QLineEdit*>(find(*root, key));
        if (!target)
            return false;
        step(view, QStringLiteral("%1 %2").arg(what, key));
        const bool kept = deliver(target, view, key, [&] { action(*target); });
        settle();
        return kept;
    };
    if (!act(QStringLiteral("click into"), [](QLineEdit& target) { QTest::mouseClick(&target, Qt::LeftButton); }))
        return;
    if (!act(QStringLiteral("type into"), [](QLineEdit& target) { QTest::keyClicks(&target, QStringLiteral("Crawl 42")); }))
        return;
    if (!act(QStringLiteral("clear"), [](QLineEdit& target) {
            QTest::keySequence(&target, QKeySequence::SelectAll);
            QTest::keyClick(&target, Qt::Key_Backspace);
        }))
        return;
    if (!original.isEmpty())
        act(QStringLiteral("type the old text back into"), [&](QLineEdit& target) { QTest::keyClicks(&target, original); });
}

void ControlCrawler::watchWindows(int depth)
{
    if (QWidget* popup = QApplication::activePopupWidget()) {
        if (auto* menu = qobject_cast<QMenu*>(popup)) {
            // Once per showing: a submenu opens a moment after its item is clicked.
            if (!menu->property("crawlerSeen").toBool()) {
                menu->setProperty("crawlerSeen", true);
                QObject::connect(menu, &QMenu::aboutToHide, menu, [menu] { menu->setProperty("crawlerSeen", false); },
                                 Qt::SingleShotConnection);
                chooseFromMenu(*menu);
            }
            return;
        }
        qInfo().noquote() << "crawler: a popup opened:" << popup->metaObject()->className();
        popup->close();
        return;
    }
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || known(window))
            continue;
        m_knownWindows.append(window);
        QPointer<QWidget> opened(window);
        const QString title = window->windowTitle().isEmpty() ? describe(*window) : window->windowTitle();
        qInfo().noquote() << "crawler: a window opened:" << title;
        if (m_options.opened) {
            m_options.opened(*window);
            if (!opened || !opened->isVisible())
                return;
        }
        if (!qobject_cast<QFileDialog*>(window) && depth <= m_options.maxDialogDepth)
            crawlLevel(*window, QStringLiteral("%1 › %2").arg(m_viewName, title), depth);
        if (opened && opened->isVisible()) {
            qInfo().noquote() << "crawler: closing" << title;
            if (auto* dialog = qobject_cast<QDialog*>(opened.data()))
                dialog->reject();
            else
                opened->close();
        }
        return;
    }
}

} // namespace orlentis::test
