#include "UserPathSupport.h"

#include "Orlentis/ApplicationCommands.h"
#include "Orlentis/OrlentisApplicationDelegate.h"
#include "OrlentisAccountUI/AccountModel.h"
#include "OrlentisAccounts/AccountStore.h"
#include "OrlentisAccounts/BackendConfiguration.h"
#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/DesignStyle.h"
#include "Platform/DefaultsDatabase.h"

#include "Support/NetworkNamespace.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QDir>
#include <QFocusEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace orlentis::test {

namespace {

// Read by this test binary only: the phase a relaunch runs and the values it was handed.
constexpr const char* kPhaseVariable = "ORLENTIS_USER_PATH_PHASE";
constexpr const char* kValuesVariable = "ORLENTIS_USER_PATH_VALUES";
// Set in a run of the test in a process of its own without a namespace.
constexpr const char* kAloneVariable = "ORLENTIS_USER_PATH_ALONE";

QString currentTestName()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return info ? QString::fromUtf8(info->test_suite_name()) + u'.' + QString::fromUtf8(info->name()) : QString();
}

// The account service as shipped, minus what would leave the test: nothing is sent to the maker's
// service, and the signed-in account is kept in memory instead of the user's keyring.
std::unique_ptr<AccountModel> isolatedAccountModel()
{
    return std::make_unique<AccountModel>(AccountModel::Services{
        .client = BackendClient(BackendConfiguration::current(), BackendConfiguration::clientIdentity()),
        .store = std::make_shared<InMemoryAccountStore>(),
        .defaults = DefaultsDatabase::standard(),
        .networkEnabled = false,
    });
}

void sendFocus(QWidget* widget, QEvent::Type type)
{
    QFocusEvent event(type, Qt::TabFocusReason);
    QApplication::sendEvent(widget, &event);
}

// Runs the calling test again in this test binary with `variables` added to its environment; its
// failure (with its output) or timeout fails the calling test.
bool runThisTestAgain(const QHash<QString, QString>& variables, int timeoutMs, const QString& what,
                      QString* outputCopy = nullptr)
{
    QProcess child;
    auto environment = QProcessEnvironment::systemEnvironment();
    for (auto it = variables.cbegin(); it != variables.cend(); ++it)
        environment.insert(it.key(), it.value());
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + currentTestName()});
    const bool finished = waitUntil([&] { return child.state() == QProcess::NotRunning; }, timeoutMs);
    if (!finished) {
        child.kill();
        child.waitForFinished();
    }
    const QString output = QString::fromUtf8(child.readAll());
    if (outputCopy)
        *outputCopy = output;
    // A filter that matched nothing there passes too: the case must have run.
    const bool passed = finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0
                        && output.contains(QStringLiteral("[ RUN      ] "));
    EXPECT_TRUE(passed) << what.toStdString() << (finished ? "" : " did not finish") << ":\n" << output.toStdString();
    return passed;
}

} // namespace

bool userPathProcess()
{
    if (!userPathPhase().isEmpty() || qEnvironmentVariableIsSet(kAloneVariable))
        return true;
    switch (runInsideNetworkNamespace(currentTestName(), NamespaceNetwork::loopbackMulticast, std::chrono::seconds(280))) {
    case NamespaceRun::here:
        return true;
    case NamespaceRun::done:
        return false;
    case NamespaceRun::unavailable:
        // A process of its own all the same; discovery then stays off (see UserPathApp).
        runThisTestAgain({{QString::fromLatin1(kAloneVariable), QStringLiteral("1")}}, 280 * 1000,
                         QStringLiteral("the run in a process of its own"));
        return false;
    }
    return true;
}

