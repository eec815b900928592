#include "Orlentis/OrlentisMain.h"

#include "NimbraCore/NimbraLogger.h"
#include "Orlentis/LaunchRequest.h"
#include "Orlentis/OrlentisApp.h"
#include "Orlentis/OrlentisApplicationDelegate.h"
#include "Orlentis/OrlentisScenes.h"
#include "Orlentis/SingleInstance.h"
#include "Orlentis/TerminationSignals.h"
#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/DesignStyle.h"
#include "OrlentisPlaybackWindows/FreedMemoryRelease.h"
#include "Platform/SecretStore.h"

#include <QApplication>
#include <QSslConfiguration>
#include <QTextStream>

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

} // namespace

int runOrlentis(int argc, char** argv, const std::function<ShellServices()>& makeServices)
{
    // Before the application object: it needs a display, and the usage does not.
    if (LaunchRequest::asksForHelp(argc, argv)) {
        QTextStream(stdout) << LaunchRequest::usage();
        return 0;
    }
    keepFreedMemoryReturnable();
    // Fontconfig reads its configuration the first time a font is needed, which would be on the GUI
    // thread while the first window is built; it is read here beside the rest of the start instead.
    std::jthread fontConfiguration([] { FcInit(); });
    // The account is read from the keyring while the application object is built; the keyring's
    // connection opens meanwhile.
    SecretStore::connectInBackground();
    QApplication application(argc, argv);
    // The account's launch check-in is the first TLS request; Qt's TLS backend (OpenSSL, its
    // configuration and the system's certificates) loads beside the application object's start.
    std::jthread tlsBackend([] { QSslConfiguration::defaultConfiguration(); });
    QApplication::setApplicationName(QStringLiteral("Orlentis"));
    QApplication::setDesktopFileName(QStringLiteral("com.tessmor.Orlentis"));
    QApplication::setQuitOnLastWindowClosed(false);
    // One look on every desktop: Fusion, with the design colours of the platform's light or dark.
    QApplication::setStyle(new DesignStyle);
    QApplication::setPalette(Appearance::standardPalette(Appearance::shared().colorScheme()));

    const auto request = LaunchRequest::parse(application.arguments().mid(1));
    if (!request) {
        QTextStream(stderr) << request.error() << '\n';
        return 2;
    }

    SingleInstance instance;
    switch (instance.claim(*request)) {
    case SingleInstance::Outcome::handedOver:
        return 0;
    case SingleInstance::Outcome::failed:
        QTextStream(stderr) << instance.errorMessage() << '\n';
        return 1;
    case SingleInstance::Outcome::primary:
        break;
    }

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
