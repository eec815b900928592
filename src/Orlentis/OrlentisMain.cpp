#include "Orlentis/OrlentisMain.h"

#include "NimbraCore/NimbraLogger.h"
#include "Orlentis/LaunchRequest.h"
#include "Orlentis/OrlentisApp.h"
#include "Orlentis/OrlentisApplicationDelegate.h"
#include "Orlentis/OrlentisScenes.h"
#include "Orlentis/SingleInstance.h"
#include "Orlentis/TerminationSignals.h"
#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/DesignAlert.h"
#include "OrlentisDesign/DesignStyle.h"
#include "OrlentisPlaybackWindows/FreedMemoryRelease.h"
#include "Platform/SecretStore.h"

#include <QApplication>
#include <QMessageBox>
#include <QShortcut>
#include <QSslConfiguration>
#include <QTextStream>

#include <csignal>
#include <memory>
#include <mutex>
#include <tuple>
#include <vector>
#include <cstdio>
#include <thread>

#include <fontconfig/fontconfig.h>
#include <unistd.h>

namespace orlentis {
namespace {

void handle(const LaunchRequest& request, OrlentisApp& app, OrlentisScenes& scenes)
{
    switch (request.kind) {
    case LaunchRequest::Kind::reopen:
        app.applicationDelegate().handleReopen();
        return;
    case LaunchRequest::Kind::camera:
        scenes.openPlayback(OrlentisScenes::PlaybackKind::camera, request.id);
        return;
    case LaunchRequest::Kind::group:
        scenes.openPlayback(OrlentisScenes::PlaybackKind::group, request.id);
        return;
    case LaunchRequest::Kind::signInCallback:
        app.accountModel().handleSignInCallback(request.callbackURL);
        return;
    }
}

void styleApplication()
{
    QApplication::setApplicationName(QStringLiteral("Orlentis"));
    // One look on every desktop: Fusion, with the design colours of the platform's light or dark.
    QApplication::setStyle(new DesignStyle);
    QApplication::setPalette(Appearance::standardPalette(Appearance::shared().colorScheme()));
}

// Why the launch did not start: on standard error, and in an alert for a person who started it
// from a launcher and sees no terminal. Needs the application object.
int showCouldNotStart(const QString& message)
{
    QTextStream(stderr) << message << '\n';
    QMessageBox alert;
    alert.setObjectName(QStringLiteral("launch-failure-alert"));
    alert.setWindowTitle(QStringLiteral("Orlentis"));
    alert.setTextFormat(Qt::PlainText);
    alert.setText(QStringLiteral("Orlentis Could Not Start"));
    // The title says it already: the sentence goes on from its reason.
    static const QString kPrefix = QStringLiteral("Orlentis could not start: ");
    QString reason = message.startsWith(kPrefix) ? message.mid(kPrefix.size()) : message;
    if (!reason.isEmpty())
        reason[0] = reason[0].toUpper();
    alert.setInformativeText(reason);
    alert.setDefaultButton(alert.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole));
    DesignAlert::style(alert);
    // Quit reaches the app from every window and alert, this one too: it is the only window.
    auto* quit = new QShortcut(QKeySequence::Quit, &alert);
    quit->setContext(Qt::ApplicationShortcut);
    QObject::connect(quit, &QShortcut::activated, &alert, [&alert] { alert.done(QMessageBox::Cancel); });
    alert.exec();
    return 1;
}

// What Qt says while its platform starts: kept back, since a platform that cannot start ends the
// process with Qt's advice to reinstall it; the launch says which display could not be reached instead.
struct PlatformStart {
    static inline QByteArray failure;
    static inline QtMessageHandler previous = nullptr;
    static inline QList<std::tuple<QtMsgType, QByteArray, QString>> held;
    static inline std::mutex heldMutex; // the threads started beside the application object log too

    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (type == QtFatalMsg) {
            std::fputs(failure.constData(), stderr);
            std::fflush(stderr);
            // Nothing of the app has started yet: no core, exit 1 as any launch that could not start.
            ::_exit(1);
        }
        const std::lock_guard lock(heldMutex);
        held.append({type, QByteArray(context.category ? context.category : ""), message});
    }
};

// The application object, or exit 1 with a sentence where the platform's display cannot be reached.
std::unique_ptr<QApplication> makeApplication(int& argc, char** argv)
{
    PlatformStart::failure = LaunchRequest::unreachableDisplay(argc, argv).toLocal8Bit() + '\n';
    PlatformStart::previous = qInstallMessageHandler(&PlatformStart::handle);
    auto application = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(PlatformStart::previous);
    // It started: what Qt said on the way goes where it would have gone.
    const std::lock_guard lock(PlatformStart::heldMutex);
    for (const auto& [type, category, message] : std::as_const(PlatformStart::held)) {
        const QMessageLogContext context(nullptr, 0, nullptr, category.constData());
        if (PlatformStart::previous)
            PlatformStart::previous(type, context, message);
        else
            qt_message_output(type, context, message);
    }
    PlatformStart::held.clear();
    return application;
}

// The same before the application object exists: it is made for the alert when there is a display.
int couldNotStart(int& argc, char** argv, const QString& message, bool display)
{
    if (!display) {
        QTextStream(stderr) << message << '\n';
        return 1;
    }
    const auto application = makeApplication(argc, argv);
    styleApplication();
    return showCouldNotStart(message);
}

} // namespace

