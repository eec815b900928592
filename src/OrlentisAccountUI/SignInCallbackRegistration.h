#pragma once

#include <QString>
#include <QStringList>

#include <expected>

namespace orlentis {

// Makes sure the desktop hands the browser's sign-in callback (an address in the app's own scheme)
// to Orlentis. The installed desktop entry registers the scheme; a build that is not installed
// registers itself for this user with a hidden desktop entry of its own, in the user's applications
// folder, that runs this very executable. Without either, the sign-in would wait for a callback
// that never comes.
class SignInCallbackRegistration {
public:
    enum class Outcome { alreadyRegistered, registered };

    struct Options {
        QString scheme;
        QString executable; // absolute path of the program the entry runs
        // Where desktop entries are looked up, the user's folder first (it shadows the others).
        QStringList applicationFolders;
        QString userApplicationsFolder; // where the entry is written
        // Refreshes the folder's scheme cache for openers that read it; found on the PATH when empty.
        QString updateDesktopDatabase;
    };

    static inline const QString kDesktopFileName = QStringLiteral("com.tessmor.Orlentis.SignIn.desktop");

    // This process and the XDG folders of its environment.
    static Options standard(const QString& scheme);

    // Whether an entry that is not hidden lists the scheme and names a program that can run.
    static bool isRegistered(const Options& options);
    // Writes this build's entry when no entry handles the scheme; the error is the sentence to show.
    static std::expected<Outcome, QString> ensure(const Options& options);
    // The entry's text: Exec quoted as desktop entries quote arguments.
    static QByteArray desktopEntry(const Options& options);

    SignInCallbackRegistration() = delete;
};

} // namespace orlentis
