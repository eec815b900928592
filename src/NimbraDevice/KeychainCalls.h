#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

namespace nimbra {

// The attributes that name one generic-password item, and which of the two stores is meant.
struct KeychainQuery {
    QString service;
    QString account;
    QString label;              // given to a new item only
    bool dataProtection = true; // the preferred store; false is the fallback store
};

// The four primitives a keychain item runs on, each answering a keychain status code
// (KeychainFailure). Replaceable, so the item's rules run against any store with this contract.
struct KeychainCalls {
    std::function<std::pair<std::int32_t, std::optional<QByteArray>>(const KeychainQuery&)> copyMatching;
    std::function<std::int32_t(const KeychainQuery&, const QByteArray& data)> add;
    std::function<std::int32_t(const KeychainQuery&, const QByteArray& data)> update;
    std::function<std::int32_t(const KeychainQuery&)> remove;

    // The user's keyring through the platform secret store, which never prompts. Linux has one
    // store: the preferred one is the keyring, and the fallback store holds nothing and is never
    // needed (a write to the keyring never answers "missing entitlement").
    static KeychainCalls system();
};

} // namespace nimbra
