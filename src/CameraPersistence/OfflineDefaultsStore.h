#pragma once

#include "CameraPersistence/JsonCodec.h"
#include "CameraPersistence/OfflineDefaultsKey.h"
#include "CameraPersistence/OfflineDefaultsNotifier.h"
#include "CameraPersistence/QueueHandOff.h"
#include "CameraPersistence/StoreError.h"
#include "NimbraCore/Clock.h"
#include "NimbraCore/NimbraLogger.h"
#include "NimbraCore/SerialQueue.h"
#include "Platform/DefaultsDatabase.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace orlentis {

// Typed values as JSON documents under string keys of the user-defaults database. Every operation
// runs as one block on the store's serial queue, and the writes a block produces are committed to
// the database inside that same block as one transaction, so changes land in the order the
// operations were called, whatever thread called them. Missing or unreadable values read as the
// key's default; unreadable bytes are copied to numbered quarantine keys for inspection.
// The synchronous operations may be called from any thread except the store's own queue (other
// than from work handed to queued()); the asynchronous ones from threads that run an event loop.
class OfflineDefaultsStore {
public:
    static inline const QString quarantinePrefix = QStringLiteral("Orlentis.quarantine.");
    static constexpr int quarantineLimit = 3;

    // One change of the database; no data removes the key. The kind only selects the log text.
    struct Write {
        enum class Kind { value, raw };
        QString key;
        std::optional<QByteArray> data;
        Kind kind = Kind::value;
        bool operator==(const Write&) const = default;
    };

    // A view of the database inside one block of the queue. Reads see the block's own pending
    // writes; the writes are committed together when the block ends. A failed read marks the
    // whole block as failed, so nothing is written on the basis of a partial view.
    class Transaction {
    public:
        std::optional<QByteArray> rawData(const QString& key);
        QStringList keys(const QString& prefix);
        void setRawData(const QString& key, const QByteArray& data, Write::Kind kind = Write::Kind::raw);
        void removeRaw(const QString& key);
        const QList<Write>& writes() const { return m_writes; }

    private:
        friend class OfflineDefaultsStore;
        explicit Transaction(DefaultsDatabase* defaults) : m_defaults(defaults) {}
        DefaultsDatabase* m_defaults;
        QList<Write> m_writes;
        std::optional<StoreError> m_failure;
    };

    // `openFailure` says why `defaults` is missing: the store then saves nothing and says so.
    explicit OfflineDefaultsStore(std::shared_ptr<DefaultsDatabase> defaults,
                                  std::shared_ptr<nimbra::WallClock> clock = nimbra::WallClock::system(),
                                  std::optional<DefaultsDatabase::OpenFailure> openFailure = std::nullopt);
    ~OfflineDefaultsStore();

    // The process-wide store over the user's defaults database.
    static std::shared_ptr<OfflineDefaultsStore> shared();

    // At quit: after every operation queued before it, moves the settings into the database file
    // itself (DefaultsDatabase::settleIntoFile). Never fails: a failure is logged, and without a
    // database there is nothing to move.
    void settleIntoFile();

    // Why the database could not be opened; nothing when it was.
    const std::optional<DefaultsDatabase::OpenFailure>& openFailure() const { return m_openFailure; }
    // The copy kept of a database that failed its integrity check when it was opened.
    std::optional<QString> damagedCopy() const { return m_defaults ? m_defaults->damagedCopy() : std::nullopt; }
    // Why the settings file, read as it is, takes no changes: every save then fails with that reason.
    std::optional<DefaultsDatabase::OpenFailure> readOnly() const { return m_defaults ? m_defaults->readOnly() : std::nullopt; }
    // What of that damaged database could not be read, and so is missing.
    DefaultsDatabase::Unreadable unreadable() const { return m_defaults ? m_defaults->unreadable() : DefaultsDatabase::Unreadable{}; }

    // A stored value whose bytes SQLite reads without complaint but which are not the JSON they were
    // written as: damage inside a page. Its readable elements (of a list) go on in its place.
    struct DamagedValue {
        QString key;
        std::optional<qsizetype> kept; // readable elements of a list kept; nothing when none of it could be read
        // How many the list held, where other rows of the file name more of its records than were
        // kept; nothing when the file shows none beyond them.
        std::optional<qsizetype> total;
        bool operator==(const DamagedValue&) const = default;
    };
    struct ValueDamage {
        QString copy; // the copy of the file kept before the value was mended
        QList<DamagedValue> values;
    };
    // What reads of this run found damaged inside values; nothing when none was.
    std::optional<ValueDamage> valueDamage() const;
    // What came from the last good copy of the settings file: the rows a damaged file could not give
    // at opening, and the values found damaged by reads of this run (a list record by record: the
    // damaged value's readable records stay, the copy gives the others). Nothing when none did.
    struct CopyRestore {
        QDateTime taken;
        QStringList keys;
        bool removedMayBeBack = false; // the damage left unknown which rows or records the file held
        bool operator==(const CopyRestore&) const = default;
    };
    std::optional<CopyRestore> restoredFromCopy() const;
    // After a launch that found the file sound and read every value it needed whole: keeps a copy
    // of the file as it now is beside it, on the store's queue (behind every write called before
    // it), so the launch does not wait for it. Nothing when the file was damaged, mended or is read
    // only, or a value read damaged.
    void keepLastGoodCopy();

