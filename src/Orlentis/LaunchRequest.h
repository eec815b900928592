#pragma once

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

    // The arguments after the program name. The error is a sentence for the terminal.
    static std::expected<LaunchRequest, QString> parse(const QStringList& arguments);
    // Whether the arguments ask for the usage; read before the application object exists, which
    // needs a display.
    static bool asksForHelp(int argc, const char* const* argv);
    // Every option, for --help.
    static QString usage();
    QStringList arguments() const;

    bool operator==(const LaunchRequest&) const = default;
};

} // namespace orlentis
