#pragma once

#include "NimbraAccount/AccountStore.h"
#include "NimbraCore/NimbraLogger.h"
#include "NimbraDevice/KeychainItem.h"

namespace nimbra {

// The account as compact JSON in one keyring item of account name "session". Data that does not
// decode reads as no account (with a warning) and stays until the next save replaces it.
class KeychainAccountStore final : public AccountStore {
public:
    static constexpr const char16_t* kAccountName = u"session";

    KeychainAccountStore(QString service, QString label, KeychainCalls calls = KeychainCalls::system());

    const KeychainItem& item() const { return m_item; }

    std::expected<std::optional<StoredAccount>, KeychainFailure> load() const override;
    std::expected<void, KeychainFailure> save(const std::optional<StoredAccount>& account) override;

private:
    KeychainItem m_item;
    NimbraLogger m_logger{QStringLiteral("account")};
};

} // namespace nimbra