bool userPathProcessUnderScreenReader()
{
    static constexpr char kAlwaysOn[] = "QT_LINUX_ACCESSIBILITY_ALWAYS_ON";
    // The new process, started below with the bus in its environment.
    if (qEnvironmentVariable(kAlwaysOn) == u"1")
        return userPathProcess();
    QProcess bus;
    bus.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Debian's interpreter: another python3 on the PATH may lack the GLib bindings.
    bus.start(QStringLiteral("/usr/bin/python3"),
              {QStringLiteral(ORLENTIS_SOURCE_DIR "/tests/Support/accessibility_bus.py")});
    QByteArray output;
    waitUntil([&] {
        output += bus.readAllStandardOutput();
        return output.contains('\n') || bus.state() == QProcess::NotRunning;
    }, 20000);
    if (!output.startsWith("ready ")) {
        ADD_FAILURE() << "no accessibility bus: " << output.toStdString();
        return false;
    }
    const QByteArray address = output.mid(6, output.indexOf('\n') - 6);
    const QByteArray sessionBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    qputenv(kAlwaysOn, "1");
    const bool here = userPathProcess();
    qunsetenv(kAlwaysOn);
    if (sessionBus.isNull())
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    else
        qputenv("DBUS_SESSION_BUS_ADDRESS", sessionBus);
    bus.closeWriteChannel();
    bus.terminate();
    bus.waitForFinished(5000);
    return here;
}

QString userPathPhase()
{
    return qEnvironmentVariable(kPhaseVariable);
}

QString userPathValue(const QString& key)
{
    const auto document = QJsonDocument::fromJson(qgetenv(kValuesVariable));
    return document.object().value(key).toString();
}

bool runUserPathPhase(const QString& phase, const QHash<QString, QString>& values, int timeoutMs)
{
    return runUserPathPhase(phase, values, timeoutMs, nullptr);
}

bool runUserPathPhase(const QString& phase, const QHash<QString, QString>& values, int timeoutMs, QString* output)
{
    QJsonObject object;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        object.insert(it.key(), it.value());
    QHash<QString, QString> variables{
        {QString::fromLatin1(kPhaseVariable), phase},
        {QString::fromLatin1(kValuesVariable), QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact))},
        // The relaunch opens the same profile.
        {QString::fromLatin1(kTestHomeVariable), temporaryHome()},
    };
    if (output) {
        // Qt's default message handler marks its own lines, wherever in the process's life they come.
        variables.insert(QStringLiteral("QT_MESSAGE_PATTERN"),
                         QStringLiteral("qt-%{type}: %{if-category}%{category}: %{endif}%{message}"));
    }
    return runThisTestAgain(variables, timeoutMs, QStringLiteral("phase ") + phase, output);
}

QStringList qtWarningLines(const QString& output)
{
    QStringList found;
    for (const QString& line : output.split(u'\n')) {
        if (line.startsWith(QStringLiteral("qt-warning: ")) || line.startsWith(QStringLiteral("qt-critical: "))
            || line.startsWith(QStringLiteral("qt-fatal: ")))
            found.append(line);
    }
    return found;
}

UserPathApp::UserPathApp()
    : UserPathApp(Options{})
{
}

UserPathApp::UserPathApp(Options options)
    : m_playback(std::make_unique<PlaybackSessionsForwarder>())
{
    // The look the executable sets up before its first window.
    QApplication::setApplicationName(QStringLiteral("Orlentis"));
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setStyle(new DesignStyle);
    QApplication::setPalette(Appearance::standardPalette(Appearance::shared().colorScheme()));

    ShellServices services = ShellServices::standard(options.accountModel ? options.accountModel() : isolatedAccountModel());
    if (!insideNetworkNamespace()) {
        // No probes or browsing on the machine's own networks.
        services.makeOnvifDiscovery = [] { return std::make_unique<DiscoveryService>(); };
        services.makeUniFiDiscovery = [] { return std::make_unique<DiscoveryService>(); };
    }
    if (options.services)
        options.services(services);

    OrlentisApp::Environment environment;
    environment.playback = m_playback.get();
    m_app = std::make_unique<OrlentisApp>(std::move(services), std::move(environment));
    m_scenes = std::make_unique<OrlentisScenes>(*m_app);
    if (!options.desktopTray)
        m_scenes->trayAvailable = [] { return false; };
    m_playback->target = m_scenes.get();
    QObject::connect(&m_app->applicationDelegate(), &OrlentisApplicationDelegate::terminationAllowed,
                     [this](bool) { m_terminationAllowed = true; });
    if (options.launch)
        options.launch(*m_app, *m_scenes);
    else
        m_scenes->launch();
    QMainWindow* library = m_scenes->libraryWindow();
    if (library && options.windowSize.isValid())
        library->resize(options.windowSize);
    settle();
}

