#pragma once

#include "NimbraCore/ErrorInfo.h"

#include <QByteArray>
#include <QString>

#include <expected>
#include <optional>

namespace orlentis {

// A keychain operation that failed. `status` names the keyring's state (1 no keyring, 2 locked,
// 3 any other failure); `detail` is the keyring's own text.
struct KeychainFailure {
    int status = 0;
    QString detail;

    // "Keychain: The keyring is locked. (2)"
    QString description() const;
    nimbra::ErrorInfo errorInfo() const;
    bool operator==(const KeychainFailure&) const = default;
};

// One opaque byte string in one item of the user's keyring, named by service and account, with
// a label that also names the item in logs (never its data). Reads and writes go through the
// secret store, which never prompts: a locked keyring is a failure, never a missing item.
struct KeychainBlob {
    QString service;
    QString account;
    QString label;

    // The item's data, or nothing when there is no such item.
    std::expected<std::optional<QByteArray>, KeychainFailure> read() const;
    // With data, stores it (replacing the item); with nothing, deletes the item (no item is fine).
    std::expected<void, KeychainFailure> write(const std::optional<QByteArray>& data) const;
};

} // namespace orlentis