void failWritesPastTheFileSizeLimit()
{
    // A write over the process's file size limit then fails with EFBIG, and the store names the
    // limit, instead of the signal ending the process with nothing said. Caught, not ignored: an
    // ignored signal stays ignored in every program the app starts (the speech helper among them),
    // a caught one is back to its default there.
    struct sigaction caught {};
    caught.sa_handler = [](int) {};
    sigemptyset(&caught.sa_mask);
    caught.sa_flags = SA_RESTART;
    ::sigaction(SIGXFSZ, &caught, nullptr);
}

int runOrlentis(int argc, char** argv, const std::function<ShellServices()>& makeServices)
{
    failWritesPastTheFileSizeLimit();
    // The platform goes in as Qt's own -platform option rather than QT_QPA_PLATFORM: the programs the
    // app starts (a file manager, the speech helper) keep the session's choice.
    const QByteArray platform = LaunchRequest::platformWhereNoneChosen(argc, argv);
    QByteArray platformOption("-platform");
    std::vector<char*> arguments(argv, argv + argc);
    if (!platform.isEmpty() && argc > 0) {
        arguments.insert(arguments.begin() + 1, {platformOption.data(), const_cast<char*>(platform.constData())});
        argc = int(arguments.size());
    }
    arguments.push_back(nullptr);
    argv = arguments.data();
    // Before the application object: it needs a display, and the usage does not.
    if (LaunchRequest::asksForHelp(argc, argv)) {
        QTextStream(stdout) << LaunchRequest::usage();
        return 0;
    }
    // The command line is read, and a request handed to the running instance, before the
    // application object too: a launch without a display (cron, SSH) still hands its request over.
    const auto request = LaunchRequest::parse(argc, argv);
    if (!request) {
        QTextStream(stderr) << request.error() << '\n';
        return 2;
    }
    const QString missingDisplay = LaunchRequest::missingDisplay(argc, argv);
    const bool display = missingDisplay.isEmpty();
    SingleInstance instance;
    switch (instance.claim(*request)) {
    case SingleInstance::Outcome::handedOver:
        return 0;
    case SingleInstance::Outcome::failed:
        return couldNotStart(argc, argv, instance.errorMessage(), display);
    case SingleInstance::Outcome::primary:
        break;
    }
    if (!display) {
        QTextStream(stderr) << missingDisplay << '\n';
        return 1;
    }

    keepFreedMemoryReturnable();
    // Fontconfig reads its configuration the first time a font is needed, which would be on the GUI
    // thread while the first window is built; it is read here beside the rest of the start instead.
    std::jthread fontConfiguration([] { FcInit(); });
    // The account is read from the keyring while the application object is built; the keyring's
    // connection opens meanwhile.
    SecretStore::connectInBackground();
    const auto applicationObject = makeApplication(argc, argv);
    QApplication& application = *applicationObject;
    // The account's launch check-in is the first TLS request; Qt's TLS backend (OpenSSL, its
    // configuration and the system's certificates) loads beside the application object's start.
    std::jthread tlsBackend([] { QSslConfiguration::defaultConfiguration(); });
    styleApplication();
    QApplication::setDesktopFileName(QStringLiteral("com.tessmor.Orlentis"));
    QApplication::setQuitOnLastWindowClosed(false);
    if (!instance.listen())
        return showCouldNotStart(instance.errorMessage());

    TerminationSignals signals;
    PlaybackSessionsForwarder playback;
    OrlentisApp::Environment environment;
    environment.playback = &playback;
    OrlentisApp app(makeServices(), std::move(environment));
    OrlentisScenes scenes(app);
    playback.target = &scenes;

    auto& delegate = app.applicationDelegate();
    bool byWatchdog = false;
    QObject::connect(&signals, &TerminationSignals::received, &delegate,
                     [&delegate](int) { delegate.requestTermination(); });
    QObject::connect(&delegate, &OrlentisApplicationDelegate::terminationStarted, &instance,
                     &SingleInstance::stopListening);
    QObject::connect(&delegate, &OrlentisApplicationDelegate::terminationAllowed, &application, [&](bool watchdog) {
        byWatchdog = watchdog;
        QCoreApplication::exit(0);
    });
    // A platform quit (the session ending) goes through the same path.
    QObject::connect(&application, &QGuiApplication::commitDataRequest, &delegate,
                     [&delegate](QSessionManager&) { delegate.requestTermination(); });
    QObject::connect(&instance, &SingleInstance::requestReceived, &scenes,
                     [&](const LaunchRequest& received) { handle(received, app, scenes); });

    switch (request->kind) {
    case LaunchRequest::Kind::camera:
        scenes.launchWithPlayback(OrlentisScenes::PlaybackKind::camera, request->id);
        break;
    case LaunchRequest::Kind::group:
        scenes.launchWithPlayback(OrlentisScenes::PlaybackKind::group, request->id);
        break;
    case LaunchRequest::Kind::reopen:
        scenes.launch();
        break;
    case LaunchRequest::Kind::signInCallback:
        scenes.launch();
        handle(*request, app, scenes);
        break;
    }

    const int code = application.exec();
    if (byWatchdog) {
        // Something did not stop in time; tearing down would wait on it. The settings store
        // writes synchronously, so nothing is lost by leaving now.
        std::fflush(nullptr);
        ::_exit(0);
    }
    return code;
}

} // namespace orlentis
