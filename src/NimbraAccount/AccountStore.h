#pragma once

#include "NimbraCore/StoredAccount.h"
#include "NimbraDevice/KeychainFailure.h"

#include <expected>
#include <optional>

namespace nimbra {

// Where the shared account model keeps its signed-in account: one read at construction, one write
// per account change.
class AccountStore {
public:
    virtual ~AccountStore() = default;

    // The kept account, or nothing when none is kept.
    virtual std::expected<std::optional<StoredAccount>, KeychainFailure> load() const = 0;
    // Replaces the kept account; nothing erases it.
    virtual std::expected<void, KeychainFailure> save(const std::optional<StoredAccount>& account) = 0;
};

} // namespace nimbra
