#include "CameraPersistence/SpaceConfigurationSnapshot.h"

#include "CameraPersistence/ConfigurationValueReader.h"
#include "CameraPersistence/ManagedSpaceWriteLock.h"
#include "CameraPersistence/SpaceConfigurationBackup.h"
#include "NimbraCore/NimbraLogger.h"

#include <QJsonArray>

namespace orlentis {

using namespace nimbra::json;

QJsonObject SpaceConfigurationSnapshot::Entry::toJson() const
{
    return {{QStringLiteral("key"), key}, {QStringLiteral("data"), QString::fromLatin1(data.toBase64())}};
}

Decoded<SpaceConfigurationSnapshot::Entry> SpaceConfigurationSnapshot::Entry::fromJson(const QJsonObject& object)
{
    auto key = requiredString(object, u"key");
    if (!key)
        return std::unexpected(key.error());
    auto text = requiredString(object, u"data");
    if (!text)
        return std::unexpected(text.error());
    auto decoded = QByteArray::fromBase64Encoding(text->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::unexpected(invalidValue(u"data"));
    return Entry{*key, std::move(*decoded)};
}

QJsonObject SpaceConfigurationSnapshot::toJson() const
{
    QJsonArray array;
    for (const Entry& entry : entries)
        array.append(entry.toJson());
    return {{QStringLiteral("formatVersion"), qint64(formatVersion)},
            {QStringLiteral("schemaVersion"), qint64(schemaVersion)},
            {QStringLiteral("spaceName"), spaceName},
            {QStringLiteral("capturedAt"), dateValue(capturedAt)},
            {QStringLiteral("entries"), array}};
}

Decoded<SpaceConfigurationSnapshot> SpaceConfigurationSnapshot::fromJson(const QJsonObject& object)
{
    SpaceConfigurationSnapshot snapshot;
    auto formatVersion = requiredInt(object, u"formatVersion");
    if (!formatVersion)
        return std::unexpected(formatVersion.error());
    auto schemaVersion = requiredInt(object, u"schemaVersion");
    if (!schemaVersion)
        return std::unexpected(schemaVersion.error());
    auto spaceName = requiredString(object, u"spaceName");
    if (!spaceName)
        return std::unexpected(spaceName.error());
    auto capturedAt = requiredDate(object, u"capturedAt");
    if (!capturedAt)
        return std::unexpected(capturedAt.error());
    auto array = requiredArray(object, u"entries");
    if (!array)
        return std::unexpected(array.error());
    snapshot.formatVersion = *formatVersion;
    snapshot.schemaVersion = *schemaVersion;
    snapshot.spaceName = *spaceName;
    snapshot.capturedAt = *capturedAt;
    for (qsizetype i = 0; i < array->size(); ++i) {
        if (!array->at(i).isObject())
            return std::unexpected(nested(nested(wrongType(u""), i), u"entries"));
        auto entry = Entry::fromJson(array->at(i).toObject());
        if (!entry)
            return std::unexpected(nested(nested(entry.error(), i), u"entries"));
        snapshot.entries.append(std::move(*entry));
    }
    return snapshot;
}

bool SpaceConfigurationSnapshot::isAcceptableKey(QStringView key)
{
    if (key.isEmpty() || key.size() > maximumKeyLength || key.startsWith(u'.'))
        return false;
    return std::all_of(key.begin(), key.end(), [](QChar ch) {
        const char16_t c = ch.unicode();
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.'
            || c == u'_' || c == u'-';
    });
}

namespace {

// Reads the Space's shared tier inside a transaction of the store.
SpaceConfigurationSnapshot captureIn(OfflineDefaultsStore::Transaction& transaction, const QString& prefix,
                                     const QString& spaceName)
{
    SpaceConfigurationSnapshot snapshot;
    snapshot.spaceName = spaceName;
    snapshot.capturedAt = nimbra::Date::now();
    for (const QString& key : transaction.keys(prefix)) {
        if (auto data = transaction.rawData(key))
            snapshot.entries.append({key.mid(prefix.size()), *data});
    }
    return snapshot;
}

} // namespace

std::expected<SpaceConfigurationSnapshot, StoreError> SpaceConfigurationSnapshot::capture(const SpaceStore& space,
                                                                                          const QString& spaceName)
{
    const QString prefix = SpaceStore::sharedPrefix(space.spaceID);
    return space.store->transact([&](OfflineDefaultsStore::Transaction& transaction)
                                     -> std::expected<SpaceConfigurationSnapshot, StoreError> {
        return captureIn(transaction, prefix, spaceName);
    });
}

qint64 SpaceConfigurationSnapshot::byteCount() const
{
    qint64 total = 0;
    for (const Entry& entry : entries)
        total += entry.data.size();
    return total;
}

std::optional<QByteArray> SpaceConfigurationSnapshot::data(const QString& key) const
{
    for (const Entry& entry : entries) {
        if (entry.key == key)
            return entry.data;
    }
    return std::nullopt;
}

SpaceConfigurationSummary SpaceConfigurationSnapshot::summary() const
{
    using Kind = ConfigurationValueReader::Kind;
    SpaceConfigurationSummary summary;
    for (const Entry& entry : entries) {
        const auto kind = ConfigurationValueReader::kind(entry.key);
        if (!kind) {
            summary.otherKeys.append(entry.key);
            continue;
        }
        const auto contents = ConfigurationValueReader::decodeReadable(*kind, entry.data)
                                  .value_or(ConfigurationValueReader::Contents());
        switch (*kind) {
        case Kind::cameraRecords:
            summary.cameras = contents.count;
            summary.cameraIDs = contents.ids;
            break;
        case Kind::cameraGroups:
            summary.groups = contents.count;
            summary.groupIDs = contents.ids;
            break;
        case Kind::uniFiProtectSystems:
            summary.uniFiProtectSystems = contents.count;
            break;
        case Kind::rhombusOrganizations:
            summary.rhombusOrganizations = contents.count;
            break;
        case Kind::libraryFolders:
            summary.folders = contents.count;
            break;
        case Kind::automation:
            summary.actions = contents.count;
            summary.rules = contents.rules;
            break;
        }
    }
    return summary;
}

std::expected<void, SpaceConfigurationSnapshotError> SpaceConfigurationSnapshot::validate() const
{
    if (formatVersion > currentFormatVersion)
        return std::unexpected(SpaceConfigurationSnapshotError::unsupportedFormat(formatVersion));
    if (schemaVersion > currentSchemaVersion)
        return std::unexpected(SpaceConfigurationSnapshotError::newerSchema(schemaVersion));
    if (entries.size() > maximumEntries || byteCount() > maximumBytes)
        return std::unexpected(SpaceConfigurationSnapshotError::tooLarge());
    // Every key is checked before any value is decoded.
    for (const Entry& entry : entries) {
        if (!isAcceptableKey(entry.key))
            return std::unexpected(SpaceConfigurationSnapshotError::emptyKey());
    }
    for (const Entry& entry : entries) {
        const auto kind = ConfigurationValueReader::kind(entry.key);
        if (!kind)
            continue;
        if (auto contents = ConfigurationValueReader::decode(*kind, entry.data); !contents)
            return std::unexpected(SpaceConfigurationSnapshotError::unreadable(entry.key, contents.error()));
    }
    return {};
}

SpaceConfigurationSnapshot SpaceConfigurationSnapshot::readable(bool logging) const
{
    SpaceConfigurationSnapshot result = *this;
    result.entries.clear();
    for (const Entry& entry : entries) {
        SpaceConfigurationSnapshot single;
        single.spaceName = spaceName;
        single.capturedAt = nimbra::Date::now();
        single.entries = {entry};
        if (auto valid = single.validate(); valid) {
            result.entries.append(entry);
        } else if (logging) {
            nimbra::NimbraLogger(QStringLiteral("LANSync"))
                .warning(QStringLiteral("Leaving unreadable configuration out of the snapshot key=") + entry.key
                         + QStringLiteral(": ") + valid.error().errorInfo().safeLogDescription());
        }
    }
    return result;
}

std::expected<SpaceConfigurationReplacement, StoreError>
SpaceConfigurationSnapshot::apply(const SpaceStore& target, const QString& currentName, const QString& replacedBy) const
{
    if (!ManagedSpaceWriteLock::allowsSharedWrite(target.spaceID))
        return std::unexpected(StoreError::managedSpaceReadOnly());
    const QString prefix = SpaceStore::sharedPrefix(target.spaceID);
    // A malformed identifier could make the prefix cover another Space's keys.
    if (!target.spaceID.isWellFormed())
        return std::unexpected(StoreError{StoreError::Kind::writeFailed, prefix,
                                          QStringLiteral("The Space identifier is not valid.")});

    qsizetype removed = 0;
    qsizetype written = 0;
    auto replacement = target.store->transact([&](OfflineDefaultsStore::Transaction& transaction)
                                                  -> std::expected<SpaceConfigurationReplacement, StoreError> {
        SpaceConfigurationReplacement result;
        result.previous = captureIn(transaction, prefix, currentName);
        for (const QString& key : transaction.keys(prefix)) {
            transaction.removeRaw(key);
            ++removed;
        }
        for (const Entry& entry : entries) {
            // Keys from another device stay inside this Space's prefix and look like ours.
            if (!isAcceptableKey(entry.key))
                continue;
            transaction.setRawData(prefix + entry.key, entry.data);
            ++written;
        }
        const SpaceConfigurationBackup backup{target.spaceID, nimbra::Date::now(), replacedBy, result.previous};
        const auto backupKey = SpaceConfigurationBackup::key();
        auto bytes = OfflineDefaultsStore::encode(std::optional<SpaceConfigurationBackup>(backup));
        if (!bytes)
            return std::unexpected(StoreError{StoreError::Kind::encodingFailed, backupKey.name, bytes.error()});
        transaction.setRawData(backupKey.name, *bytes, OfflineDefaultsStore::Write::Kind::value);
        return result;
    });
    if (!replacement)
        return replacement;

    const auto oldSummary = replacement->previous.summary();
    const auto newSummary = summary();
    replacement->removedCameraIDs = oldSummary.cameraIDs - newSummary.cameraIDs;
    replacement->removedGroupIDs = oldSummary.groupIDs - newSummary.groupIDs;
    nimbra::NimbraLogger(QStringLiteral("LANSync"))
        .notice(QStringLiteral("Replaced configuration space=") + target.spaceID.rawValue + QStringLiteral(" keysRemoved=")
                + QString::number(removed) + QStringLiteral(" keysWritten=") + QString::number(written)
                + QStringLiteral(" bytes=") + QString::number(byteCount()) + QStringLiteral(": ") + newSummary.description());
    return replacement;
}

} // namespace orlentis
