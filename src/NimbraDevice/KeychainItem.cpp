#include "NimbraDevice/KeychainItem.h"

#include "NimbraCore/NimbraLogger.h"

namespace nimbra {

namespace {

const NimbraLogger& keychainLogger()
{
    static const NimbraLogger logger(QStringLiteral("keychain"));
    return logger;
}

QString locationWord(bool dataProtection)
{
    return KeychainItem::rawValue(dataProtection ? KeychainItem::Location::dataProtection
                                                 : KeychainItem::Location::login);
}

} // namespace

KeychainItem::KeychainItem(QString service, QString account, QString label, KeychainCalls calls)
    : service(std::move(service)), account(std::move(account)), label(std::move(label)), m_calls(std::move(calls))
{
}

QString KeychainItem::rawValue(Location location)
{
    return location == Location::dataProtection ? QStringLiteral("data-protection") : QStringLiteral("login");
}

std::optional<KeychainItem::Location> KeychainItem::locationFromRawValue(QStringView text)
{
    if (text == u"data-protection")
        return Location::dataProtection;
    if (text == u"login")
        return Location::login;
    return std::nullopt;
}

KeychainQuery KeychainItem::query(bool dataProtection) const
{
    return KeychainQuery{.service = service, .account = account, .label = label, .dataProtection = dataProtection};
}

std::expected<std::optional<QByteArray>, KeychainFailure> KeychainItem::read(bool dataProtection) const
{
    const auto [status, data] = m_calls.copyMatching(query(dataProtection));
    const QString where = locationWord(dataProtection);
    if (status == KeychainFailure::kSuccess) {
        keychainLogger().debug(QStringLiteral("Read ") + account + QStringLiteral(" from the ") + where
                               + QStringLiteral(" keychain"));
        return data;
    }
    if (status == KeychainFailure::kItemNotFound || status == KeychainFailure::kMissingEntitlement) {
        keychainLogger().debug(QStringLiteral("No ") + account + QStringLiteral(" in the ") + where
                               + QStringLiteral(" keychain OSStatus=") + QString::number(status));
        return std::nullopt;
    }
    // A locked keyring lands here: it is a failure, never "not found", so nobody replaces a
    // secret that merely could not be read.
    const KeychainFailure failure(status);
    keychainLogger().error(QStringLiteral("Reading ") + account + QStringLiteral(" from the ") + where
                               + QStringLiteral(" keychain failed"),
                           failure.errorInfo());
    return std::unexpected(failure);
}

std::expected<void, KeychainFailure> KeychainItem::write(const QByteArray& data, bool dataProtection) const
{
    const KeychainQuery itemQuery = query(dataProtection);
    std::int32_t status = m_calls.update(itemQuery, data);
    if (status == KeychainFailure::kItemNotFound)
        status = m_calls.add(itemQuery, data);
    if (status == KeychainFailure::kMissingEntitlement)
        return std::unexpected(KeychainFailure(status));
    const QString where = locationWord(dataProtection);
    if (status == KeychainFailure::kSuccess) {
        keychainLogger().debug(QStringLiteral("Saved ") + account + QStringLiteral(" in the ") + where
                               + QStringLiteral(" keychain"));
        return {};
    }
    const KeychainFailure failure(status);
    keychainLogger().error(QStringLiteral("Writing ") + account + QStringLiteral(" to the ") + where
                               + QStringLiteral(" keychain failed"),
                           failure.errorInfo());
    return std::unexpected(failure);
}

std::expected<void, KeychainFailure> KeychainItem::remove(bool dataProtection) const
{
    const std::int32_t status = m_calls.remove(query(dataProtection));
    const QString where = locationWord(dataProtection);
    if (status == KeychainFailure::kSuccess) {
        keychainLogger().debug(QStringLiteral("Removed ") + account + QStringLiteral(" from the ") + where
                               + QStringLiteral(" keychain"));
        return {};
    }
    if (status == KeychainFailure::kItemNotFound || status == KeychainFailure::kMissingEntitlement)
        return {};
    const KeychainFailure failure(status);
    keychainLogger().error(QStringLiteral("Deleting ") + account + QStringLiteral(" from the ") + where
                               + QStringLiteral(" keychain failed"),
                           failure.errorInfo());
    return std::unexpected(failure);
}

std::expected<std::optional<QByteArray>, KeychainFailure> KeychainItem::read() const
{
    auto found = readWithLocation();
    if (!found)
        return std::unexpected(found.error());
    if (!*found)
        return std::nullopt;
    return (*found)->first;
}

std::expected<std::optional<std::pair<QByteArray, KeychainItem::Location>>, KeychainFailure>
KeychainItem::readWithLocation() const
{
    auto preferred = read(true);
    if (!preferred)
        return std::unexpected(preferred.error());
    if (*preferred)
        return std::pair{**preferred, Location::dataProtection};
    auto fallback = read(false);
    if (!fallback)
        return std::unexpected(fallback.error());
    if (*fallback)
        return std::pair{**fallback, Location::login};
    return std::nullopt;
}

std::expected<KeychainItem::Location, KeychainFailure> KeychainItem::save(const QByteArray& data) const
{
    auto preferred = write(data, true);
    if (preferred) {
        if (!remove(false))
            keychainLogger().warning(QStringLiteral("A stale login-keychain copy of ") + account
                                     + QStringLiteral(" remains; the saved item is unaffected"));
        return Location::dataProtection;
    }
    if (preferred.error().status() != KeychainFailure::kMissingEntitlement)
        return std::unexpected(preferred.error());
    keychainLogger().notice(QStringLiteral("Data-protection keychain unavailable to this build; using the login "
                                           "keychain for ")
                            + account);
    auto fallback = write(data, false);
    if (!fallback)
        return std::unexpected(fallback.error());
    return Location::login;
}

std::expected<void, KeychainFailure> KeychainItem::write(const std::optional<QByteArray>& data) const
{
    if (data) {
        auto saved = save(*data);
        if (!saved)
            return std::unexpected(saved.error());
        return {};
    }
    auto preferred = remove(true);
    if (!preferred)
        return preferred;
    return remove(false);
}

} // namespace nimbra
