#pragma once

#include "NimbraCore/ErrorInfo.h"

#include <QByteArray>
#include <QString>

#include <expected>
#include <optional>

namespace orlentis {

// Why the secret store could not do what was asked. A locked keyring is its own case: it is
// never reported as a missing item, so a caller never replaces a secret it merely cannot read.
struct SecretStoreError {
    enum class Kind { unavailable = 1, locked = 2, failed = 3 };

    Kind kind = Kind::failed;
    QString detail; // the Secret Service's own text, when it gave one

    // "The keyring is locked." and the like, with the service's detail where it helps.
    QString message() const;
    nimbra::ErrorInfo errorInfo() const;
    bool operator==(const SecretStoreError&) const = default;
};

// Secrets in the user's keyring over the Secret Service (libsecret). Each secret is one item
// with the attributes "service" and "account", the same ones `secret-tool` reads. The store
// never asks the user for anything: it does not unlock a collection and does not create one,
// so no prompt can appear; a locked keyring fails with `locked`. There is no plaintext
// fallback. Calls are synchronous and may be made from any thread.
class SecretStore {
public:
    // Connects to the Secret Service and opens its session on a thread of its own (once per
    // process): the bus connection and the session's key exchange take a D-Bus round trip or
    // several, and starting the service on demand takes longer. The first call after this waits for
    // it rather than connecting again.
    static void connectInBackground();
    // The item's secret, nothing when no item matches.
    static std::expected<std::optional<QByteArray>, SecretStoreError> read(const QString& service,
                                                                          const QString& account);
    // Stores the secret in the default collection, replacing an item with the same attributes.
    static std::expected<void, SecretStoreError> write(const QString& service, const QString& account,
                                                       const QString& label, const QByteArray& secret);
    // Deletes every matching item; no item is a success.
    static std::expected<void, SecretStoreError> remove(const QString& service, const QString& account);
};

} // namespace orlentis
