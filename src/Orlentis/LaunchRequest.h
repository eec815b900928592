#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <expected>

namespace orlentis {

// What a launch asks for, from its arguments: nothing (show the library window), a camera's or a
// group's playback window, or a sign-in callback address of ours. The same arguments work for a
// first launch and for one handed over to the running instance.
struct LaunchRequest {
    enum class Kind { reopen, camera, group, signInCallback };

    static inline const QString kCallbackScheme = QStringLiteral("com.tessmor.orlentis.auth");

    Kind kind = Kind::reopen;
    QUuid id;            // camera or group
    QString callbackURL; // sign-in callback, checked by the account model

    // The arguments after the program name. The error is a sentence for the terminal that names
    // what was not understood.
    static std::expected<LaunchRequest, QString> parse(const QStringList& arguments);
    // The process's command line, read before the application object exists (it needs a display,
    // and a launch without one still hands its request over): Qt's own options, which the
    // application object takes, are left out.
    static std::expected<LaunchRequest, QString> parse(int argc, const char* const* argv);
    // Why the application object cannot open a display with this command line and environment,
    // before it is made: the platform that Qt's -platform or QT_QPA_PLATFORM asks for (else Wayland
    // or X11) has no display named. Empty when it has one.
    static QString missingDisplay(int argc, const char* const* argv);
    // The platform to ask Qt for where the person chose none (no -platform, no QT_QPA_PLATFORM): on a
    // Wayland session where an X server is named, XWayland, and Wayland where that X server cannot be
    // reached ("xcb;wayland"), as a window kept above the others and placed where it was put needs X11.
    // Empty elsewhere: Qt's own choice stands.
    static QByteArray platformWhereNoneChosen(int argc, const char* const* argv);
    // Why the platform could not be started once Qt tried it: the display that could not be
    // reached, or the platform plugin that is missing.
    static QString unreachableDisplay(int argc, const char* const* argv);
    // Whether the arguments ask for the usage; read before the application object exists, which
    // needs a display.
    static bool asksForHelp(int argc, const char* const* argv);
    // Every option, for --help.
    static QString usage();
    QStringList arguments() const;

    bool operator==(const LaunchRequest&) const = default;
};

} // namespace orlentis
