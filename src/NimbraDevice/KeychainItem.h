#pragma once

#include "NimbraDevice/KeychainCalls.h"
#include "NimbraDevice/KeychainFailure.h"

#include <QByteArray>
#include <QString>

#include <expected>
#include <optional>
#include <utility>

namespace nimbra {

// One small secret of the service framework (the fallback device identifier, a stored account)
// as a generic-password item. Reading looks in the preferred store, then the fallback store;
// saving writes the preferred store and removes an older fallback copy, and uses the fallback
// store only when the preferred one is not available to this build. Log lines name the item by
// its account, never its data. Synchronous; any thread.
class KeychainItem {
public:
    enum class Location { dataProtection, login };

    KeychainItem(QString service, QString account, QString label, KeychainCalls calls = KeychainCalls::system());

    QString service;
    QString account;
    QString label;

    std::expected<std::optional<QByteArray>, KeychainFailure> read() const;
    std::expected<std::optional<std::pair<QByteArray, Location>>, KeychainFailure> readWithLocation() const;
    std::expected<Location, KeychainFailure> save(const QByteArray& data) const;
    // Stores the bytes, or deletes the item when given nothing.
    std::expected<void, KeychainFailure> write(const std::optional<QByteArray>& data) const;

    // "data-protection", "login": also the words of the log lines.
    static QString rawValue(Location location);
    static std::optional<Location> locationFromRawValue(QStringView text);

private:
    KeychainQuery query(bool dataProtection) const;
    std::expected<std::optional<QByteArray>, KeychainFailure> read(bool dataProtection) const;
    std::expected<void, KeychainFailure> write(const QByteArray& data, bool dataProtection) const;
    std::expected<void, KeychainFailure> remove(bool dataProtection) const;

    KeychainCalls m_calls;
};

} // namespace nimbra
