#pragma once

#include <QPointer>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace orlentis::test {

// Uses every enabled, visible control under a widget the way a person would: clicks each button,
// flips each switch and check box twice, drags each slider with the mouse from end to end in
// steps, picks each combo box item and types into and clears each text field. The event loop runs
// between steps with Qt's accessibility active (an update handler reads every event's object, as a
// screen reader's bridge does), so a view that deletes a control inside that control's own signal
// shows as a crash under AddressSanitizer, and a slider replaced during its drag as a finding.
//
// Controls are found anew before each step (a view may rebuild its widgets at any time) and known
// by their class, object name (else accessible name or text) and place among their like. Windows a
// step opens (dialogs, menus) are crawled in turn up to `maxDialogDepth`, then closed; Qt's file
// dialogs are closed unseen. Menus are used too: a button's menu, a window's menu bar and each
// widget's context menu (a right-click) are opened again for each enabled item, submenus
// included, and the item is clicked in its menu. Every control reached and every step is logged
// with qInfo.
class ControlCrawler {
public:
    struct Options {
        // Controls left alone besides the built-in ones (quitting the application).
        std::function<bool(const QWidget&)> skip;
        // Controls that close or leave the view (a panel's close button): used after all others.
        std::function<bool(const QWidget&)> leaves;
        // Called with each window a step opens, before it is crawled: it may close the window,
        // which is then not crawled.
        std::function<void(QWidget& window)> opened = nullptr;
        // Called after each step, once the event loop has run, and before each step: a view that
        // came up from the event loop in between is seen before a step can leave it.
        std::function<void()> stepped = nullptr;
        // Called once for each view crawled (the root at depth 0, each window a step opened at
        // its depth) when only the controls that leave it are left: it may close the view.
        std::function<void(QWidget& view, int depth)> done = nullptr;
        int maxSteps = 600;
        int maxDialogDepth = 2;
        int settleMs = 25;
        int sliderSteps = 12;
    };

    struct Report {
        QStringList reached;  // each control used, as "<view>: <control>"
        QStringList findings; // what did not behave (a slider that stopped or was replaced)
        int steps = 0;
    };

    explicit ControlCrawler(QString viewName);
    ControlCrawler(QString viewName, Options options);
    ~ControlCrawler();

    // Crawls `root` (and what its controls open) until every control was used once.
    Report crawl(QWidget& root);

    // The name a control is logged and found by: "<Class> '<name>'".
    static QString describe(const QWidget& control);

private:
    struct Control {
        QPointer<QWidget> widget;
        QString key;
    };

    void crawlLevel(QWidget& root, const QString& view, int depth);
    QList<Control> controls(QWidget& root) const;
    QWidget* find(QWidget& root, const QString& key) const;
    bool skipped(const QWidget& control) const;
    void use(QPointer<QWidget> root, const Control& control, const QString& view);
    void click(QPointer<QWidget> root, const QString& key, const QString& view, const QString& what);
    void drag(QPointer<QWidget> root, const QString& key, const QString& view);
    void pickEach(QPointer<QWidget> root, const QString& key, const QString& view);
    void typeAndClear(QPointer<QWidget> root, const QString& key, const QString& view);
    // Opens each menu of a menu bar, once for each of its items.
    void openMenuBarMenus(QPointer<QWidget> root, const QString& key, const QString& view);
    // Widgets with a context menu of their own (not Qt's text-editing menus), found anew each time.
    QList<Control> menuHolders(QWidget& root) const;
    void openContextMenu(QPointer<QWidget> root, const Control& holder, const QString& view);
    // Repeats `open` while the menu it opened has items not chosen yet.
    void eachMenuItem(const QString& owner, const std::function<bool()>& open);
    void chooseFromMenu(class QMenu& menu);
    void settle();
    void callStepped();
    void step(const QString& view, const QString& text);
    void finding(const QString& text);
    bool deliver(QWidget* control, const QString& view, const QString& key, const std::function<void()>& input);
    void watchWindows(int depth);

    QString m_viewName;
    Options m_options;
    Report m_report;
    QList<QPointer<QWidget>> m_knownWindows;
    bool known(const QWidget* window);
    bool m_accessibilityWasActive = false;
    // The control whose press may open a menu, the menu items chosen so far, and whether the
    // last menu had items left.
    QString m_menuOwner;
    QSet<QString> m_chosenMenuItems;
    bool m_menuHasMore = false;
    bool m_menuOpened = false;
    bool m_inStepped = false;
};

} // namespace orlentis::test