    // The keys of lists that went with rows whose names could not be read, where the file's other
    // rows show they existed, as found at opening (before anything was written).
    const QStringList& lostLists() const { return m_lostLists; }

    // Emits changed() on the thread that made the store after each commit of this store.
    OfflineDefaultsNotifier& notifier() { return *m_notifier; }

    template <typename V>
    V valueSynchronously(const OfflineDefaultsKey<V>& key);

    // Reads a list element by element: unreadable elements are dropped (and the whole document
    // quarantined), the readable ones kept in order.
    template <typename E>
    QList<E> arrayValueSynchronously(const OfflineDefaultsKey<QList<E>>& key);
    // The same read, telling also whether the stored list came back whole: false when the database
    // could not be read, the document was unreadable or an element was dropped. A missing key is whole.
    template <typename E>
    struct ArrayRead {
        QList<E> elements;
        bool complete = true;
    };
    template <typename E>
    ArrayRead<E> arrayReadSynchronously(const OfflineDefaultsKey<QList<E>>& key);

    template <typename V>
    std::expected<void, StoreError> setSynchronously(const V& value, const OfflineDefaultsKey<V>& key);

    template <typename V>
    std::expected<void, StoreError> remove(const OfflineDefaultsKey<V>& key)
    {
        return commit({Write{key.name, std::nullopt, Write::Kind::value}});
    }

    template <typename V>
    bool hasValue(const OfflineDefaultsKey<V>& key)
    {
        return rawData(key.name).has_value();
    }

    template <typename V>
    QStringList quarantineKeys(const OfflineDefaultsKey<V>& key)
    {
        return keys(quarantinePrefix + key.baseName() + QLatin1Char('.'));
    }

    // Asynchronous forms: the operation is queued at the call, behind every operation called
    // before it from any thread, and the task resumes on the calling thread's event loop.
    // The hand-offs are named locals: GCC 12 destroys a capturing lambda that is a temporary of
    // a co_await expression twice.
    template <typename V>
    QCoro::Task<V> value(OfflineDefaultsKey<V> key)
    {
        auto read = queued([this, key] { return valueSynchronously(key); });
        co_return co_await read;
    }
    template <typename E>
    QCoro::Task<QList<E>> arrayValue(OfflineDefaultsKey<QList<E>> key)
    {
        auto read = queued([this, key] { return arrayValueSynchronously(key); });
        co_return co_await read;
    }
    template <typename V>
    QCoro::Task<std::expected<void, StoreError>> set(V value, OfflineDefaultsKey<V> key)
    {
        auto write = queued([this, value = std::move(value), key] { return setSynchronously(value, key); });
        co_return co_await write;
    }

    // Awaitable that runs `work` on the store's queue, queued when awaited, and resumes on the
    // awaiting thread with its result. `work` may call the synchronous operations (they run inline
    // on the queue); nothing else may call them from the queue.
    template <typename F>
    QueueHandOff<std::invoke_result_t<F&>> queued(F work)
    {
        return QueueHandOff<std::invoke_result_t<F&>>(m_queue, std::move(work));
    }

    std::optional<QByteArray> rawData(const QString& key);
    std::expected<void, StoreError> setRawData(const QByteArray& data, const QString& key);
    std::expected<void, StoreError> removeRaw(const QString& key);
    QStringList keys(const QString& prefix);

    // Runs `work(Transaction&)` on the queue and commits its writes as one database transaction
    // before returning. Nothing is written when `work` returns an error or a read failed.
    template <typename F>
    auto transact(F&& work) -> std::expected<typename std::invoke_result_t<F, Transaction&>::value_type, StoreError>;

    // Encodes a value the way the store writes it: compact JSON, sorted keys, "/" escaped.
    template <typename V>
    static std::expected<QByteArray, QString> encode(const V& value);

private:
    using DocumentDecoder = std::function<std::optional<QString>(const QByteArray&)>;
    using ElementDecoder = std::function<std::optional<QString>(const QJsonValue&)>;

