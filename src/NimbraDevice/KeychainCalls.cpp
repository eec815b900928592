#include "NimbraDevice/KeychainCalls.h"

#include "NimbraDevice/KeychainFailure.h"
#include "Platform/SecretStore.h"

namespace nimbra {

namespace {

std::int32_t statusOf(const orlentis::SecretStoreError& error)
{
    switch (error.kind) {
    case orlentis::SecretStoreError::Kind::locked: return KeychainFailure::kLocked;
    case orlentis::SecretStoreError::Kind::unavailable: return KeychainFailure::kNotAvailable;
    case orlentis::SecretStoreError::Kind::failed: return KeychainFailure::kInternal;
    }
    return KeychainFailure::kInternal;
}

std::int32_t store(const KeychainQuery& query, const QByteArray& data)
{
    const auto written = orlentis::SecretStore::write(query.service, query.account, query.label, data);
    return written ? KeychainFailure::kSuccess : statusOf(written.error());
}

} // namespace

KeychainCalls KeychainCalls::system()
{
    KeychainCalls calls;
    calls.copyMatching = [](const KeychainQuery& query) -> std::pair<std::int32_t, std::optional<QByteArray>> {
        if (!query.dataProtection)
            return {KeychainFailure::kItemNotFound, std::nullopt};
        const auto read = orlentis::SecretStore::read(query.service, query.account);
        if (!read)
            return {statusOf(read.error()), std::nullopt};
        if (!*read)
            return {KeychainFailure::kItemNotFound, std::nullopt};
        return {KeychainFailure::kSuccess, **read};
    };
    calls.update = [](const KeychainQuery& query, const QByteArray& data) -> std::int32_t {
        if (!query.dataProtection)
            return KeychainFailure::kItemNotFound;
        const auto read = orlentis::SecretStore::read(query.service, query.account);
        if (!read)
            return statusOf(read.error());
        if (!*read)
            return KeychainFailure::kItemNotFound;
        return store(query, data);
    };
    calls.add = [](const KeychainQuery& query, const QByteArray& data) -> std::int32_t {
        if (!query.dataProtection)
            return KeychainFailure::kNotAvailable;
        return store(query, data);
    };
    calls.remove = [](const KeychainQuery& query) -> std::int32_t {
        if (!query.dataProtection)
            return KeychainFailure::kItemNotFound;
        const auto removed = orlentis::SecretStore::remove(query.service, query.account);
        return removed ? KeychainFailure::kSuccess : statusOf(removed.error());
    };
    return calls;
}

} // namespace nimbra