UserPathApp::~UserPathApp()
{
    if (!m_terminationAllowed)
        quit();
    m_scenes.reset();
    m_app.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    settle();
}

CameraHomeView& UserPathApp::window()
{
    return *static_cast<CameraHomeView*>(m_scenes->libraryWindow());
}

bool UserPathApp::quit(int timeoutMs)
{
    m_scenes->commands().quit()->trigger();
    return waitUntil([this] { return m_terminationAllowed; }, timeoutMs);
}

QWidget* UserPathApp::find(const QString& objectName, QWidget* root)
{
    const QList<QWidget*> roots = root ? QList<QWidget*>{root} : QApplication::topLevelWidgets();
    for (QWidget* top : roots) {
        if (!top->isVisible())
            continue;
        if (top->objectName() == objectName)
            return top;
        for (QWidget* widget : top->findChildren<QWidget*>(objectName)) {
            if (widget->isVisible())
                return widget;
        }
    }
    return nullptr;
}

QWidget* UserPathApp::waitFor(const QString& objectName, int timeoutMs, QWidget* root)
{
    QWidget* found = nullptr;
    waitUntil([&] { return (found = find(objectName, root)) != nullptr; }, timeoutMs);
    return found;
}

QAbstractButton* UserPathApp::button(const QString& accessibleName, QWidget* root, int timeoutMs)
{
    const auto search = [&]() -> QAbstractButton* {
        const QList<QWidget*> roots = root ? QList<QWidget*>{root} : QApplication::topLevelWidgets();
        for (QWidget* top : roots) {
            if (!top->isVisible())
                continue;
            for (auto* candidate : top->findChildren<QAbstractButton*>()) {
                if (candidate->isVisible() && candidate->accessibleName() == accessibleName)
                    return candidate;
            }
        }
        return nullptr;
    };
    QAbstractButton* found = nullptr;
    if (waitUntil([&] { return (found = search()) != nullptr; }, timeoutMs))
        return found;
    QStringList shown;
    const QList<QWidget*> roots = root ? QList<QWidget*>{root} : QApplication::topLevelWidgets();
    for (QWidget* top : roots) {
        for (auto* candidate : top->findChildren<QAbstractButton*>()) {
            if (candidate->isVisible() && !candidate->accessibleName().isEmpty())
                shown.append(candidate->accessibleName());
        }
    }
    ADD_FAILURE() << "no button named " << accessibleName.toStdString() << "; shown: " << shown.join(u", ").toStdString();
    return nullptr;
}

bool UserPathApp::click(const QString& objectName, QWidget* root, int timeoutMs)
{
    QAbstractButton* button = nullptr;
    waitUntil([&] {
        button = qobject_cast<QAbstractButton*>(find(objectName, root));
        return button && button->isEnabled();
    }, timeoutMs);
    if (!button || !button->isEnabled()) {
        ADD_FAILURE() << "no enabled button " << objectName.toStdString();
        return false;
    }
    return click(button);
}

bool UserPathApp::click(QAbstractButton* button)
{
    if (!button)
        return false;
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    settle();
    return true;
}

bool UserPathApp::type(const QString& objectName, const QString& text, QWidget* root)
{
    auto* field = qobject_cast<QLineEdit*>(waitFor(objectName, 10000, root));
    if (!field) {
        ADD_FAILURE() << "no field " << objectName.toStdString();
        return false;
    }
    type(field, text);
    return true;
}

void UserPathApp::type(QLineEdit* field, const QString& text)
{
    sendFocus(field, QEvent::FocusIn);
    field->selectAll();
    // QTest::keyClicks knows only the keys of a Latin keyboard: any other character arrives as
    // its text alone, as an input method delivers it.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.unicode() < 0x80) {
            QTest::keyClick(field, c.toLatin1());
            continue;
        }
        const qsizetype length = c.isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, text.mid(i, length), Qt::NoModifier);
        i += length - 1;
    }
    sendFocus(field, QEvent::FocusOut);
    settle();
}

