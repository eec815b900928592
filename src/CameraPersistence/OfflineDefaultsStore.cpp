#include "CameraPersistence/OfflineDefaultsStore.h"

#include "CameraPersistence/DamagedJsonArray.h"
#include "CameraPersistence/LostRecordEvidence.h"

#include "NimbraCore/ProcessWide.h"
#include "Platform/DefaultsLastGoodCopy.h"
#include "NimbraCore/QueuedCall.h"

#include <QHash>
#include <QJsonArray>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>

namespace orlentis {

namespace {

// The decimal number after a quarantine prefix: an optional sign, then only digits, in 64 bits.
std::optional<std::int64_t> quarantineNumber(QStringView suffix)
{
    QByteArray text = suffix.toLatin1();
    const qsizetype digitsFrom = text.startsWith('+') || text.startsWith('-') ? 1 : 0;
    if (text.size() == digitsFrom)
        return std::nullopt;
    for (qsizetype i = digitsFrom; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
    }
    if (text.startsWith('+'))
        text.remove(0, 1); // from_chars takes no plus sign
    std::int64_t number = 0;
    const auto [end, ec] = std::from_chars(text.constData(), text.constData() + text.size(), number);
    if (ec != std::errc() || end != text.constData() + text.size())
        return std::nullopt;
    return number;
}

StoreError databaseFailure(StoreError::Kind kind, const QString& key, const QString& sentence)
{
    return StoreError{kind, key, sentence};
}

// A damaged list and the last good copy's, put together.
struct MergedList {
    QList<QJsonValue> elements;
    QList<qsizetype> fromCopy; // of each element, its index in the copy (-1 for one the copy does not hold)
    // A record of the copy came back whose place in the damaged text could not be told: one removed
    // since may be among them.
    bool removedMayBeBack = false;
};

QString idOfRecord(const QJsonValue& element)
{
    return element.toObject().value(QStringLiteral("id")).toString();
}

// A list as the last good copy holds it, with each record the damaged list still gives whole in
// place of the copy's record of the same id (`idOf`; or after the copy's, when the copy has none):
// the records changed since the copy are kept where the damage spared them. A record of the copy
// that the damaged list lacks comes back only where the damage may have held it: between the
// records around it in the copy the damaged text has a damaged gap (`gaps[k]`: the text before
// readable record k, or after the last for k = their count). Where the text between them is whole,
// it was removed since the copy, and stays removed. Where its place cannot be told (no gaps known,
// none of the records around it read, or those read in another order), it comes back, and that is
// told.
MergedList mergedWithCopy(const QList<QJsonValue>& readable, const QList<QJsonValue>& copy, QString (*idOf)(const QJsonValue&),
                          const std::optional<QList<bool>>& gaps)
{
    QHash<QString, qsizetype> readableAt;
    for (qsizetype index = 0; index < readable.size(); ++index) {
        if (const QString id = idOf(readable.at(index)); !id.isEmpty() && !readableAt.contains(id))
            readableAt.insert(id, index);
    }
    MergedList merged;
    // Whether the copy's record `index`, which the damaged list lacks, may have stood in its damage.
    const auto mayHaveStood = [&](qsizetype index) {
        qsizetype before = -1;
        for (qsizetype at = index - 1; at >= 0 && before < 0; --at)
            before = readableAt.value(idOf(copy.at(at)), -1);
        qsizetype after = readable.size();
        for (qsizetype at = index + 1; at < copy.size(); ++at) {
            if (const qsizetype found = readableAt.value(idOf(copy.at(at)), -1); found >= 0) {
                after = found;
                break;
            }
        }
        // Moved since (the records around it in another order), or no record around it read.
        if (!gaps || before >= after || (before < 0 && after == readable.size())) {
            merged.removedMayBeBack = true;
            return true;
        }
        for (qsizetype gap = before + 1; gap <= after; ++gap) {
            if (gaps->value(gap, true))
                return true;
        }
        return false;
    };
    QHash<QString, qsizetype> byID;
    for (qsizetype index = 0; index < copy.size(); ++index) {
        const QJsonValue& element = copy.at(index);
        const QString id = idOf(element);
        if (!id.isEmpty() && !readableAt.contains(id) && !mayHaveStood(index))
            continue;
        if (!id.isEmpty())
            byID.insert(id, merged.elements.size());
        merged.elements.append(element);
        merged.fromCopy.append(index);
    }
    for (const QJsonValue& element : readable) {
        const QString id = idOf(element);
        if (const auto at = byID.constFind(id); !id.isEmpty() && at != byID.cend()) {
            merged.elements[*at] = element;
        } else if (!merged.elements.contains(element)) {
            merged.elements.append(element);
            merged.fromCopy.append(-1);
        }
    }
    return merged;
}

// A document of lists as the last good copy holds it, with what the damaged text still gives of
// it in its place: each member read whole as it is now, and each list read only in part record by
// record as above (a list of plain values being a map stored flat, pair by pair, each pair known
// by its key). A member not read at all is the copy's, and a record it holds may have been removed
// since. `removedMayBeBack` is set where a record came back whose place could not be told.
std::optional<QByteArray> mergedDocumentWithCopy(const DamagedJsonArray::Object& readable, const QByteArray& copyBytes,
                                                 bool& removedMayBeBack)
{
    const auto copy = nimbra::json::parse(copyBytes);
    if (!copy || !copy->isObject())
        return std::nullopt;
    const QJsonObject copied = copy->toObject();
    QJsonObject merged = copied;
    for (auto member = copied.constBegin(); member != copied.constEnd(); ++member) {
        if (!readable.members.contains(member.key()) && member->isArray() && !member->toArray().isEmpty())
            removedMayBeBack = true;
    }
    for (auto member = readable.members.constBegin(); member != readable.members.constEnd(); ++member) {
        const QJsonArray there = merged.value(member.key()).toArray();
        const QJsonArray part = member->toArray();
        const std::optional<QList<bool>> gaps =
            readable.gaps.contains(member.key()) ? std::optional(readable.gaps.value(member.key())) : std::nullopt;
        if (!readable.damagedMembers.contains(member.key()) || !merged.value(member.key()).isArray()) {
            merged.insert(member.key(), *member);
        } else if (std::any_of(there.cbegin(), there.cend(), [](const QJsonValue& value) { return value.isObject(); })
                   || std::any_of(part.cbegin(), part.cend(), [](const QJsonValue& value) { return value.isObject(); })) {
            const MergedList list = mergedWithCopy(QList<QJsonValue>(part.cbegin(), part.cend()),
                                                   QList<QJsonValue>(there.cbegin(), there.cend()), idOfRecord, gaps);
            removedMayBeBack = removedMayBeBack || list.removedMayBeBack;
            QJsonArray records;
            for (const QJsonValue& element : list.elements)
                records.append(element);
            merged.insert(member.key(), records);
        } else if (there.size() % 2 == 0 && part.size() % 2 == 0) {
            // Pair by pair (a key given twice keeps its first place and its last value): pair p
            // of the damaged text has damage before it where its first element or the one
            // before has.
            const auto pairs = [](const QJsonArray& flat) {
                QList<QJsonValue> list;
                QList<QJsonValue> keys;
                for (qsizetype index = 0; index + 1 < flat.size(); index += 2) {
                    const QJsonArray pair{flat.at(index), flat.at(index + 1)};
                    if (const qsizetype at = keys.indexOf(flat.at(index)); at >= 0) {
                        list[at] = pair;
                    } else {
                        keys.append(flat.at(index));
                        list.append(pair);
                    }
                }
                return list;
            };
            std::optional<QList<bool>> pairGaps;
            if (gaps) {
                pairGaps.emplace();
                for (qsizetype pair = 0; 2 * pair <= part.size(); ++pair)
                    pairGaps->append(gaps->value(2 * pair, true) || (pair > 0 && gaps->value(2 * pair - 1, true)));
            }
            const auto keyOf = [](const QJsonValue& pair) { return pair.toArray().first().toString(); };
            const MergedList list = mergedWithCopy(pairs(part), pairs(there), keyOf, pairGaps);
            removedMayBeBack = removedMayBeBack || list.removedMayBeBack;
            QJsonArray flat;
            for (const QJsonValue& pair : list.elements) {
                flat.append(pair.toArray().at(0));
                flat.append(pair.toArray().at(1));
            }
            merged.insert(member.key(), flat);
        }
    }
    const auto bytes = nimbra::json::write(QJsonValue(merged));
    return bytes ? std::optional(*bytes) : std::nullopt;
}

} // namespace

std::optional<QByteArray> OfflineDefaultsStore::Transaction::rawData(const QString& key)
{
    for (auto it = m_writes.crbegin(); it != m_writes.crend(); ++it) {
        if (it->key == key)
            return it->data;
    }
    if (!m_defaults)
        return std::nullopt;
    auto stored = m_defaults->read(key);
    if (!stored) {
        if (!m_failure)
            m_failure = databaseFailure(StoreError::Kind::readFailed, key, stored.error());
        return std::nullopt;
    }
    // Only data objects count; values of other types written by other code read as absent.
    if (!*stored || (*stored)->type != DefaultsDatabase::ValueType::data)
        return std::nullopt;
    return (*stored)->bytes;
}

QStringList OfflineDefaultsStore::Transaction::keys(const QString& prefix)
{
    QStringList keys;
    if (m_defaults) {
        auto stored = m_defaults->keys(prefix);
        if (stored) {
            keys = *stored;
        } else if (!m_failure) {
            m_failure = databaseFailure(StoreError::Kind::readFailed, prefix, stored.error());
        }
    }
    for (const Write& write : m_writes) {
        if (!write.key.startsWith(prefix))
            continue;
        if (write.data) {
            if (!keys.contains(write.key))
                keys.append(write.key);
        } else {
            keys.removeAll(write.key);
        }
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

void OfflineDefaultsStore::Transaction::setRawData(const QString& key, const QByteArray& data, Write::Kind kind)
{
    m_writes.append(Write{key, data, kind});
}

void OfflineDefaultsStore::Transaction::removeRaw(const QString& key)
{
    m_writes.append(Write{key, std::nullopt, Write::Kind::value});
}

OfflineDefaultsStore::OfflineDefaultsStore(std::shared_ptr<DefaultsDatabase> defaults,
                                           std::shared_ptr<nimbra::WallClock> clock,
                                           std::optional<DefaultsDatabase::OpenFailure> openFailure)
    : m_defaults(std::move(defaults))
    , m_clock(std::move(clock))
    , m_openFailure(m_defaults ? std::nullopt : std::move(openFailure))
    , m_logger(QStringLiteral("OfflineDefaults"))
    , m_notifier(std::make_unique<OfflineDefaultsNotifier>())
    , m_queue(QStringLiteral("Orlentis.OfflineDefaultsStore"))
{
    // Read before anything is written: the Spaces made again at start replace the evidence.
    if (m_defaults && m_defaults->damagedCopy() && m_defaults->unreadable().unnamedRows)
        m_lostLists = LostRecordEvidence::lostLists(*m_defaults);
}

OfflineDefaultsStore::~OfflineDefaultsStore() = default;

std::shared_ptr<OfflineDefaultsStore> OfflineDefaultsStore::shared()
{
    static nimbra::ProcessWide<OfflineDefaultsStore> instance(
        [] {
            auto store = std::make_shared<OfflineDefaultsStore>(DefaultsDatabase::standard(), nimbra::WallClock::system(),
                                                                DefaultsDatabase::standardFailure());
            if (const auto failure = store->openFailure())
                store->m_logger.error(failure->sentence + QStringLiteral(" Nothing will be saved. path=") + failure->path);
            if (const auto readOnly = store->readOnly())
                store->m_logger.error(readOnly->sentence + QStringLiteral(" Its settings are read; nothing will be saved. path=")
                                      + readOnly->path);
            if (const auto copy = store->damagedCopy())
                store->m_logger.error(QStringLiteral("The settings file failed its integrity check; a copy was kept at ") + *copy);
            return store;
        },
        nimbra::ProcessWide<OfflineDefaultsStore>::Forgotten::releaseOld);
    return instance.get();
}

void OfflineDefaultsStore::settleIntoFile()
{
    m_queue.sync([&] {
        if (!m_defaults)
            return;
        if (auto settled = m_defaults->settleIntoFile(); !settled)
            m_logger.warning(QStringLiteral("The settings could not be moved into their file at quit: ") + settled.error());
    });
}

std::optional<StoreError>
OfflineDefaultsStore::runTransaction(const std::function<std::optional<StoreError>(Transaction&)>& work)
{
    std::optional<StoreError> failure;
    m_queue.sync([&] {
        Transaction transaction(m_defaults.get());
        failure = work(transaction);
        if (!failure && transaction.m_failure)
            failure = transaction.m_failure;
        if (failure) {
            m_logger.error(QStringLiteral("Discarded a change of the settings: ") + failure->message());
            return;
        }
        if (auto committed = commitLocked(transaction.m_writes); !committed)
            failure = committed.error();
    });
    return failure;
}

std::expected<void, StoreError> OfflineDefaultsStore::commit(const QList<Write>& writes)
{
    std::expected<void, StoreError> result;
    m_queue.sync([&] { result = commitLocked(writes); });
    return result;
}

std::expected<void, StoreError> OfflineDefaultsStore::commitLocked(const QList<Write>& writes)
{
    if (writes.isEmpty())
        return {};
    const QString firstKey = writes.first().key;
    if (!m_defaults) {
        const auto error = databaseFailure(
            StoreError::Kind::writeFailed, firstKey,
            m_openFailure ? m_openFailure->sentence : QStringLiteral("The settings database could not be opened."));
        m_logger.error(QStringLiteral("Failed to store UserDefaults values: ") + error.message());
        return std::unexpected(error);
    }
    QList<DefaultsDatabase::Change> changes;
    changes.reserve(writes.size());
    for (const Write& write : writes) {
        if (write.data)
            changes.append({write.key, DefaultsDatabase::Value::fromData(*write.data)});
        else
            changes.append({write.key, std::nullopt});
    }
    if (auto applied = m_defaults->apply(changes); !applied) {
        const auto error = databaseFailure(StoreError::Kind::writeFailed, firstKey, applied.error());
        m_logger.error(QStringLiteral("Failed to store UserDefaults values: ") + error.message());
        return std::unexpected(error);
    }
    for (const Write& write : writes) {
        const QString bytes = write.data ? QString::number(write.data->size()) : QString();
        if (!write.data)
            m_logger.info(QStringLiteral("Removed UserDefaults value key=") + write.key);
        else if (write.kind == Write::Kind::raw)
            m_logger.debug(QStringLiteral("Stored raw UserDefaults value key=") + write.key + QStringLiteral(" bytes=") + bytes);
        else
            m_logger.debug(QStringLiteral("Stored UserDefaults value key=") + write.key + QStringLiteral(" bytes=") + bytes);
    }
    nimbra::queueCall(m_notifier.get(), [notifier = m_notifier.get()] { Q_EMIT notifier->changed(); });
    return {};
}

void OfflineDefaultsStore::readDocument(const QString& name, const QString& baseName, const DocumentDecoder& decode)
{
    m_queue.sync([&] {
        Transaction transaction(m_defaults.get());
        const auto data = transaction.rawData(name);
        if (transaction.m_failure) {
            // The database could not be read: not the value's fault, so nothing is quarantined.
            m_logger.error(QStringLiteral("Failed to read UserDefaults value key=") + name + QStringLiteral(": ")
                           + transaction.m_failure->underlying);
            return;
        }
        if (!data)
            return;
        const auto failure = decode(*data);
        if (!failure)
            return;
        m_logger.error(QStringLiteral("Failed to decode UserDefaults value key=") + name + QStringLiteral(" bytes=")
                       + QString::number(data->size()) + QStringLiteral(": ") + *failure);
        // Bytes that are not JSON at all were damaged in the file (a value of a later version
        // would still be JSON): said as a damage, with a copy of the file.
        if (!nimbra::json::parse(*data)) {
            // A document of lists (the automations, the folders) is read record by record: the
            // bytes cost the records they touch, and what is read goes on in its place.
            const auto damaged = DamagedJsonArray::readObject(*data);
            // The last good copy gives what the damaged bytes held as it was then, each list record
            // by record beside the records the damaged text still gives whole.
            if (const auto good = lastGoodBytesLocked(name); good && !decode(*good)) {
                bool removedMayBeBack = false;
                auto restored = damaged ? mergedDocumentWithCopy(*damaged, *good, removedMayBeBack) : std::nullopt;
                // Taken whole from the copy, each of its records comes back wherever it stood.
                if (!restored || decode(*restored)) {
                    restored = *good;
                    const QJsonObject copied = nimbra::json::parse(*good)->toObject();
                    removedMayBeBack = std::any_of(copied.constBegin(), copied.constEnd(), [](const QJsonValue& member) {
                        return member.isArray() && !member.toArray().isEmpty();
                    });
                }
                if (noteRestoredValueLocked(name, removedMayBeBack)) {
                    quarantineLocked(transaction, *data, baseName);
                    transaction.setRawData(name, *restored, Write::Kind::value);
                    (void)commitLocked(transaction.m_writes);
                    return;
                }
            }
            const auto salvaged = damaged ? nimbra::json::write(damaged->members) : std::unexpected(nimbra::json::DecodeError{});
            if (salvaged && !decode(*salvaged)) {
                m_logger.error(QStringLiteral("Recovered the readable records of UserDefaults value key=") + name
                               + QStringLiteral(" kept=") + QString::number(damaged->kept));
                const bool copied = noteDamagedValueLocked(name, damaged->kept);
                quarantineLocked(transaction, *data, baseName);
                if (copied)
                    transaction.setRawData(name, *salvaged, Write::Kind::value);
                (void)commitLocked(transaction.m_writes);
                return;
            }
            // Read as its default from now on; left in place, every launch would find it damaged
            // again and keep one more copy of the file.
            if (noteDamagedValueLocked(name, std::nullopt))
                transaction.removeRaw(name);
        }
        quarantineLocked(transaction, *data, baseName);
        (void)commitLocked(transaction.m_writes);
    });
}

OfflineDefaultsStore::ArrayOutcome OfflineDefaultsStore::readArray(const QString& name, const QString& baseName, const ElementDecoder& decode)
{
    ArrayOutcome outcome;
    m_queue.sync([&] {
        Transaction transaction(m_defaults.get());
        const auto data = transaction.rawData(name);
        if (transaction.m_failure) {
            m_logger.error(QStringLiteral("Failed to read UserDefaults value key=") + name + QStringLiteral(": ")
                           + transaction.m_failure->underlying);
            outcome.complete = false;
            return;
        }
        if (!data)
            return;
        const auto json = nimbra::json::parse(*data);
        // Of a damaged list the last good copy gives every record the damaged text does not give
        // whole; it goes on in place of the damaged text once a copy of the file holds that text.
        const auto restoreFromCopy = [&](const QList<QJsonValue>& readable, const std::optional<QList<bool>>& gaps) {
            const auto good = lastGoodBytesLocked(name);
            // The copy's bytes are known to be JSON.
            const auto copy = good ? std::optional(nimbra::json::parse(*good).value_or(QJsonValue())) : std::nullopt;
            if (!copy || !copy->isArray())
                return false;
            const QJsonArray copied = copy->toArray();
            const MergedList list = mergedWithCopy(readable, QList<QJsonValue>(copied.cbegin(), copied.cend()), idOfRecord, gaps);
            if (!noteRestoredValueLocked(name, list.removedMayBeBack))
                return false;
            const QList<QJsonValue>& merged = list.elements;
            const QList<qsizetype>& fromCopy = list.fromCopy;
            // Each record is handed to `decode` once. One of the damaged text that does not
            // decode is no record of the list: the copy's record in its place stands.
            QJsonArray kept;
            for (qsizetype index = 0; index < merged.size(); ++index) {
                const auto failure = decode(merged.at(index));
                const qsizetype source = fromCopy.value(index, -1);
                if (!failure)
                    kept.append(merged.at(index));
                else if (source >= 0 && merged.at(index) != copied.at(source) && !decode(copied.at(source)))
                    kept.append(copied.at(source));
                else
                    m_logger.error(QStringLiteral("Dropped unreadable element key=") + name + QStringLiteral(": ") + *failure);
            }
            m_logger.error(QStringLiteral("Restored a damaged UserDefaults array from the last good copy key=") + name
                           + QStringLiteral(" readable=") + QString::number(readable.size()) + QStringLiteral(" restored=")
                           + QString::number(kept.size()));
            outcome.readable = true;
            quarantineLocked(transaction, *data, baseName);
            if (const auto bytes = nimbra::json::write(QJsonValue(kept)))
                transaction.setRawData(name, *bytes, Write::Kind::value);
            (void)commitLocked(transaction.m_writes);
            return true;
        };
        if (!json) {
            // The text was written over in places (SQLite reads such a page without complaint): the
            // elements whose own text is whole are kept, and go on in place of the damaged text,
            // once a copy of the file holds it as it was.
            const auto damaged = DamagedJsonArray::read(*data);
            if (restoreFromCopy(damaged ? damaged->elements : QList<QJsonValue>(),
                                damaged ? std::optional(damaged->damagedGaps()) : std::nullopt))
                return;
            if (damaged) {
                m_logger.error(QStringLiteral("Failed to decode UserDefaults array key=") + name + QStringLiteral(" bytes=")
                               + QString::number(data->size()) + QStringLiteral(": ") + json.error().message()
                               + QStringLiteral("; recovered=") + QString::number(damaged->elements.size())
                               + QStringLiteral(" damagedStretches=") + QString::number(damaged->damagedStretches));
                outcome.readable = true;
                outcome.complete = false;
                qsizetype kept = 0;
                QList<QJsonValue> keptElements;
                // Only what reads as the list's records goes back in its place: an element that
                // does not decode is no record of it, and the copy holds it as it was.
                QByteArrayList keptTexts;
                for (qsizetype index = 0; index < damaged->elements.size(); ++index) {
                    if (const auto failure = decode(damaged->elements.at(index))) {
                        m_logger.error(QStringLiteral("Dropped unreadable element key=") + name + QStringLiteral(" index=")
                                       + QString::number(index) + QStringLiteral(": ") + *failure);
                    } else {
                        ++kept;
                        keptElements.append(damaged->elements.at(index));
                        keptTexts.append(damaged->texts.at(index));
                    }
                }
                // The total is what the file itself names: the records kept and those other rows
                // name, and only where those rows name every record kept. Where they miss one that
                // is kept, they may miss lost ones as well, and how many there were is not known.
                std::optional<qsizetype> total;
                if (m_defaults) {
                    const QSet<QUuid> keptIDs = LostRecordEvidence::elementIDs(keptElements);
                    const QSet<QUuid> named = LostRecordEvidence::camerasNamedFor(*m_defaults, name);
                    const QSet<QUuid> all = QSet<QUuid>(named).unite(keptIDs);
                    if (all.size() > kept && (all.size() == named.size() || keptIDs.isEmpty()))
                        total = all.size();
                }
                const bool copied = noteDamagedValueLocked(name, kept, total);
                quarantineLocked(transaction, *data, baseName);
                if (copied)
                    transaction.setRawData(name, '[' + keptTexts.join(',') + ']', Write::Kind::value);
                (void)commitLocked(transaction.m_writes);
                return;
            }
        }
        if (!json || !json->isArray()) {
            if (!json) {
                const qsizetype named = m_defaults ? LostRecordEvidence::camerasNamedFor(*m_defaults, name).size() : 0;
                // Nothing of it can be read: left in place, every launch would find it damaged again.
                if (noteDamagedValueLocked(name, std::nullopt, named > 0 ? std::optional(named) : std::nullopt))
                    transaction.removeRaw(name);
            }
            const QString description = json ? QStringLiteral("The data could not be read (wrong type).")
                                             : json.error().message();
            m_logger.error(QStringLiteral("Failed to decode UserDefaults array key=") + name + QStringLiteral(" bytes=")
                           + QString::number(data->size()) + QStringLiteral(": ") + description);
            outcome.complete = false;
            quarantineLocked(transaction, *data, baseName);
            (void)commitLocked(transaction.m_writes);
            return;
        }
        outcome.readable = true;
        const QJsonArray array = json->toArray();
        qsizetype dropped = 0;
        for (qsizetype index = 0; index < array.size(); ++index) {
            if (const auto failure = decode(array.at(index))) {
                ++dropped;
                m_logger.error(QStringLiteral("Dropped unreadable element key=") + name + QStringLiteral(" index=")
                               + QString::number(index) + QStringLiteral(": ") + *failure);
            }
        }
        if (dropped == 0)
            return;
        outcome.complete = false;
        m_logger.error(QStringLiteral("Loaded UserDefaults array key=") + name + QStringLiteral(" kept=")
                       + QString::number(array.size() - dropped) + QStringLiteral(" dropped=") + QString::number(dropped)
                       + QStringLiteral("; original bytes quarantined"));
        quarantineLocked(transaction, *data, baseName);
        (void)commitLocked(transaction.m_writes);
    });
    return outcome;
}

std::optional<OfflineDefaultsStore::ValueDamage> OfflineDefaultsStore::valueDamage() const
{
    std::lock_guard lock(m_damageMutex);
    return m_valueDamage;
}

std::optional<OfflineDefaultsStore::CopyRestore> OfflineDefaultsStore::restoredFromCopy() const
{
    std::optional<CopyRestore> restored;
    if (!m_defaults)
        return restored;
    if (const auto& atOpening = m_defaults->restoredFromCopy())
        restored = CopyRestore{atOpening->taken, atOpening->keys, atOpening->removedMayBeBack};
    std::lock_guard lock(m_damageMutex);
    if (m_restoredValues.isEmpty())
        return restored;
    if (!restored) {
        const auto copy = m_defaults->lastGoodCopy();
        restored = CopyRestore{copy ? copy->taken() : QDateTime(), {}};
    }
    for (const QString& key : m_restoredValues) {
        if (!restored->keys.contains(key))
            restored->keys.append(key);
    }
    restored->removedMayBeBack = restored->removedMayBeBack || m_restoredRemovedMayBeBack;
    restored->keys.sort();
    return restored;
}

void OfflineDefaultsStore::keepLastGoodCopy()
{
    m_queue.async([this] {
        if (!m_defaults || m_defaults->readOnly() || m_defaults->damagedCopy() || m_defaults->restoredFromCopy())
            return;
        {
            std::lock_guard lock(m_damageMutex);
            if (m_valueDamage)
                return;
        }
        // Every value the store writes is JSON; the bytes it set aside as unreadable stay as they were.
        const auto kept = m_defaults->keepLastGoodCopy([](const QString& key, const DefaultsDatabase::Value& value) {
            return value.type != DefaultsDatabase::ValueType::data || key.startsWith(quarantinePrefix)
                || nimbra::json::parse(value.bytes).has_value();
        });
        if (kept)
            m_logger.info(QStringLiteral("Kept the last good copy of the settings file"));
        else
            m_logger.warning(kept.error());
    });
}

std::optional<QByteArray> OfflineDefaultsStore::lastGoodBytesLocked(const QString& key) const
{
    const auto copy = m_defaults ? m_defaults->lastGoodCopy() : nullptr;
    const auto value = copy ? copy->value(key) : std::nullopt;
    if (!value || value->type != DefaultsDatabase::ValueType::data || !nimbra::json::parse(value->bytes))
        return std::nullopt;
    return value->bytes;
}

bool OfflineDefaultsStore::noteRestoredValueLocked(const QString& key, bool removedMayBeBack)
{
    const auto copy = m_defaults->keepDamagedCopy();
    if (!copy) {
        m_logger.error(QStringLiteral("A damaged value is left as it is: ") + copy.error() + QStringLiteral(" key=") + key);
        return false;
    }
    m_logger.error(QStringLiteral("The settings file holds a damaged value key=") + key + QStringLiteral("; a copy was kept at ")
                   + *copy + QStringLiteral(", and the value comes from the last good copy"));
    std::lock_guard lock(m_damageMutex);
    if (!m_valueDamage)
        m_valueDamage = ValueDamage{*copy, {}};
    if (!m_restoredValues.contains(key))
        m_restoredValues.append(key);
    m_restoredRemovedMayBeBack = m_restoredRemovedMayBeBack || removedMayBeBack;
    return true;
}

bool OfflineDefaultsStore::noteDamagedValueLocked(const QString& key, std::optional<qsizetype> kept, std::optional<qsizetype> total)
{
    if (!m_defaults)
        return false;
    {
        std::lock_guard lock(m_damageMutex);
        if (m_valueDamage && std::any_of(m_valueDamage->values.cbegin(), m_valueDamage->values.cend(),
                                         [&](const DamagedValue& value) { return value.key == key; }))
            return true;
    }
    const auto copy = m_defaults->keepDamagedCopy();
    if (!copy) {
        m_logger.error(QStringLiteral("A damaged value is left as it is: ") + copy.error() + QStringLiteral(" key=") + key);
        return false;
    }
    m_logger.error(QStringLiteral("The settings file holds a damaged value key=") + key + QStringLiteral("; a copy was kept at ") + *copy);
    std::lock_guard lock(m_damageMutex);
    if (!m_valueDamage)
        m_valueDamage = ValueDamage{*copy, {}};
    const DamagedValue value{key, kept, total};
    if (!m_valueDamage->values.contains(value))
        m_valueDamage->values.append(value);
    return true;
}

void OfflineDefaultsStore::quarantineLocked(Transaction& transaction, const QByteArray& data, const QString& baseName)
{
    const QString prefix = quarantinePrefix + baseName + QLatin1Char('.');
    // Numbered copies only: keys with other suffixes (or of longer base names) are neither
    // counted nor removed.
    QList<std::pair<std::int64_t, QString>> copies;
    for (const QString& key : transaction.keys(prefix)) {
        if (const auto number = quarantineNumber(QStringView(key).mid(prefix.size())))
            copies.append({*number, key});
    }
    std::sort(copies.begin(), copies.end());
    // The same unreadable bytes are set aside once: a value read at every launch would otherwise
    // push the older, different copies out.
    for (const auto& [number, key] : copies) {
        if (transaction.rawData(key) == data) {
            m_logger.info(QStringLiteral("Unreadable value key=") + baseName + QStringLiteral(" is already quarantined at=") + key);
            return;
        }
    }

    const auto now = static_cast<std::int64_t>(std::floor(m_clock->now().secondsSince1970()));
    std::int64_t number = now;
    if (!copies.isEmpty()) {
        const std::int64_t highest = copies.last().first;
        const std::int64_t next = highest == std::numeric_limits<std::int64_t>::max() ? highest : highest + 1;
        number = std::max(now, next);
    }
    const QString copyKey = prefix + QString::number(number);
    transaction.setRawData(copyKey, data, Write::Kind::value);
    m_logger.error(QStringLiteral("Quarantined unreadable value key=") + baseName + QStringLiteral(" bytes=")
                   + QString::number(data.size()) + QStringLiteral(" at=") + copyKey);

    const qsizetype surplus = copies.size() - (quarantineLimit - 1);
    for (qsizetype i = 0; i < surplus; ++i) {
        if (copies[i].second == copyKey)
            continue;
        transaction.removeRaw(copies[i].second);
        m_logger.info(QStringLiteral("Removed old quarantine copy key=") + copies[i].second);
    }
}

std::optional<QByteArray> OfflineDefaultsStore::rawData(const QString& key)
{
    std::optional<QByteArray> data;
    m_queue.sync([&] {
        Transaction transaction(m_defaults.get());
        data = transaction.rawData(key);
        if (transaction.m_failure)
            m_logger.error(QStringLiteral("Failed to read UserDefaults value key=") + key + QStringLiteral(": ")
                           + transaction.m_failure->underlying);
    });
    return data;
}

std::expected<void, StoreError> OfflineDefaultsStore::setRawData(const QByteArray& data, const QString& key)
{
    return commit({Write{key, data, Write::Kind::raw}});
}

std::expected<void, StoreError> OfflineDefaultsStore::removeRaw(const QString& key)
{
    return commit({Write{key, std::nullopt, Write::Kind::value}});
}

QStringList OfflineDefaultsStore::keys(const QString& prefix)
{
    QStringList keys;
    m_queue.sync([&] {
        Transaction transaction(m_defaults.get());
        keys = transaction.keys(prefix);
        if (transaction.m_failure)
            m_logger.error(QStringLiteral("Failed to list UserDefaults keys prefix=") + prefix + QStringLiteral(": ")
                           + transaction.m_failure->underlying);
    });
    return keys;
}

} // namespace orlentis
