#pragma once

#include "CameraPersistence/OfflineDefaultsStore.h"
#include "Models/SpaceID.h"

#include <memory>

namespace orlentis {

enum class SpaceTier { shared, local };

// The settings store seen through one Space: plain keys become "Orlentis.space.<id>.<name>"
// (shared tier, the Space's configuration) or "Orlentis.local.<id>.<name>" (this device only).
// Typed shared-tier writes and removals are refused while the managed deployment holds the Space.
struct SpaceStore {
    std::shared_ptr<OfflineDefaultsStore> store;
    SpaceID spaceID;

    static QString sharedPrefix(const SpaceID& spaceID);
    static QString localPrefix(const SpaceID& spaceID);

    template <typename V>
    OfflineDefaultsKey<V> shared(const OfflineDefaultsKey<V>& key) const
    {
        return key.namespaced(QStringLiteral("space.") + spaceID.rawValue);
    }
    template <typename V>
    OfflineDefaultsKey<V> local(const OfflineDefaultsKey<V>& key) const
    {
        return key.namespaced(QStringLiteral("local.") + spaceID.rawValue);
    }
    template <typename V>
    OfflineDefaultsKey<V> key(const OfflineDefaultsKey<V>& key, SpaceTier tier) const
    {
        return tier == SpaceTier::local ? local(key) : shared(key);
    }

    template <typename V>
    V valueSynchronously(const OfflineDefaultsKey<V>& plain, SpaceTier tier) const
    {
        return store->valueSynchronously(key(plain, tier));
    }
    template <typename E>
    QList<E> arrayValueSynchronously(const OfflineDefaultsKey<QList<E>>& plain, SpaceTier tier) const
    {
        return store->arrayValueSynchronously(key(plain, tier));
    }
    template <typename E>
    OfflineDefaultsStore::ArrayRead<E> arrayReadSynchronously(const OfflineDefaultsKey<QList<E>>& plain,
                                                              SpaceTier tier) const
    {
        return store->arrayReadSynchronously(key(plain, tier));
    }
    template <typename V>
    bool hasValue(const OfflineDefaultsKey<V>& plain, SpaceTier tier) const
    {
        return store->hasValue(key(plain, tier));
    }
    template <typename V>
    std::expected<void, StoreError> setSynchronously(const V& value, const OfflineDefaultsKey<V>& plain,
                                                     SpaceTier tier) const
    {
        if (!allowsWrite(tier))
            return std::unexpected(StoreError::managedSpaceReadOnly());
        return store->setSynchronously(value, key(plain, tier));
    }
    template <typename V>
    std::expected<void, StoreError> remove(const OfflineDefaultsKey<V>& plain, SpaceTier tier) const
    {
        if (!allowsWrite(tier))
            return std::unexpected(StoreError::managedSpaceReadOnly());
        return store->remove(key(plain, tier));
    }

    // Asynchronous forms, in call order with every other operation of the store (see
    // OfflineDefaultsStore). They copy what they need before they suspend, so a temporary view will do.
    template <typename V>
    QCoro::Task<V> value(OfflineDefaultsKey<V> plain, SpaceTier tier) const
    {
        return store->value(key(plain, tier));
    }
    template <typename E>
    QCoro::Task<QList<E>> arrayValue(OfflineDefaultsKey<QList<E>> plain, SpaceTier tier) const
    {
        return store->arrayValue(key(plain, tier));
    }
    // The lock is tested on the store's queue, just before the write: a lock engaged after the
    // call but before the write's turn still refuses it.
    template <typename V>
    QCoro::Task<std::expected<void, StoreError>> set(V value, OfflineDefaultsKey<V> plain, SpaceTier tier) const
    {
        auto target = store; // keeps the store alive while the write waits for its turn
        auto write = target->queued(
            [view = *this, value = std::move(value), plain = std::move(plain), tier]() -> std::expected<void, StoreError> {
                return view.setSynchronously(value, plain, tier);
            });
        co_return co_await write; // named: GCC 12 frees a co_await's capturing lambda twice
    }

    bool operator==(const SpaceStore&) const = default;

private:
    bool allowsWrite(SpaceTier tier) const;
};

} // namespace orlentis