void UserPathApp::settle(int ms)
{
    QTest::qWait(ms);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

bool UserPathApp::openWorkspace(MainWorkspace workspace)
{
    auto* button = qobject_cast<QAbstractButton*>(window().picker()->button(static_cast<int>(workspace)));
    if (!click(button))
        return false;
    return waitUntil([&] { return window().model().workspace() == workspace && window().currentPage(); });
}

bool UserPathApp::add(AddItem item)
{
    QAction* action = window().addMenuButton()->menu()->actions().value(static_cast<int>(item));
    if (!action)
        return false;
    action->trigger();
    return true;
}

void UserPathApp::screenshot(const QString& name)
{
    const QString folder = qEnvironmentVariable("ORLENTIS_SCREENSHOT_DIR");
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return;
    settle(300);
    window().grab().save(folder + u'/' + name + QStringLiteral(".png"));
}

QString focusedControlName()
{
    QWidget* focused = QApplication::focusWidget();
    return focused ? focused->objectName() : QStringLiteral("(none)");
}

bool pressFromKeyboard(QAbstractButton* button)
{
    if (!button || !waitUntil([&] { return button->isEnabled(); }))
        return false;
    button->setFocus(Qt::TabFocusReason);
    if (!waitUntil([&] { return button->hasFocus(); }, 5000))
        return false;
    QTest::keyClick(button, Qt::Key_Space);
    return true;
}

bool pressFromKeyboard(const QString& objectName, QWidget* root)
{
    return pressFromKeyboard(qobject_cast<QAbstractButton*>(UserPathApp::waitFor(objectName, 10000, root)));
}

void activate(QWidget* window)
{
    window->activateWindow();
    QApplication::setActiveWindow(window);
    waitUntil([&] { return QApplication::activeWindow() == window; }, 5000);
}

bool chooseFromCardMenu(const QString& card, const QString& item, bool focusButton)
{
    auto* button = qobject_cast<QToolButton*>(UserPathApp::button(QStringLiteral("Actions for ") + card));
    if (!button || !button->menu())
        return false;
    if (focusButton) {
        activate(button->window());
        button->setFocus(Qt::TabFocusReason);
    }
    QMenu* menu = button->menu();
    menu->popup(button->mapToGlobal(button->rect().bottomLeft()));
    if (!waitUntil([&] { return menu->isVisible(); }, 20000))
        return false;
    for (QAction* action : menu->actions()) {
        if (action->text() == item) {
            menu->close();
            action->trigger();
            return true;
        }
    }
    menu->close();
    return false;
}

void pressInWindow(QWidget& window, QKeyCombination key)
{
    QWidget* target = QApplication::focusWidget() && QApplication::focusWidget()->window() == &window
                          ? QApplication::focusWidget()
                          : &window;
    QTest::keyClick(target, key.key(), key.keyboardModifiers());
}

void pressCtrlQ(QWidget* widget)
{
    activate(widget->window());
    QTest::keyClick(widget, Qt::Key_Q, Qt::ControlModifier);
    UserPathApp::settle();
}

bool answer(QMessageBox* alert, const QString& answer)
{
    if (!alert)
        return false;
    for (QAbstractButton* button : alert->buttons()) {
        if (button->text() == answer)
            return UserPathApp::click(button);
    }
    ADD_FAILURE() << "no button " << answer.toStdString();
    return false;
}

bool openDiscovery()
{
    auto* row = qobject_cast<QAbstractButton*>(UserPathApp::find(QStringLiteral("camera.discovery")));
    return !row || UserPathApp::click(row);
}

bool openProtectSystemEditor(const QString& objectName, const QString& alternative, int timeoutMs)
{
    return waitUntil([&] {
        QWidget* add = UserPathApp::find(objectName);
        if ((!add || !add->isVisible()) && !alternative.isEmpty())
            add = UserPathApp::find(alternative);
        auto* button = qobject_cast<QAbstractButton*>(add);
        if (!button || !button->isVisible() || !button->isEnabled())
            return false;
        UserPathApp::click(button);
        return waitUntil([] { return UserPathApp::find(QStringLiteral("unifi.systemEditor.host")) != nullptr; }, 2000);
    }, timeoutMs);
}

} // namespace orlentis::test