    void readDocument(const QString& name, const QString& baseName, const DocumentDecoder& decode);
    struct ArrayOutcome {
        bool readable = false; // a readable array was found (its readable elements handed to `decode`)
        bool complete = true;
    };
    ArrayOutcome readArray(const QString& name, const QString& baseName, const ElementDecoder& decode);
    std::expected<void, StoreError> commit(const QList<Write>& writes);
    std::expected<void, StoreError> commitLocked(const QList<Write>& writes);
    void quarantineLocked(Transaction& transaction, const QByteArray& data, const QString& baseName);
    // Keeps a copy of the file before a damaged value is mended; false when none could be kept.
    bool noteDamagedValueLocked(const QString& key, std::optional<qsizetype> kept, std::optional<qsizetype> total = std::nullopt);
    // The value under `key` as the last good copy holds it, when there is a copy that holds it as JSON.
    std::optional<QByteArray> lastGoodBytesLocked(const QString& key) const;
    // Keeps a copy of the damaged file and notes `key` as given by the last good copy (with records
    // of the copy whose place the damage left unknown: `removedMayBeBack`); false when no copy of
    // the damaged file could be kept (the value is then left as it is).
    bool noteRestoredValueLocked(const QString& key, bool removedMayBeBack);
    std::optional<StoreError> runTransaction(const std::function<std::optional<StoreError>(Transaction&)>& work);

    std::shared_ptr<DefaultsDatabase> m_defaults;
    std::shared_ptr<nimbra::WallClock> m_clock;
    std::optional<DefaultsDatabase::OpenFailure> m_openFailure;
    mutable std::mutex m_damageMutex;
    std::optional<ValueDamage> m_valueDamage;
    QStringList m_restoredValues; // found damaged by reads, given by the last good copy
    bool m_restoredRemovedMayBeBack = false; // of those, one brought back records removed since, maybe
    QStringList m_lostLists;
    nimbra::NimbraLogger m_logger;
    std::unique_ptr<OfflineDefaultsNotifier> m_notifier;
    nimbra::SerialQueue m_queue;
};

template <typename V>
std::expected<QByteArray, QString> OfflineDefaultsStore::encode(const V& value)
{
    auto bytes = nimbra::json::write(JsonCodec<V>::encode(value));
    if (!bytes)
        return std::unexpected(QStringLiteral("The value could not be written as JSON (a number is not finite)."));
    return *bytes;
}

template <typename V>
V OfflineDefaultsStore::valueSynchronously(const OfflineDefaultsKey<V>& key)
{
    std::optional<V> result;
    readDocument(key.name, key.baseName(), [&](const QByteArray& bytes) -> std::optional<QString> {
        auto json = nimbra::json::parse(bytes);
        if (!json)
            return json.error().message();
        auto value = JsonCodec<V>::decode(*json);
        if (!value)
            return value.error().message();
        result = std::move(*value);
        return std::nullopt;
    });
    return result ? std::move(*result) : key.defaultValue;
}

template <typename E>
QList<E> OfflineDefaultsStore::arrayValueSynchronously(const OfflineDefaultsKey<QList<E>>& key)
{
    return arrayReadSynchronously(key).elements;
}

template <typename E>
OfflineDefaultsStore::ArrayRead<E> OfflineDefaultsStore::arrayReadSynchronously(const OfflineDefaultsKey<QList<E>>& key)
{
    QList<E> kept;
    const ArrayOutcome outcome = readArray(key.name, key.baseName(), [&](const QJsonValue& json) -> std::optional<QString> {
        auto value = JsonCodec<E>::decode(json);
        if (!value)
            return value.error().message();
        kept.append(std::move(*value));
        return std::nullopt;
    });
    return {outcome.readable ? kept : key.defaultValue, outcome.complete};
}

template <typename V>
std::expected<void, StoreError> OfflineDefaultsStore::setSynchronously(const V& value, const OfflineDefaultsKey<V>& key)
{
    auto bytes = encode(value);
    if (!bytes) {
        m_logger.error(QStringLiteral("Failed to encode UserDefaults value key=") + key.name + QStringLiteral(": ")
                       + bytes.error());
        return std::unexpected(StoreError{StoreError::Kind::encodingFailed, key.name, bytes.error()});
    }
    return commit({Write{key.name, *bytes, Write::Kind::value}});
}

template <typename F>
auto OfflineDefaultsStore::transact(F&& work)
    -> std::expected<typename std::invoke_result_t<F, Transaction&>::value_type, StoreError>
{
    using Result = typename std::invoke_result_t<F, Transaction&>::value_type;
    std::optional<std::conditional_t<std::is_void_v<Result>, bool, Result>> result;
    const auto failure = runTransaction([&](Transaction& transaction) -> std::optional<StoreError> {
        auto outcome = work(transaction);
        if (!outcome)
            return outcome.error();
        if constexpr (std::is_void_v<Result>)
            result.emplace(true);
        else
            result.emplace(std::move(*outcome));
        return std::nullopt;
    });
    if (failure)
        return std::unexpected(*failure);
    if constexpr (std::is_void_v<Result>)
        return {};
    else
        return std::move(*result);
}

} // namespace orlentis
