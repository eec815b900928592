#pragma once

#include "NimbraAccount/AccountStore.h"

#include <mutex>

namespace nimbra {

// An account kept for the life of the process only; any thread.
class InMemoryAccountStore final : public AccountStore {
public:
    explicit InMemoryAccountStore(std::optional<StoredAccount> account = std::nullopt) : m_account(std::move(account)) {}

    std::expected<std::optional<StoredAccount>, KeychainFailure> load() const override
    {
        std::lock_guard lock(m_mutex);
        return m_account;
    }
    std::expected<void, KeychainFailure> save(const std::optional<StoredAccount>& account) override
    {
        std::optional<StoredAccount> old;
        std::lock_guard lock(m_mutex);
        old = std::exchange(m_account, account);
        return {};
    }

private:
    mutable std::mutex m_mutex;
    std::optional<StoredAccount> m_account;
};

} // namespace nimbra
