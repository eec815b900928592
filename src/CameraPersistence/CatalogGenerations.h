#pragma once

#include "CameraPersistence/SpaceStore.h"
#include "CameraPersistence/StoreError.h"
#include "NimbraCore/NimbraLogger.h"
#include "NimbraCore/QueuedCall.h"
#include "NimbraCore/SerialQueue.h"

#include <QFuture>
#include <QMetaObject>
#include <QObject>
#include <QPromise>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <source_location>
#include <utility>

namespace orlentis {

// The bookkeeping every Space-bound catalog shares: which Space is bound, the bind and edit
// generations that tell a late read or write whether its result still applies, and the last
// write error. Main thread only, like the catalogs that own it.
class CatalogGenerations {
public:
    // `lastErrorChanged` runs whenever `lastError` takes another value.
    explicit CatalogGenerations(std::function<void()> lastErrorChanged);

    const std::optional<StoreError>& lastError() const { return m_lastError; }
    void setLastError(std::optional<StoreError> error);

    std::uint64_t bindGeneration() const { return m_bindGeneration; }
    bool isBound(std::uint64_t bindGeneration) const { return bindGeneration == m_bindGeneration; }
    // A change in memory: loads under way read again so they do not publish what it replaced.
    void edited() { ++m_editGeneration; }

    // Binds `bound` to `store`'s Space and clears the last error; false, changing nothing, when
    // that Space is already bound.
    bool rebind(SpaceStore& bound, const SpaceStore& store);

    // Runs `read` on `queue` and hands its result to `publish` on `context`'s thread. A result
    // read before a rebind is dropped, and one read before a change in memory is read again, so
    // a load never publishes a list older than what the catalog shows.
    template <typename Read, typename Publish>
    QFuture<void> load(QObject* context, nimbra::SerialQueue& queue, Read read, Publish publish)
    {
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        loadInto(context, queue, promise, std::move(read), std::move(publish));
        return promise->future();
    }

    // Writes `list` under the shared-tier `key` on `queue`; no list means the managed deployment
    // holds the Space and the write fails with ManagedSpaceReadOnly. The outcome is logged and,
    // while the same Space stays bound, published as `lastError`. A write the store refused calls
    // `restore` (the catalog shows what is stored again); writes called before that carry the
    // refused change too, so they fail with it rather than save it later.
    template <typename Record>
    QFuture<std::expected<void, StoreError>> writeList(QObject* context, nimbra::SerialQueue& queue,
                                                       nimbra::NimbraLogger& logger, const SpaceStore& store,
                                                       const OfflineDefaultsKey<QList<Record>>& key,
                                                       std::optional<QList<Record>> list, QString persisted,
                                                       QString failed, std::function<void()> restore,
                                                       std::source_location location = std::source_location::current())
    {
        using WriteResult = std::expected<void, StoreError>;
        auto promise = std::make_shared<QPromise<WriteResult>>();
        promise->start();
        const std::uint64_t bind = m_bindGeneration;
        const std::uint64_t sequence = ++m_writeSequence;
        queue.async([this, context, &logger, &key, promise, bind, sequence, base = m_restoredThrough,
                     refused = m_refusedWrite, store, list = std::move(list), persisted = std::move(persisted),
                     failed = std::move(failed), restore = std::move(restore), location] {
            const bool carriesRefused = refused->sequence > base && refused->error;
            WriteResult result;
            if (!list)
                result = std::unexpected(StoreError::managedSpaceReadOnly());
            else if (carriesRefused)
                result = std::unexpected(*refused->error);
            else
                result = store.setSynchronously(*list, key, SpaceTier::shared);
            const bool refusedHere = list && !carriesRefused && !result;
            if (refusedHere)
                *refused = {sequence, result.error()};
            nimbra::queueCall(
                context,
                [this, &logger, promise, bind, sequence, refusedHere, result, persisted, failed, restore, location,
                 count = list ? list->size() : 0] {
                    reportWrite(result, bind, logger, persisted.arg(count), failed, location);
                    if (refusedHere && isBound(bind)) {
                        m_restoredThrough = sequence;
                        ++m_editGeneration;
                        if (restore)
                            restore();
                    }
                    promise->addResult(result);
                    promise->finish();
                });
        });
        return promise->future();
    }

private:
    // Logs a write's outcome at the catalog's own persist call; it becomes `lastError` only while the
    // Space it was for stays bound.
    void reportWrite(const std::expected<void, StoreError>& result, std::uint64_t bind, nimbra::NimbraLogger& logger,
                     const QString& persisted, const QString& failed, std::source_location location);

    template <typename Read, typename Publish>
    void loadInto(QObject* context, nimbra::SerialQueue& queue, std::shared_ptr<QPromise<void>> promise, Read read,
                  Publish publish)
    {
        const std::uint64_t bind = m_bindGeneration;
        const std::uint64_t edit = m_editGeneration;
        queue.async([this, context, &queue, promise, bind, edit, read, publish] {
            auto value = read();
            nimbra::queueCall(
                context,
                [this, context, &queue, promise, bind, edit, read, publish, value = std::move(value)]() mutable {
                    if (bind != m_bindGeneration) {
                        promise->finish(); // another Space is bound: this result is stale
                    } else if (edit != m_editGeneration) {
                        loadInto(context, queue, promise, read, publish); // read again after the change's write
                    } else {
                        publish(std::move(value));
                        promise->finish();
                    }
                });
        });
    }

    std::function<void()> m_lastErrorChanged;
    std::optional<StoreError> m_lastError;
    std::uint64_t m_bindGeneration = 0; // changes with every rebind to another Space
    std::uint64_t m_editGeneration = 0; // changes with every rebind and every change in memory
    // Writes in call order (main thread) and the last one restored after a refusal; the last
    // refused write is known on the catalog's queue only.
    struct RefusedWrite {
        std::uint64_t sequence = 0;
        std::optional<StoreError> error;
    };
    std::uint64_t m_writeSequence = 0;
    std::uint64_t m_restoredThrough = 0;
    std::shared_ptr<RefusedWrite> m_refusedWrite = std::make_shared<RefusedWrite>();
};

} // namespace orlentis
