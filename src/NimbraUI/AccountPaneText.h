#pragma once

#include <QString>

namespace nimbra {

// The texts of the shared account sections, in one place.
namespace AccountPaneText {
inline const QString signInOptional = QStringLiteral("Sign-in is optional.");
inline const QString signInAgain = QStringLiteral("Sign in again to use account services.");
inline const QString signInNotConfigured = QStringLiteral("Apple sign-in is not available for this build yet.");
inline const QString diagnosticsUnavailable = QStringLiteral("Support uploads are unavailable. You can still export logs.");
inline const QString deletionExplanation = QStringLiteral(
    "This removes your account and signs out your devices. Support submissions remain until their retention period ends.");

inline QString offline(bool signedIn, const QString& hint)
{
    if (signedIn)
        return QStringLiteral("Offline. Your saved account remains on this device.");
    return QStringLiteral("Offline. ") + hint;
}
} // namespace AccountPaneText

} // namespace nimbra
