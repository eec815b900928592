#pragma once

#include "OrlentisAccounts/KeychainBlob.h"
#include "OrlentisAccounts/StoredAccount.h"

#include <QString>

#include <expected>
#include <memory>
#include <mutex>
#include <optional>

namespace orlentis {

// Why the account store could not read or write: the keyring's failure, or an account that could
// not be encoded. `description()` is for logs and the developer, never shown as is.
struct AccountStoreError {
    KeychainFailure failure;
    nimbra::ErrorInfo errorInfo() const { return failure.errorInfo(); }
    bool operator==(const AccountStoreError&) const = default;
};

// Where the account signed in on this device lives between launches.
class AccountStore {
public:
    virtual ~AccountStore() = default;
    // The stored account; nothing when none is stored (or what is stored cannot be read as one).
    virtual std::expected<std::optional<StoredAccount>, AccountStoreError> load() = 0;
    // Stores the account, or with nothing removes it (no account stored is fine).
    virtual std::expected<void, AccountStoreError> save(const std::optional<StoredAccount>& account) = 0;
};

// The account as JSON in one keyring item (account "session", label "Orlentis account"). A record
// that no longer decodes is ignored with a warning and left in place until the next save.
class KeychainAccountStore final : public AccountStore {
public:
    static constexpr const char16_t* productionService = u"com.tessmor.Orlentis.account";

    explicit KeychainAccountStore(const QString& service = QString::fromUtf16(productionService));

    const KeychainBlob& blob() const { return m_blob; }

    std::expected<std::optional<StoredAccount>, AccountStoreError> load() override;
    std::expected<void, AccountStoreError> save(const std::optional<StoredAccount>& account) override;

private:
    KeychainBlob m_blob;
};

// The account in memory only; copies of the pointer share it.
class InMemoryAccountStore final : public AccountStore {
public:
    explicit InMemoryAccountStore(std::optional<StoredAccount> account = std::nullopt) : m_account(std::move(account)) {}

    std::expected<std::optional<StoredAccount>, AccountStoreError> load() override;
    std::expected<void, AccountStoreError> save(const std::optional<StoredAccount>& account) override;

private:
    std::mutex m_mutex;
    std::optional<StoredAccount> m_account;
};

} // namespace orlentis
