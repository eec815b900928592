#include "OrlentisAccounts/AccountStore.h"

#include "NimbraCore/NimbraLogger.h"

#include <QJsonDocument>

namespace orlentis {
namespace {

const nimbra::NimbraLogger& logger()
{
    static const nimbra::NimbraLogger kLogger(QStringLiteral("account"));
    return kLogger;
}

} // namespace

KeychainAccountStore::KeychainAccountStore(const QString& service)
    : m_blob{service, QStringLiteral("session"), QStringLiteral("Orlentis account")}
{
}

std::expected<std::optional<StoredAccount>, AccountStoreError> KeychainAccountStore::load()
{
    auto data = m_blob.read();
    if (!data)
        return std::unexpected(AccountStoreError{data.error()});
    if (!*data)
        return std::nullopt;
    const auto object = nimbra::json::parseObject(**data);
    auto account = object ? StoredAccount::fromJson(*object) : std::unexpected(object.error());
    if (!account) {
        logger().warning(QStringLiteral("The stored account could not be decoded and is ignored"));
        return std::nullopt;
    }
    return std::move(*account);
}

std::expected<void, AccountStoreError> KeychainAccountStore::save(const std::optional<StoredAccount>& account)
{
    std::optional<QByteArray> data;
    if (account)
        data = QJsonDocument(account->toJson()).toJson(QJsonDocument::Compact);
    auto written = m_blob.write(data);
    if (!written)
        return std::unexpected(AccountStoreError{written.error()});
    return {};
}

std::expected<std::optional<StoredAccount>, AccountStoreError> InMemoryAccountStore::load()
{
    std::lock_guard lock(m_mutex);
    return m_account;
}

std::expected<void, AccountStoreError> InMemoryAccountStore::save(const std::optional<StoredAccount>& account)
{
    std::lock_guard lock(m_mutex);
    m_account = account;
    return {};
}

} // namespace orlentis
