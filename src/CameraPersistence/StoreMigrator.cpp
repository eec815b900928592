#include "CameraPersistence/StoreMigrator.h"

#include "CameraPersistence/ConfigurationValueReader.h"
#include "CameraPersistence/CameraActionAdmissionStore.h"
#include "CameraPersistence/CameraAutomationCatalog.h"
#include "CameraSupport/AppLog.h"
#include "NimbraCore/UuidText.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

namespace orlentis {

using namespace nimbra::json;

namespace {

const QString kPrefix = QStringLiteral("Orlentis.");
const QString kArchivePrefix = QStringLiteral("Orlentis.archive.v1.");
const QString kAutomationPrefix = QStringLiteral("Orlentis.automation.config.");
const QStringList kRecordNames{QStringLiteral("camera.records.v1"), QStringLiteral("camera.groups.v1"),
                               QStringLiteral("unifi.protect.systems.v1"), QStringLiteral("library.folders.v1")};

QString sharedKey(const SpaceID& spaceID, const QString& name)
{
    return QStringLiteral("Orlentis.space.") + spaceID.rawValue + QLatin1Char('.') + name;
}

QString localKey(const SpaceID& spaceID, const QString& name)
{
    return QStringLiteral("Orlentis.local.") + spaceID.rawValue + QLatin1Char('.') + name;
}

// --- The automation state before Spaces, merged on its JSON form ---------------------------------

double dateOf(const QJsonObject& object, QStringView key)
{
    return object.value(key).toDouble();
}

Decoded<void> checkRecords(const QJsonArray& array, std::initializer_list<QStringView> dates, QStringView listKey,
                           bool revision = false)
{
    for (qsizetype i = 0; i < array.size(); ++i) {
        auto fail = [&](DecodeError error) { return std::unexpected(nested(nested(error, i), listKey)); };
        if (!array.at(i).isObject())
            return fail(wrongType(u""));
        const QJsonObject record = array.at(i).toObject();
        if (auto id = requiredUuid(record, u"id"); !id)
            return fail(id.error());
        for (const QStringView key : dates) {
            if (auto date = requiredDate(record, key); !date)
                return fail(date.error());
        }
        if (revision) {
            if (auto value = requiredInt(record, u"revision"); !value)
                return fail(value.error());
        }
    }
    return {};
}

Decoded<QJsonArray> optionalList(const QJsonObject& object, QStringView key)
{
    auto list = optionalArray(object, key);
    if (!list)
        return std::unexpected(list.error());
    return list->value_or(QJsonArray());
}

struct AutomationState {
    QJsonArray actions, rules, assignments, monitoredCameraIDs, deviceWideCameraIDs, learnedTypes, history;
};

Decoded<void> checkLearnedTypes(const QJsonArray& learned)
{
    for (qsizetype i = 0; i < learned.size(); ++i) {
        auto fail = [&](DecodeError error) { return std::unexpected(nested(nested(error, i), u"learnedTypes")); };
        const QJsonObject type = learned.at(i).toObject();
        if (!learned.at(i).isObject())
            return fail(wrongType(u""));
        if (auto camera = requiredUuid(type, u"cameraID"); !camera)
            return fail(camera.error());
        auto descriptor = requiredObject(type, u"descriptor");
        if (!descriptor)
            return fail(descriptor.error());
        if (auto id = requiredString(*descriptor, u"id"); !id)
            return fail(nested(id.error(), u"descriptor"));
        if (auto count = requiredInt(type, u"count"); !count)
            return fail(count.error());
        if (auto lastSeen = optionalDate(type, u"lastSeen"); !lastSeen)
            return fail(lastSeen.error());
        for (const auto key : {u"createdAt", u"updatedAt"}) {
            if (auto date = requiredDate(type, key); !date)
                return fail(date.error());
        }
        auto samples = requiredArray(type, u"samples");
        if (!samples)
            return fail(samples.error());
        if (auto check = checkRecords(*samples, {u"receivedAt"}, u"samples"); !check)
            return fail(check.error());
    }
    return {};
}

// One old automation object: every member optional, every present member readable in full.
Decoded<AutomationState> decodeLegacyState(const QByteArray& data)
{
    auto object = parseObject(data);
    if (!object)
        return std::unexpected(object.error());
    AutomationState state;
    const std::pair<QStringView, QJsonArray*> lists[] = {
        {u"actions", &state.actions}, {u"rules", &state.rules}, {u"assignments", &state.assignments},
        {u"monitoredCameraIDs", &state.monitoredCameraIDs}, {u"deviceWideCameraIDs", &state.deviceWideCameraIDs},
        {u"learnedTypes", &state.learnedTypes}, {u"history", &state.history}};
    for (const auto& [key, target] : lists) {
        auto list = optionalList(*object, key);
        if (!list)
            return std::unexpected(list.error());
        *target = *list;
    }
    for (const auto key : {u"monitoredCameraIDs", u"deviceWideCameraIDs"}) {
        for (const QJsonValue& id : key == QStringView(u"monitoredCameraIDs") ? state.monitoredCameraIDs : state.deviceWideCameraIDs) {
            if (!id.isString() || !nimbra::parseUuid(id.toString()))
                return std::unexpected(invalidValue(key));
        }
    }
    Decoded<void> checks[] = {checkRecords(state.actions, {u"createdAt", u"updatedAt"}, u"actions", true),
                              checkRecords(state.rules, {u"createdAt", u"updatedAt"}, u"rules"),
                              checkRecords(state.assignments, {u"createdAt", u"updatedAt"}, u"assignments"),
                              checkRecords(state.history, {u"createdAt"}, u"history"), checkLearnedTypes(state.learnedTypes)};
    for (const auto& check : checks) {
        if (!check)
            return std::unexpected(check.error());
    }
    return state;
}

qsizetype indexOfID(const QJsonArray& array, const QJsonValue& id, QStringView key = u"id")
{
    const auto wanted = nimbra::parseUuid(id.toString());
    for (qsizetype i = 0; i < array.size(); ++i) {
        if (nimbra::parseUuid(array.at(i).toObject().value(key).toString()) == wanted)
            return i;
    }
    return -1;
}

// Same id: the incoming record replaces the kept one only when `newer` says so.
template <typename Newer>
void mergeRecords(QJsonArray& into, const QJsonArray& incoming, Newer newer)
{
    for (const QJsonValue& value : incoming) {
        const QJsonObject record = value.toObject();
        const qsizetype at = indexOfID(into, record.value(u"id"));
        if (at < 0)
            into.append(record);
        else if (newer(record, into.at(at).toObject()))
            into.replace(at, record);
    }
}

void mergeIDSet(QJsonArray& into, const QJsonArray& incoming)
{
    for (const QJsonValue& id : incoming) {
        const auto wanted = nimbra::parseUuid(id.toString());
        if (std::none_of(into.begin(), into.end(), [&](const QJsonValue& existing) { return nimbra::parseUuid(existing.toString()) == wanted; }))
            into.append(id);
    }
}

void stableSortByDate(QJsonArray& array, QStringView key, bool newestFirst)
{
    QList<QJsonValue> values(array.begin(), array.end());
    std::stable_sort(values.begin(), values.end(), [&](const QJsonValue& a, const QJsonValue& b) {
        const double left = dateOf(a.toObject(), key);
        const double right = dateOf(b.toObject(), key);
        return newestFirst ? left > right : left < right;
    });
    array = QJsonArray();
    for (const QJsonValue& value : values)
        array.append(value);
}

QJsonObject mergeLearnedType(QJsonObject kept, const QJsonObject& incoming)
{
    QJsonObject descriptor = kept.value(u"descriptor").toObject();
    const QJsonObject incomingDescriptor = incoming.value(u"descriptor").toObject();
    descriptor.insert(QStringLiteral("isAdvertised"),
                      descriptor.value(u"isAdvertised").toBool() || incomingDescriptor.value(u"isAdvertised").toBool());
    QJsonObject fieldTypes = descriptor.value(u"fieldTypes").toObject();
    const QJsonObject incomingFields = incomingDescriptor.value(u"fieldTypes").toObject();
    for (auto it = incomingFields.begin(); it != incomingFields.end(); ++it)
        fieldTypes.insert(it.key(), it.value());
    descriptor.insert(QStringLiteral("fieldTypes"), fieldTypes);
    if (incomingDescriptor.contains(u"isProperty") && !incomingDescriptor.value(u"isProperty").isNull())
        descriptor.insert(QStringLiteral("isProperty"), incomingDescriptor.value(u"isProperty"));
    kept.insert(QStringLiteral("descriptor"), descriptor);

    kept.insert(QStringLiteral("count"), std::max(kept.value(u"count").toInteger(), incoming.value(u"count").toInteger()));
    const QJsonValue lastSeen = incoming.value(u"lastSeen");
    if (!lastSeen.isNull() && !lastSeen.isUndefined()
        && (!kept.value(u"lastSeen").isDouble() || lastSeen.toDouble() > kept.value(u"lastSeen").toDouble()))
        kept.insert(QStringLiteral("lastSeen"), lastSeen);
    kept.insert(QStringLiteral("createdAt"), std::min(dateOf(kept, u"createdAt"), dateOf(incoming, u"createdAt")));
    kept.insert(QStringLiteral("updatedAt"), std::max(dateOf(kept, u"updatedAt"), dateOf(incoming, u"updatedAt")));

    QJsonArray samples = kept.value(u"samples").toArray();
    for (const QJsonValue& sample : incoming.value(u"samples").toArray()) {
        if (indexOfID(samples, sample.toObject().value(u"id")) < 0)
            samples.append(sample);
    }
    stableSortByDate(samples, u"receivedAt", true);
    while (samples.size() > 2)
        samples.removeLast();
    kept.insert(QStringLiteral("samples"), samples);
    return kept;
}

void mergeState(AutomationState& into, const AutomationState& blob)
{
    mergeRecords(into.actions, blob.actions, [](const QJsonObject& incoming, const QJsonObject& kept) {
        const double incomingAt = dateOf(incoming, u"updatedAt");
        const double keptAt = dateOf(kept, u"updatedAt");
        if (incomingAt != keptAt)
            return incomingAt > keptAt;
        return incoming.value(u"revision").toInteger() > kept.value(u"revision").toInteger();
    });
    const auto later = [](const QJsonObject& incoming, const QJsonObject& kept) {
        return dateOf(incoming, u"updatedAt") > dateOf(kept, u"updatedAt");
    };
    mergeRecords(into.rules, blob.rules, later);
    mergeRecords(into.assignments, blob.assignments, later);
    mergeIDSet(into.monitoredCameraIDs, blob.monitoredCameraIDs);
    mergeIDSet(into.deviceWideCameraIDs, blob.deviceWideCameraIDs);

    for (const QJsonValue& value : blob.learnedTypes) {
        const QJsonObject type = value.toObject();
        const auto cameraID = nimbra::parseUuid(type.value(u"cameraID").toString());
        const QString descriptorID = type.value(u"descriptor").toObject().value(u"id").toString();
        qsizetype match = -1;
        for (qsizetype i = 0; i < into.learnedTypes.size() && match < 0; ++i) {
            const QJsonObject candidate = into.learnedTypes.at(i).toObject();
            if (nimbra::parseUuid(candidate.value(u"cameraID").toString()) == cameraID
                && candidate.value(u"descriptor").toObject().value(u"id").toString() == descriptorID)
                match = i;
        }
        if (match < 0)
            into.learnedTypes.append(type);
        else
            into.learnedTypes.replace(match, mergeLearnedType(into.learnedTypes.at(match).toObject(), type));
    }
    for (const QJsonValue& execution : blob.history) {
        if (indexOfID(into.history, execution.toObject().value(u"id")) < 0)
            into.history.append(execution);
    }
}

} // namespace

StoreMigrator::StoreMigrator(std::shared_ptr<OfflineDefaultsStore> store, std::optional<SpaceDeviceID> deviceID,
                             std::optional<QString> accountID)
    : m_store(std::move(store))
    , m_deviceID(std::move(deviceID))
    , m_accountID(std::move(accountID))
    , m_logger(QStringLiteral("StoreMigration"))
{
}

OfflineDefaultsKey<std::int64_t> StoreMigrator::schemaKey()
{
    return {QStringLiteral("store.schema.v1"), 0};
}

OfflineDefaultsKey<std::optional<SpaceID>> StoreMigrator::admissionRekeyTargetKey()
{
    return {QStringLiteral("store.admissionRekeyTarget.v1"), std::nullopt};
}

OfflineDefaultsKey<bool> StoreMigrator::admissionsRekeyedKey()
{
    return {QStringLiteral("store.admissionsRekeyed.v1"), false};
}

template <typename V>
void StoreMigrator::save(const V& value, const OfflineDefaultsKey<V>& key)
{
    if (auto saved = m_store->setSynchronously(value, key); !saved)
        m_logger.error(QStringLiteral("Failed to save key=") + key.name + QStringLiteral(" during migration: ")
                       + AppLog::describe(saved.error().errorInfo()));
}

StoreMigrator::Registry StoreMigrator::run()
{
    Registry registry = loadRegistry();
    const std::int64_t version = m_store->valueSynchronously(schemaKey());
    if (version > 1) {
        rekeyAdmissionsIfPending(registry.activeSpaceID);
        return registry;
    }
    m_logger.notice(QStringLiteral("Migrating store schema %1 -> 2 into space=").arg(version) + registry.activeSpaceID.rawValue);
    migrateSchemaOne(registry.activeSpaceID);
    if (auto recorded = m_store->setSynchronously(currentSchema, schemaKey()); !recorded)
        m_logger.error(QStringLiteral("Failed to record store schema 2: ") + AppLog::describe(recorded.error().errorInfo())
                       + QStringLiteral("; the migration will run again"));
    else
        m_logger.notice(QStringLiteral("Store schema is now 2"));
    rekeyAdmissionsIfPending(registry.activeSpaceID);
    return registry;
}

void StoreMigrator::rekeyAdmissionsIfPending(const SpaceID& activeSpaceID)
{
    if (m_store->valueSynchronously(admissionsRekeyedKey()))
        return;
    // Entries are keyed by device: without this device's identifier there is nothing to carry yet,
    // and the step stays pending for a later start.
    if (!m_admissionRekeying && !m_deviceID)
        return;
    // A store migrated before the step was recorded on its own has no target; its schema-1 keys
    // went into the Space that was active then, which is still the active one unless the user
    // switched since.
    const SpaceID target = m_store->valueSynchronously(admissionRekeyTargetKey()).value_or(activeSpaceID);
    const qsizetype carried = m_admissionRekeying ? m_admissionRekeying(target) : rekeyAdmissions(target);
    if (carried == 1)
        m_logger.notice(QStringLiteral("Carried 1 admission entry over to the Space scope"));
    else if (carried > 1)
        m_logger.notice(QStringLiteral("Carried %1 admission entries over to the Space scope").arg(carried));
    save(true, admissionsRekeyedKey());
}

qsizetype StoreMigrator::rekeyAdmissions(const SpaceID& target)
{
    const CameraAutomationConfiguration configuration =
        SpaceStore{m_store, target}.valueSynchronously(CameraAutomationCatalog::configurationKey(), SpaceTier::shared);
    if (configuration.assignments.isEmpty())
        return 0;
    QStringList scopes{QStringLiteral("local")};
    if (m_accountID && *m_accountID != QStringLiteral("local"))
        scopes.append(*m_accountID);
    QList<QUuid> assignmentIDs;
    for (const CameraActionAssignment& assignment : configuration.assignments)
        assignmentIDs.append(assignment.id);
    return CameraActionAdmissionStore::carryOver(scopes, target.rawValue, assignmentIDs, m_deviceID->rawValue, *m_store);
}

StoreMigrator::Registry StoreMigrator::loadRegistry()
{
    // Element by element: one unreadable entry costs only that entry, not every Space.
    QList<SpaceEntry> spaces = m_store->arrayValueSynchronously(SpaceEntry::listKey());
    std::optional<SpaceID> active = m_store->valueSynchronously(SpaceEntry::activeKey());
    if (active && !active->isWellFormed())
        active.reset();

    if (spaces.isEmpty()) {
        // A list of Spaces lost with a damaged page leaves the Spaces' own settings behind: each
        // Space they name is made again, so that its cameras, groups and automations show, rather
        // than a new Space beside settings no view reaches.
        QList<SpaceID> found;
        if (active)
            found.append(*active);
        const QString spacePrefix = QStringLiteral("Orlentis.space.");
        for (const QString& key : m_store->keys(spacePrefix)) {
            const SpaceID id(QStringView(key).mid(spacePrefix.size()).left(36));
            if (id.isWellFormed() && key.size() > spacePrefix.size() + 36 && key[spacePrefix.size() + 36] == u'.' && !found.contains(id))
                found.append(id);
        }
        if (found.isEmpty())
            found.append(SpaceID::make());
        for (qsizetype index = 0; index < found.size(); ++index) {
            SpaceEntry home;
            home.id = found[index];
            home.displayName = index == 0 ? QStringLiteral("Home") : QStringLiteral("Home %1").arg(index + 1);
            home.creatorDeviceID = m_deviceID;
            home.createdAt = nimbra::Date::now();
            home.schemaVersion = currentSchema;
            spaces.append(home);
            if (index == 0)
                m_logger.notice(QStringLiteral("Created the Home space id=") + home.id.rawValue);
            else
                m_logger.notice(QStringLiteral("Created the space id=") + home.id.rawValue + QStringLiteral(" name=") + home.displayName);
        }
        save(spaces, SpaceEntry::listKey());
    }
    if (active && std::any_of(spaces.begin(), spaces.end(), [&](const SpaceEntry& entry) { return entry.id == *active; }))
        return {spaces, *active};
    const SpaceID first = spaces.first().id;
    save(std::optional<SpaceID>(first), SpaceEntry::activeKey());
    return {spaces, first};
}

std::optional<QByteArray> StoreMigrator::sourceData(const QString& name)
{
    if (auto data = m_store->rawData(kPrefix + name))
        return data;
    return m_store->rawData(kArchivePrefix + name);
}

bool StoreMigrator::decodes(const QString& typeName, const std::optional<QByteArray>& data)
{
    if (!data)
        return false;
    QString failure;
    if (typeName == u"Array<UUID>") {
        auto json = parse(*data);
        if (!json || !json->isArray())
            failure = json ? wrongType(u"").message() : json.error().message();
        else if (auto ids = JsonCodec<QList<QUuid>>::decode(*json); !ids)
            failure = ids.error().message();
    } else if (typeName == u"CameraAutomationObservations") {
        auto state = decodeLegacyState(*data);
        if (!state)
            failure = state.error().message();
    } else {
        const QString kinds[] = {QStringLiteral("camera.records.v1"), QStringLiteral("camera.groups.v1"),
                                 QStringLiteral("unifi.protect.systems.v1"), QStringLiteral("library.folders.v1"),
                                 QStringLiteral("automation.config.v1")};
        for (const QString& key : kinds) {
            const auto kind = *ConfigurationValueReader::kind(key);
            if (ConfigurationValueReader::typeName(kind) != typeName)
                continue;
            if (auto contents = ConfigurationValueReader::decode(kind, *data); !contents)
                failure = contents.error();
        }
    }
    if (failure.isEmpty())
        return true;
    m_logger.error(QStringLiteral("Verification failed for ") + typeName + QStringLiteral(": ") + failure);
    return false;
}

bool StoreMigrator::verifyMigratedValue(const QString& name, const std::optional<QByteArray>& data)
{
    const auto kind = ConfigurationValueReader::kind(name);
    if (!kRecordNames.contains(name) || !kind)
        return false;
    return decodes(ConfigurationValueReader::typeName(*kind), data);
}

QMap<QUuid, CameraVideoSize> StoreMigrator::legacyVideoSizes(const QByteArray& data)
{
    QMap<QUuid, CameraVideoSize> sizes;
    const auto json = parse(data);
    if (!json || !json->isArray())
        return sizes;
    for (const QJsonValue& element : json->toArray()) {
        const QJsonObject record = element.toObject();
        auto id = requiredUuid(record, u"id");
        auto width = optionalInt(record, u"videoWidth");
        auto height = optionalInt(record, u"videoHeight");
        if (!element.isObject() || !id || !width || !height)
            continue;
        if (*width && *height && **width > 0 && **height > 0)
            sizes.insert(*id, CameraVideoSize{**width, **height});
    }
    return sizes;
}

void StoreMigrator::migrateSchemaOne(const SpaceID& spaceID)
{
    QStringList migrated;
    QSet<QString> kept;
    for (const QString& name : kRecordNames) {
        const auto source = sourceData(name);
        if (!source)
            continue;
        const QString target = sharedKey(spaceID, name);
        if (!m_store->rawData(target))
            (void)m_store->setRawData(*source, target);
        if (m_store->rawData(kPrefix + name))
            migrated.append(kPrefix + name);
        if (!verifyMigratedValue(name, m_store->rawData(target)))
            kept.insert(kPrefix + name);
    }

    const OfflineDefaultsKey<QMap<QUuid, CameraVideoSize>> sizesKey(
        QStringLiteral("local.") + spaceID.rawValue + QStringLiteral(".camera.videoSizes.v1"), {});
    if (!m_store->rawData(sizesKey.name)) {
        if (const auto records = sourceData(QStringLiteral("camera.records.v1"))) {
            const auto sizes = legacyVideoSizes(*records);
            if (!sizes.isEmpty()) {
                save(sizes, sizesKey);
                m_logger.notice(QStringLiteral("Moved %1 observed video size(s) into the local tier").arg(sizes.size()));
            }
        }
    }

    const AutomationMoves automation = migrateAutomation(spaceID);
    migrated += automation.oldKeys;
    kept += automation.keep;

    const QString menuBarName = QStringLiteral("menuBar.cameras.v1");
    if (const auto source = sourceData(menuBarName)) {
        const QString target = localKey(spaceID, menuBarName);
        if (!m_store->rawData(target))
            (void)m_store->setRawData(*source, target);
        if (m_store->rawData(kPrefix + menuBarName))
            migrated.append(kPrefix + menuBarName);
        if (!decodes(QStringLiteral("Array<UUID>"), m_store->rawData(target)))
            kept.insert(kPrefix + menuBarName);
    }

    // Admission entries keyed by the old account scopes are carried over by a step of its own
    // (rekeyAdmissionsIfPending), recorded apart from the schema; it needs the Space they belong to.
    if (!m_store->valueSynchronously(admissionsRekeyedKey()))
        save(std::optional<SpaceID>(spaceID), admissionRekeyTargetKey());

    for (const QString& key : migrated) {
        const auto data = m_store->rawData(key);
        if (!data)
            continue;
        const QString archive = kArchivePrefix + key.mid(kPrefix.size());
        // The archive may hold the only copy (a Space copy that already existed wins), so the old
        // key goes only once its archive copy is stored.
        const bool archived = m_store->rawData(archive) || m_store->setRawData(*data, archive);
        if (kept.contains(key))
            m_logger.error(QStringLiteral("Keeping legacy key=") + key
                           + QStringLiteral(": its migrated copy did not decode; archived at ") + archive);
        else if (archived)
            (void)m_store->removeRaw(key);
    }
    m_logger.notice(QStringLiteral("Schema 1 keys migrated=%1 kept=%2").arg(migrated.size()).arg(kept.size()));
}

StoreMigrator::AutomationMoves StoreMigrator::migrateAutomation(const SpaceID& spaceID)
{
    AutomationMoves moves;
    for (const QString& key : m_store->keys(kAutomationPrefix)) {
        if (key.endsWith(QStringLiteral(".v1")))
            moves.oldKeys.append(key);
    }
    QStringList sources = moves.oldKeys;
    for (const QString& archive : m_store->keys(kArchivePrefix + QStringLiteral("automation.config."))) {
        if (!moves.oldKeys.contains(kPrefix + archive.mid(kArchivePrefix.size())))
            sources.append(archive);
    }
    QList<std::pair<QString, QByteArray>> blobs;
    for (const QString& source : sources) {
        if (auto data = m_store->rawData(source))
            blobs.append({source, *data});
    }
    if (blobs.isEmpty())
        return moves;

    const OfflineDefaultsKey<QJsonObject> configKey(QStringLiteral("space.") + spaceID.rawValue + QStringLiteral(".automation.config.v1"), {});
    const OfflineDefaultsKey<QJsonObject> observationsKey(
        QStringLiteral("local.") + spaceID.rawValue + QStringLiteral(".automation.observations.v1"), {});
    if (!(m_store->rawData(configKey.name) && m_store->rawData(observationsKey.name))) {
        AutomationState merged;
        for (const auto& [key, data] : blobs) {
            const auto state = decodeLegacyState(data);
            if (!state) {
                m_logger.error(QStringLiteral("Automation blob key=") + key + QStringLiteral(" did not decode and stays where it is: ")
                               + state.error().message());
                moves.keep.insert(key);
                continue;
            }
            mergeState(merged, *state);
            m_logger.notice(QStringLiteral("Merged automation blob key=%1 actions=%2 rules=%3 assignments=%4 learned=%5 history=%6")
                                .arg(key)
                                .arg(state->actions.size())
                                .arg(state->rules.size())
                                .arg(state->assignments.size())
                                .arg(state->learnedTypes.size())
                                .arg(state->history.size()));
        }
        stableSortByDate(merged.actions, u"createdAt", false);
        stableSortByDate(merged.rules, u"createdAt", false);
        stableSortByDate(merged.assignments, u"createdAt", false);
        stableSortByDate(merged.history, u"createdAt", true);
        while (merged.history.size() > historyLimit)
            merged.history.removeLast();
        save(QJsonObject{{QStringLiteral("actions"), merged.actions},
                         {QStringLiteral("rules"), merged.rules},
                         {QStringLiteral("assignments"), merged.assignments},
                         {QStringLiteral("monitoredCameraIDs"), merged.monitoredCameraIDs},
                         {QStringLiteral("deviceWideCameraIDs"), merged.deviceWideCameraIDs}},
             configKey);
        save(QJsonObject{{QStringLiteral("learnedTypes"), merged.learnedTypes}, {QStringLiteral("history"), merged.history}},
             observationsKey);
    }
    if (!decodes(QStringLiteral("CameraAutomationConfiguration"), m_store->rawData(configKey.name))
        || !decodes(QStringLiteral("CameraAutomationObservations"), m_store->rawData(observationsKey.name))) {
        for (const QString& key : moves.oldKeys)
            moves.keep.insert(key);
    }
    return moves;
}

} // namespace orlentis
