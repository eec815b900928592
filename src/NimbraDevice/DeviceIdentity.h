#pragma once

#include "NimbraCore/DeviceDescription.h"
#include "NimbraDevice/KeychainItem.h"

#include <QString>

#include <optional>

namespace nimbra {

// How the service framework describes this device to the maker's service: a stable identifier
// (a digest of the bundle identifier and the machine identifier, so the machine identifier itself
// never leaves the host), the hardware model, the system version and the locale. Without a machine
// identifier, a random identifier of the same shape is kept in the keyring. Nothing is cached.
class DeviceIdentity {
public:
    DeviceIdentity() = delete;

    static QString platformName() { return QStringLiteral("Linux"); }

    // Where the description is read from; the defaults are this machine's.
    struct Sources {
        QString root = QStringLiteral("/"); // etc/machine-id, etc/os-release, sys/class/dmi
        std::optional<QString> localeName = {}; // LC_ALL, LC_MESSAGES or LANG when absent
        std::optional<KeychainCalls> keychain = {}; // the user's keyring when absent
    };

    // Never fails: every failure falls back as documented in storedIdentifier().
    static DeviceDescription current(const QString& bundleID);
    static DeviceDescription current(const QString& bundleID, const Sources& sources);

    // base64url(SHA-256(bundleID + ":" + upper-case UUID)) without padding: 43 characters.
    static QString identifier(const QString& hardwareUUID, const QString& bundleID);
    // The firmware's product name, else "Linux".
    static QString hardwareModel(const QString& root = QStringLiteral("/"));
    // "Linux" and the distribution's version: major.minor, and .patch when it is not 0.
    static QString osVersion(const QString& root = QStringLiteral("/"));

    // The keyring item of the fallback identifier.
    static KeychainItem identifierItem(const QString& bundleID, KeychainCalls calls = KeychainCalls::system());
    // The stored identifier when it is 43 bytes of UTF-8; else a new random one, stored. A keyring
    // that cannot be read (locked, absent) gives a random identifier that is not stored, so the
    // kept one is never overwritten.
    static QString storedIdentifier(const KeychainItem& item, const QString& bundleID);
};

} // namespace nimbra
