#include "CameraPersistence/ManagedConfigurationStore.h"

#include "CameraPersistence/LibraryKeys.h"
#include "CameraPersistence/ManagedSnapshotValidation.h"
#include "CameraPersistence/SpaceStore.h"
#include "NimbraCore/Json.h"

#include <QMap>
#include <QStringDecoder>
#include <QUuid>

namespace orlentis {

using namespace nimbra::json;
using Kind = ManagedConfigurationError::Kind;

namespace {

std::unexpected<ManagedConfigurationError> storageFailure()
{
    return std::unexpected(ManagedConfigurationError::make(Kind::storageFailure));
}

std::optional<QByteArray> encoded(const QJsonObject& object)
{
    auto bytes = write(object);
    if (!bytes)
        return std::nullopt;
    return *bytes;
}

} // namespace

QJsonObject ManagedConfigurationOrigin::toJson() const
{
    return {{QStringLiteral("wireSHA256"), wireSHA256},
            {QStringLiteral("semanticFingerprint"), semanticFingerprint},
            {QStringLiteral("organizationID"), organizationID},
            {QStringLiteral("urlGeneration"), urlGeneration},
            {QStringLiteral("spaceID"), spaceID.toJson()},
            {QStringLiteral("appliedAt"), dateValue(appliedAt)},
            {QStringLiteral("generationID"), generationID}};
}

Decoded<ManagedConfigurationOrigin> ManagedConfigurationOrigin::fromJson(const QJsonObject& object)
{
    ManagedConfigurationOrigin origin;
    for (auto [key, field] : {std::pair{u"wireSHA256", &origin.wireSHA256},
                              std::pair{u"semanticFingerprint", &origin.semanticFingerprint},
                              std::pair{u"organizationID", &origin.organizationID},
                              std::pair{u"urlGeneration", &origin.urlGeneration},
                              std::pair{u"generationID", &origin.generationID}}) {
        auto text = requiredString(object, key);
        if (!text)
            return std::unexpected(text.error());
        *field = *text;
    }
    if (!object.value(u"spaceID").isString())
        return std::unexpected(wrongType(u"spaceID"));
    origin.spaceID = SpaceID(object.value(u"spaceID").toString());
    auto appliedAt = requiredDate(object, u"appliedAt");
    if (!appliedAt)
        return std::unexpected(appliedAt.error());
    origin.appliedAt = *appliedAt;
    return origin;
}

ManagedConfigurationStore::ManagedConfigurationStore(std::shared_ptr<OfflineDefaultsStore> store, SpaceID spaceID)
    : m_store(std::move(store))
    , m_spaceID(std::move(spaceID))
{
}

QString ManagedConfigurationStore::keyPrefix() const
{
    return QStringLiteral("Orlentis.managed.") + m_spaceID.rawValue + QLatin1Char('.');
}

QString ManagedConfigurationStore::generationPrefix() const { return keyPrefix() + QStringLiteral("generation."); }

bool ManagedConfigurationStore::reached(Step step) const
{
    return !m_observer || m_observer(step);
}

std::optional<QString> ManagedConfigurationStore::storedText(const QString& key) const
{
    const auto bytes = m_store->rawData(key);
    if (!bytes || bytes->isEmpty())
        return std::nullopt;
    auto decoder = QStringDecoder(QStringDecoder::Utf8);
    QString text = decoder(*bytes);
    if (decoder.hasError() || text.isEmpty())
        return std::nullopt;
    return text;
}

std::optional<ManagedConfigurationOrigin> ManagedConfigurationStore::origin() const
{
    const auto bytes = m_store->rawData(keyPrefix() + QStringLiteral("origin"));
    if (!bytes)
        return std::nullopt;
    auto object = parseObject(*bytes);
    if (!object)
        return std::nullopt;
    auto origin = ManagedConfigurationOrigin::fromJson(*object);
    if (!origin)
        return std::nullopt;
    return *origin;
}

std::optional<ManagedConfigurationStore::GenerationRecord> ManagedConfigurationStore::generationRecord(
    const QString& id) const
{
    const auto bytes = m_store->rawData(generationPrefix() + id);
    if (!bytes)
        return std::nullopt;
    auto object = parseObject(*bytes);
    if (!object)
        return std::nullopt;
    auto originObject = requiredObject(*object, u"origin");
    auto documentText = requiredString(*object, u"document");
    if (!originObject || !documentText)
        return std::nullopt;
    auto origin = ManagedConfigurationOrigin::fromJson(*originObject);
    auto document = QByteArray::fromBase64Encoding(documentText->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!origin || !document)
        return std::nullopt;
    return GenerationRecord{*origin, std::move(*document)};
}

std::optional<SpaceConfigurationSnapshot> ManagedConfigurationStore::committedSnapshot() const
{
    const auto pointer = storedText(keyPrefix() + QStringLiteral("commit"));
    if (!pointer)
        return std::nullopt;
    const auto record = generationRecord(*pointer);
    if (!record)
        return std::nullopt;
    auto snapshot = ManagedSnapshotValidation::snapshot(record->document);
    if (!snapshot)
        return std::nullopt;
    return std::move(*snapshot);
}

ManagedConfigurationStore::Result<void> ManagedConfigurationStore::writeVerified(const QByteArray& data,
                                                                                  const QString& key) const
{
    if (!m_store->setRawData(data, key))
        return storageFailure();
    const auto readBack = m_store->rawData(key);
    if (!readBack || *readBack != data)
        return storageFailure();
    return {};
}

ManagedConfigurationStore::Result<void> ManagedConfigurationStore::removeVerified(const QString& key) const
{
    if (!m_store->removeRaw(key))
        return storageFailure();
    if (m_store->rawData(key))
        return storageFailure();
    return {};
}

ManagedConfigurationStore::Result<void> ManagedConfigurationStore::removeGenerations(
    const std::optional<QString>& keeping) const
{
    const QString prefix = generationPrefix();
    for (const QString& key : m_store->keys(prefix)) {
        if (keeping && key.mid(prefix.size()) == *keeping)
            continue;
        if (auto removed = removeVerified(key); !removed)
            return removed;
    }
    return {};
}

ManagedConfigurationStore::Result<void> ManagedConfigurationStore::project(
    const SpaceConfigurationSnapshot& snapshot) const
{
    const QString prefix = SpaceStore::sharedPrefix(m_spaceID);
    QMap<QString, QByteArray> desired;
    for (const auto& entry : snapshot.entries)
        desired.insert(prefix + entry.key, entry.data);
    for (auto it = desired.cbegin(); it != desired.cend(); ++it) {
        const auto current = m_store->rawData(it.key());
        if (current && *current == it.value())
            continue;
        if (auto written = writeVerified(it.value(), it.key()); !written)
            return written;
        if (!reached(Step::projection))
            return storageFailure();
    }
    for (const QString& key : m_store->keys(prefix)) {
        if (desired.contains(key))
            continue;
        if (auto removed = removeVerified(key); !removed)
            return removed;
    }
    return {};
}

bool ManagedConfigurationStore::projectionIsIntact() const
{
    const auto committed = committedSnapshot();
    if (!committed)
        return false;
    auto captured = SpaceConfigurationSnapshot::capture(SpaceStore{m_store, m_spaceID}, committed->spaceName);
    if (!captured)
        return false;
    SpaceConfigurationSnapshot copy = *committed;
    copy.entries = captured->entries;
    return ManagedSnapshotValidation::semanticFingerprint(copy)
        == ManagedSnapshotValidation::semanticFingerprint(*committed);
}

ManagedConfigurationStore::Result<void> ManagedConfigurationStore::recover() const
{
    const auto pointer = storedText(keyPrefix() + QStringLiteral("commit"));
    if (!pointer)
        return removeGenerations(std::nullopt);
    const auto record = generationRecord(*pointer);
    if (!record)
        return removeGenerations(*pointer);
    const auto snapshot = ManagedSnapshotValidation::snapshot(record->document);
    if (!snapshot)
        return removeGenerations(*pointer);
    if (storedText(keyPrefix() + QStringLiteral("projection")) != pointer) {
        if (auto projected = project(*snapshot); !projected)
            return projected;
        if (auto marked = writeVerified(pointer->toUtf8(), keyPrefix() + QStringLiteral("projection")); !marked)
            return marked;
    }
    const auto current = origin();
    if (!current || current->generationID != *pointer) {
        const auto bytes = encoded(record->origin.toJson());
        if (!bytes)
            return storageFailure();
        if (auto written = writeVerified(*bytes, keyPrefix() + QStringLiteral("origin")); !written)
            return written;
    }
    return removeGenerations(*pointer);
}

ManagedConfigurationStore::Result<ManagedConfigurationCommitResult> ManagedConfigurationStore::commit(
    const QByteArray& document, const QString& organizationID, const QString& urlGeneration,
    nimbra::Date appliedAt) const
{
    auto snapshot = ManagedSnapshotValidation::snapshot(document);
    if (!snapshot)
        return std::unexpected(snapshot.error());
    if (auto recovered = recover(); !recovered)
        return std::unexpected(recovered.error());
    const QString fingerprint = ManagedSnapshotValidation::semanticFingerprint(*snapshot);
    const QString wire = ManagedSnapshotValidation::wireSHA256(document);

    if (const auto current = origin(); current && current->organizationID == organizationID
        && current->urlGeneration == urlGeneration && current->spaceID == m_spaceID
        && generationRecord(current->generationID) && projectionIsIntact()
        && (current->wireSHA256 == wire || current->semanticFingerprint == fingerprint))
        return ManagedConfigurationCommitResult{};

    const QString generationID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const ManagedConfigurationOrigin next{wire,    fingerprint, organizationID, urlGeneration,
                                          m_spaceID, appliedAt, generationID};
    QJsonObject recordObject{{QStringLiteral("origin"), next.toJson()},
                             {QStringLiteral("document"), QString::fromLatin1(document.toBase64())}};
    const auto recordBytes = encoded(recordObject);
    const auto originBytes = encoded(next.toJson());
    if (!recordBytes || !originBytes)
        return storageFailure();

    if (auto written = writeVerified(*recordBytes, generationPrefix() + generationID); !written)
        return std::unexpected(written.error());
    if (!reached(Step::generation))
        return storageFailure();
    if (auto written = writeVerified(generationID.toUtf8(), keyPrefix() + QStringLiteral("commit")); !written)
        return std::unexpected(written.error());
    if (!reached(Step::pointer))
        return storageFailure();
    if (auto projected = project(*snapshot); !projected)
        return std::unexpected(projected.error());
    if (auto written = writeVerified(generationID.toUtf8(), keyPrefix() + QStringLiteral("projection")); !written)
        return std::unexpected(written.error());
    if (!reached(Step::marker))
        return storageFailure();
    if (auto written = writeVerified(*originBytes, keyPrefix() + QStringLiteral("origin")); !written)
        return std::unexpected(written.error());
    if (!reached(Step::origin))
        return storageFailure();
    if (auto cleaned = removeGenerations(generationID); !cleaned)
        return std::unexpected(cleaned.error());
    if (!reached(Step::cleanup))
        return storageFailure();
    return ManagedConfigurationCommitResult{next};
}

ManagedConfigurationStore::Result<void> ManagedConfigurationStore::removeManagedData() const
{
    if (auto removed = removeGenerations(std::nullopt); !removed)
        return removed;
    for (const char* suffix : {"commit", "origin", "projection"}) {
        const QString key = keyPrefix() + QString::fromLatin1(suffix);
        if (m_store->rawData(key)) {
            if (auto removed = removeVerified(key); !removed)
                return removed;
        }
    }
    for (const QString& key : m_store->keys(SpaceStore::sharedPrefix(m_spaceID))) {
        if (auto removed = removeVerified(key); !removed)
            return removed;
    }
    const QString autoStart = SpaceStore{m_store, m_spaceID}.local(LibraryKeys::autoStartTarget()).name;
    if (m_store->rawData(autoStart))
        return removeVerified(autoStart);
    return {};
}

} // namespace orlentis
