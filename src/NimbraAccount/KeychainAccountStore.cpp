#include "NimbraAccount/KeychainAccountStore.h"

#include "NimbraCore/Json.h"

namespace nimbra {

KeychainAccountStore::KeychainAccountStore(QString service, QString label, KeychainCalls calls)
    : m_item(std::move(service), QString::fromUtf16(kAccountName), std::move(label), std::move(calls))
{
}

std::expected<std::optional<StoredAccount>, KeychainFailure> KeychainAccountStore::load() const
{
    const auto data = m_item.read();
    if (!data)
        return std::unexpected(data.error());
    if (!*data)
        return std::optional<StoredAccount>();
    const auto object = json::parseObject(**data);
    auto account = object ? StoredAccount::fromJson(*object) : std::unexpected(object.error());
    if (!account) {
        m_logger.warning(QStringLiteral("The stored account could not be decoded and is ignored"));
        return std::optional<StoredAccount>();
    }
    return std::optional<StoredAccount>(std::move(*account));
}

std::expected<void, KeychainFailure> KeychainAccountStore::save(const std::optional<StoredAccount>& account)
{
    if (!account)
        return m_item.write(std::nullopt);
    const auto data = json::write(account->toJson());
    if (!data)
        return std::unexpected(KeychainFailure(KeychainFailure::kInternal));
    return m_item.write(*data);
}

} // namespace nimbra
