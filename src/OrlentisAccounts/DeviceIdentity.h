#pragma once

#include "OrlentisAccounts/DeviceDescription.h"
#include "OrlentisAccounts/KeychainBlob.h"

#include <QByteArray>
#include <QLocale>
#include <QString>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace orlentis {

class DefaultsDatabase;

// Which device this is and what it is called. The identifier is the same on every launch on the
// same machine: a SHA-256 digest of the application identifier and the machine identifier
// (/etc/machine-id), so the machine identifier itself never leaves the host. Without a machine
// identifier a random identifier is kept in the keyring; a keyring that cannot be read (locked,
// missing) is an error, never a reason to make a new identifier.
class DeviceIdentity {
public:
    static constexpr const char16_t* customNameKey = u"Orlentis.device.name.v1";

    using ReadStored = std::function<std::expected<std::optional<QByteArray>, KeychainFailure>()>;
    using WriteStored = std::function<std::expected<void, KeychainFailure>(const QByteArray&)>;

    // Where the description is read from; the defaults are this machine's.
    struct Sources {
        QString root = QStringLiteral("/"); // etc/machine-id, etc/os-release, etc/machine-info, sys/class/dmi
        std::shared_ptr<DefaultsDatabase> defaults; // the user's database when null
        ReadStored read;   // the keyring item of storedIdentifierItem() when null
        WriteStored write; // likewise
        std::optional<QString> localeName; // LC_ALL, LC_MESSAGES or LANG when absent
    };

    static std::expected<DeviceDescription, KeychainFailure> current(const QString& bundleID);
    static std::expected<DeviceDescription, KeychainFailure> current(const QString& bundleID, const Sources& sources);

    // base64url(SHA-256(bundleID + ":" + the identifier in upper case)) without "=": 43 characters.
    static QString identifier(const QString& bundleID, const QString& machineUUID);
    // The machine identifier as an upper-case UUID text (8-4-4-4-12), or nothing when the machine
    // has none that is well formed.
    static std::optional<QString> machineUUID(const QString& root = QStringLiteral("/"));
    // The stored random identifier: read, else made, written and returned. Errors propagate.
    static std::expected<QString, KeychainFailure> storedIdentifier(const QString& bundleID, const ReadStored& read,
                                                                    const WriteStored& write);
    static KeychainBlob storedIdentifierItem(const QString& bundleID);

    // The product name the firmware reports, else "Linux".
    static QString hardwareModel(const QString& root = QStringLiteral("/"));
    // "major.minor[.patch]" from os-release's VERSION_ID; the patch is left out when it is 0.
    static QString osVersion(const QString& root = QStringLiteral("/"));
    // "language[_Script][_REGION]" of a POSIX locale name ("de_DE.UTF-8"); empty for C and POSIX.
    static QString localeIdentifier(const QString& posixName);
    // The machine's pretty name, else its host name, cleaned as a device name.
    static QString systemName(const QString& root = QStringLiteral("/"));
    // The name the user chose, cleaned; empty when none is stored.
    static QString customName(const DefaultsDatabase& defaults);
    // Stores the trimmed name, or removes the key when nothing is left.
    // The error is the settings database's sentence ("The settings could not be saved because …").
    static std::expected<void, QString> setCustomName(const QString& name, DefaultsDatabase& defaults);
};

} // namespace orlentis
