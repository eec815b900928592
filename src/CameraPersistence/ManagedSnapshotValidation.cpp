#include "CameraPersistence/ManagedSnapshotValidation.h"

#include "CameraPersistence/SpaceConfigurationFingerprint.h"
#include "NimbraCore/ExactJsonValue.h"
#include "NimbraCore/Json.h"
#include "NimbraCore/NimbraLogger.h"
#include "NimbraCore/UnicodeText.h"
#include "NimbraCore/UrlComponents.h"

#include <QCryptographicHash>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QtEndian>

#include <algorithm>

namespace orlentis {

using Error = ManagedConfigurationError;
using Kind = ManagedConfigurationError::Kind;
template <typename T>
using Result = ManagedSnapshotValidation::Result<T>;

namespace {

const QSet<QString>& envelopeMembers()
{
    static const QSet<QString> members{QStringLiteral("formatVersion"), QStringLiteral("schemaVersion"),
                                       QStringLiteral("spaceName"), QStringLiteral("capturedAt"),
                                       QStringLiteral("entries")};
    return members;
}

// Qt keeps only the last of repeated member names, so a document that repeats one would mean
// different things to different readers: it is refused before Qt reads it.
bool readsWithoutDuplicateMembers(QByteArrayView bytes)
{
    nimbra::json::ExactJsonValue::ReadOptions options;
    options.maximumDepth = nimbra::json::ExactJsonValue::kDepthLimit;
    options.duplicateKeys = nimbra::json::ExactJsonValue::DuplicateKeys::refuse;
    return nimbra::json::ExactJsonValue::read(bytes, options).has_value();
}

std::optional<QJsonValue> parseEntry(const QByteArray& data)
{
    if (!readsWithoutDuplicateMembers(data))
        return std::nullopt;
    auto value = nimbra::json::parse(data);
    if (!value)
        return std::nullopt;
    return *value;
}

template <typename T>
std::optional<QList<T>> decodeArray(const QByteArray& data)
{
    auto value = parseEntry(data);
    if (!value || !value->isArray())
        return std::nullopt;
    QList<T> records;
    const QJsonArray array = value->toArray();
    records.reserve(array.size());
    for (const QJsonValue& element : array) {
        if (!element.isObject())
            return std::nullopt;
        auto record = T::fromJson(element.toObject());
        if (!record)
            return std::nullopt;
        records.append(std::move(*record));
    }
    return records;
}

std::optional<QUuid> uuidMember(const QJsonObject& object, QStringView key)
{
    auto id = nimbra::json::requiredUuid(object, key);
    if (!id)
        return std::nullopt;
    return *id;
}

std::optional<QList<QUuid>> uuidList(const QJsonObject& object, QStringView key)
{
    auto array = nimbra::json::optionalArray(object, key);
    if (!array)
        return std::nullopt;
    QList<QUuid> ids;
    for (const QJsonValue& element : array->value_or(QJsonArray())) {
        const QUuid id = element.isString() ? QUuid::fromString(element.toString()) : QUuid();
        if (id.isNull())
            return std::nullopt;
        ids.append(id);
    }
    return ids;
}

std::optional<QList<QJsonObject>> objectList(const QJsonObject& object, QStringView key)
{
    auto array = nimbra::json::optionalArray(object, key);
    if (!array)
        return std::nullopt;
    QList<QJsonObject> objects;
    for (const QJsonValue& element : array->value_or(QJsonArray())) {
        if (!element.isObject())
            return std::nullopt;
        objects.append(element.toObject());
    }
    return objects;
}

std::optional<ManagedAutomationConfiguration> decodeAutomation(const QByteArray& data)
{
    auto value = parseEntry(data);
    if (!value || !value->isObject())
        return std::nullopt;
    const QJsonObject object = value->toObject();
    ManagedAutomationConfiguration configuration;
    auto actions = objectList(object, u"actions");
    auto rules = objectList(object, u"rules");
    auto assignments = objectList(object, u"assignments");
    auto monitored = uuidList(object, u"monitoredCameraIDs");
    auto deviceWide = uuidList(object, u"deviceWideCameraIDs");
    if (!actions || !rules || !assignments || !monitored || !deviceWide)
        return std::nullopt;
    for (const QJsonObject& action : *actions) {
        auto id = uuidMember(action, u"id");
        auto kind = nimbra::json::requiredString(action, u"kind");
        auto url = nimbra::json::optionalString(action, u"requestURL");
        if (!id || !kind || !url)
            return std::nullopt;
        // Only to name the action in a refusal: a name that is not text does not refuse it.
        configuration.actions.append({*id, *kind, *url, action.value(u"name").toString()});
    }
    for (const QJsonObject& rule : *rules) {
        auto id = uuidMember(rule, u"id");
        auto camera = uuidMember(rule, u"cameraID");
        if (!id || !camera)
            return std::nullopt;
        configuration.rules.append({*id, *camera});
    }
    for (const QJsonObject& assignment : *assignments) {
        auto id = uuidMember(assignment, u"id");
        auto rule = uuidMember(assignment, u"ruleID");
        auto action = uuidMember(assignment, u"actionID");
        if (!id || !rule || !action)
            return std::nullopt;
        configuration.assignments.append({*id, *rule, *action});
    }
    configuration.monitoredCameraIDs = *monitored;
    configuration.deviceWideCameraIDs = *deviceWide;
    return configuration;
}

bool hasControlCharacter(const QString& key)
{
    for (char32_t scalar : key.toUcs4()) {
        const auto category = QChar::category(scalar);
        if (category == QChar::Other_Control || category == QChar::Other_Format)
            return true;
    }
    return false;
}

bool hasUsableHost(const nimbra::UrlComponents& url, const QStringList& schemes)
{
    if (!url.scheme || !schemes.contains(url.scheme->toLower()))
        return false;
    const auto host = url.host();
    return host && !host->isEmpty();
}

bool passesStrictAddressTest(const QString& text, const QStringList& schemes)
{
    const auto url = nimbra::UrlComponents::parse(nimbra::trimmedText(text));
    return url && hasUsableHost(*url, schemes);
}

bool passesAddressTest(const QString& text, const QStringList& schemes, const QString& defaultScheme)
{
    const QString trimmed = nimbra::trimmedText(text);
    if (passesStrictAddressTest(trimmed, schemes))
        return true;
    if (trimmed.contains(QStringLiteral("://")))
        return false;
    return passesStrictAddressTest(defaultScheme + QStringLiteral("://") + trimmed, schemes);
}

// A record's name as a refusal quotes it: on one line, and short enough to read.
QString quotedName(const QString& name)
{
    const QString shown = nimbra::truncatedToGraphemes(nimbra::NimbraLogger::escaped(nimbra::trimmedText(name)), 80);
    return QLatin1Char('"') + shown + QLatin1Char('"');
}

QString schemeList(const QStringList& schemes)
{
    if (schemes.size() <= 1)
        return schemes.join(QString());
    return schemes.mid(0, schemes.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" or ") + schemes.last();
}

// What is wrong with an address that failed its test, without quoting it: its path, query or user
// part may be the key to the camera.
QString addressProblem(const QString& text, const QStringList& schemes, bool defaultScheme)
{
    const QString trimmed = nimbra::trimmedText(text);
    if (trimmed.isEmpty())
        return QStringLiteral("has no address");
    auto url = nimbra::UrlComponents::parse(trimmed);
    if (defaultScheme && (!url || !url->scheme) && !trimmed.contains(QStringLiteral("://")))
        url = nimbra::UrlComponents::parse(schemes.first() + QStringLiteral("://") + trimmed);
    if (!url)
        return QStringLiteral("has an address that cannot be read as one");
    if (!url->scheme)
        return QStringLiteral("has an address without a scheme; it needs %1").arg(schemeList(schemes));
    if (!schemes.contains(url->scheme->toLower())) {
        const QString scheme = nimbra::truncatedToGraphemes(nimbra::NimbraLogger::escaped(*url->scheme), 20);
        return QStringLiteral("has an address with the scheme \"%1\"; it needs %2").arg(scheme, schemeList(schemes));
    }
    return QStringLiteral("has an address without a host");
}

void addFrame(QCryptographicHash& hash, QByteArrayView bytes)
{
    const quint64 length = qToBigEndian(quint64(bytes.size()));
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(&length), sizeof length));
    hash.addData(bytes);
}

} // namespace

bool ManagedSnapshotValidation::exceedsJSONDepth(QByteArrayView bytes, int limit)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char byte : bytes) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (byte == '\\')
                escaped = true;
            else if (byte == '"')
                inString = false;
            continue;
        }
        if (byte == '"') {
            inString = true;
        } else if (byte == '[' || byte == '{') {
            if (++depth > limit)
                return true;
        } else if ((byte == ']' || byte == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

Result<SpaceConfigurationSnapshot> ManagedSnapshotValidation::snapshot(QByteArrayView bytes)
{
    if (ManagedConfigurationLimits::exceedsWireByteCount(bytes.size()))
        return std::unexpected(Error::make(Kind::wireTooLarge));
    if (exceedsJSONDepth(bytes, ManagedConfigurationLimits::maximumJSONDepth))
        return std::unexpected(Error::make(Kind::jsonTooDeep));
    if (!readsWithoutDuplicateMembers(bytes))
        return std::unexpected(Error::make(Kind::malformed));
    auto parsed = nimbra::json::parse(bytes);
    if (!parsed || !parsed->isObject())
        return std::unexpected(Error::make(Kind::malformed));
    const QJsonObject object = parsed->toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!envelopeMembers().contains(it.key()))
            return std::unexpected(Error::make(Kind::envelope));
    }
    if (!object.value(u"entries").isArray())
        return std::unexpected(Error::make(Kind::malformed));
    for (const QJsonValue& element : object.value(u"entries").toArray()) {
        if (!element.isObject())
            return std::unexpected(Error::make(Kind::malformed));
        const QJsonObject entry = element.toObject();
        for (auto it = entry.begin(); it != entry.end(); ++it) {
            if (it.key() != u"key" && it.key() != u"data")
                return std::unexpected(Error::make(Kind::envelope));
        }
    }
    auto decoded = SpaceConfigurationSnapshot::fromJson(object);
    if (!decoded)
        return std::unexpected(Error::make(Kind::malformed));
    if (auto valid = validate(*decoded); !valid)
        return std::unexpected(valid.error());
    return std::move(*decoded);
}

Result<void> ManagedSnapshotValidation::validate(const SpaceConfigurationSnapshot& snapshot)
{
    if (snapshot.formatVersion != 1)
        return std::unexpected(Error{Kind::unsupportedFormat, snapshot.formatVersion, {}, {}, {}});
    if (snapshot.schemaVersion != 1 && snapshot.schemaVersion != 2)
        return std::unexpected(Error{Kind::unsupportedSchema, snapshot.schemaVersion, {}, {}, {}});
    QSet<QString> seen;
    qint64 total = 0;
    for (const auto& entry : snapshot.entries) {
        if (entry.key.isEmpty())
            return std::unexpected(Error::make(Kind::emptyKey));
        if (hasControlCharacter(entry.key))
            return std::unexpected(Error::make(Kind::controlCharacterInKey));
        // Keys compare by canonical equivalence: the composed form names the set member.
        const QString composed = entry.key.normalized(QString::NormalizationForm_C);
        if (seen.contains(composed))
            return std::unexpected(Error::withText(Kind::duplicateKey, entry.key));
        seen.insert(composed);
        if (!ManagedSnapshotRegistry::keys().contains(entry.key))
            return std::unexpected(Error::withText(Kind::unknownKey, entry.key));
        if (entry.data.size() > ManagedConfigurationLimits::maximumDecodedEntryBytes)
            return std::unexpected(Error::make(Kind::decodedEntryTooLarge));
        if (exceedsJSONDepth(entry.data, ManagedConfigurationLimits::maximumJSONDepth))
            return std::unexpected(Error::make(Kind::jsonTooDeep));
        total += entry.data.size();
    }
    if (total > ManagedConfigurationLimits::maximumDecodedEntryBytes)
        return std::unexpected(Error::make(Kind::decodedEntryTooLarge));
    auto configuration = decodedConfiguration(snapshot);
    if (!configuration)
        return std::unexpected(configuration.error());
    if (auto records = validateRecords(*configuration); !records)
        return records;
    if (auto names = validateGroupNames(*configuration); !names)
        return names;
    return validateEndpointsAndCredentials(*configuration);
}

Result<ManagedDecodedConfiguration> ManagedSnapshotValidation::decodedConfiguration(
    const SpaceConfigurationSnapshot& snapshot)
{
    ManagedDecodedConfiguration configuration;
    for (const auto& entry : snapshot.entries) {
        const auto unreadable = std::unexpected(Error::withText(Kind::unreadable, entry.key));
        if (entry.key == ManagedSnapshotRegistry::cameraRecords()) {
            auto records = decodeArray<CameraRecord>(entry.data);
            if (!records)
                return unreadable;
            configuration.cameras = std::move(*records);
        } else if (entry.key == ManagedSnapshotRegistry::cameraGroups()) {
            auto records = decodeArray<CameraGroupRecord>(entry.data);
            if (!records)
                return unreadable;
            configuration.groups = std::move(*records);
        } else if (entry.key == ManagedSnapshotRegistry::uniFiProtectSystems()) {
            auto records = decodeArray<UniFiProtectSystemRecord>(entry.data);
            if (!records)
                return unreadable;
            configuration.systems = std::move(*records);
        } else if (entry.key == ManagedSnapshotRegistry::rhombusOrganizations()) {
            auto records = decodeArray<RhombusOrganizationRecord>(entry.data);
            if (!records)
                return unreadable;
            configuration.organizations = std::move(*records);
        } else if (entry.key == ManagedSnapshotRegistry::libraryFolders()) {
            auto value = parseEntry(entry.data);
            if (!value || !value->isObject())
                return unreadable;
            auto state = LibraryFolderState::fromJson(value->toObject());
            if (!state)
                return unreadable;
            configuration.folders = std::move(*state);
        } else if (entry.key == ManagedSnapshotRegistry::automation()) {
            auto automation = decodeAutomation(entry.data);
            if (!automation)
                return unreadable;
            configuration.automation = std::move(*automation);
        } else {
            return std::unexpected(Error::withText(Kind::unknownKey, entry.key));
        }
    }
    return configuration;
}

namespace {

template <typename Item, typename IdOf>
std::optional<Error> countAndUniqueness(const QList<Item>& items, const QString& word, IdOf idOf, bool uniqueness)
{
    if (!uniqueness) {
        if (items.size() > ManagedConfigurationLimits::maximumRecordsPerType)
            return Error::withText(Kind::tooManyRecords, word);
        return std::nullopt;
    }
    QSet<QUuid> seen;
    for (const Item& item : items) {
        const QUuid id = idOf(item);
        if (seen.contains(id))
            return Error::withText(Kind::duplicateRecordID, word);
        seen.insert(id);
    }
    return std::nullopt;
}

} // namespace

Result<void> ManagedSnapshotValidation::validateRecords(const ManagedDecodedConfiguration& c)
{
    QList<CameraGroupEntry> groupEntries;
    for (const auto& group : c.groups)
        groupEntries.append(group.entries);
    const auto& automation = c.automation;
    // Counts of every kind first, then identifiers, in the same order.
    for (const bool uniqueness : {false, true}) {
        std::optional<Error> failure;
        auto check = [&](const auto& items, const char* word, auto idOf) {
            if (!failure)
                failure = countAndUniqueness(items, QString::fromUtf8(word), idOf, uniqueness);
        };
        check(c.cameras, "camera", [](const CameraRecord& r) { return r.id; });
        check(c.groups, "group", [](const CameraGroupRecord& r) { return r.id; });
        check(groupEntries, "group entry", [](const CameraGroupEntry& r) { return r.id; });
        check(c.folders.folders, "folder", [](const LibraryFolder& r) { return r.id; });
        check(c.systems, "UniFi Protect system", [](const UniFiProtectSystemRecord& r) { return r.id; });
        check(c.organizations, "Rhombus organization", [](const RhombusOrganizationRecord& r) { return r.id; });
        check(automation.actions, "action", [](const ManagedAutomationConfiguration::Action& r) { return r.id; });
        check(automation.rules, "rule", [](const ManagedAutomationConfiguration::Rule& r) { return r.id; });
        check(automation.assignments, "assignment",
              [](const ManagedAutomationConfiguration::Assignment& r) { return r.id; });
        if (failure)
            return std::unexpected(*failure);
    }

    QSet<QUuid> cameraIDs, groupIDs, systemIDs, organizationIDs;
    for (const auto& r : c.cameras)
        cameraIDs.insert(r.id);
    for (const auto& r : c.groups)
        groupIDs.insert(r.id);
    for (const auto& r : c.systems)
        systemIDs.insert(r.id);
    for (const auto& r : c.organizations)
        organizationIDs.insert(r.id);
    QHash<QUuid, LibraryFolder> folders;
    for (const auto& folder : c.folders.folders)
        folders.insert(folder.id, folder);

    const auto unresolved = [](const char* word) {
        return std::unexpected(Error::withText(Kind::unresolvedReference, QString::fromUtf8(word)));
    };
    for (const auto& entry : groupEntries) {
        if (!cameraIDs.contains(entry.cameraID))
            return unresolved("group");
    }
    for (const auto& folder : c.folders.folders) {
        if (!folder.parentID)
            continue;
        const auto parent = folders.constFind(*folder.parentID);
        if (parent == folders.cend() || parent->kind != folder.kind)
            return unresolved("folder");
    }
    if (hasFolderCycle(c.folders.folders))
        return std::unexpected(Error::make(Kind::folderCycle));
    for (auto it = c.folders.cameras.begin(); it != c.folders.cameras.end(); ++it) {
        const auto folder = folders.constFind(it.value());
        if (!cameraIDs.contains(it.key()) || folder == folders.cend() || folder->kind != LibraryItemKind::cameras)
            return unresolved("folder");
    }
    for (auto it = c.folders.groups.begin(); it != c.folders.groups.end(); ++it) {
        const auto folder = folders.constFind(it.value());
        if (!groupIDs.contains(it.key()) || folder == folders.cend() || folder->kind != LibraryItemKind::groups)
            return unresolved("folder");
    }
    for (const auto& camera : c.cameras) {
        if (camera.uniFiProtect ? !systemIDs.contains(camera.uniFiProtect->systemID)
                                : camera.kind == CameraConnectionKind::uniFiProtect)
            return unresolved("UniFi Protect system");
        if (camera.rhombus ? !organizationIDs.contains(camera.rhombus->organizationID)
                           : camera.kind == CameraConnectionKind::rhombus)
            return unresolved("Rhombus organization");
    }
    QSet<QUuid> ruleIDs, actionIDs;
    for (const auto& rule : automation.rules)
        ruleIDs.insert(rule.id);
    for (const auto& action : automation.actions)
        actionIDs.insert(action.id);
    for (const auto& rule : automation.rules) {
        if (!cameraIDs.contains(rule.cameraID))
            return unresolved("automation");
    }
    for (const auto& assignment : automation.assignments) {
        if (!ruleIDs.contains(assignment.ruleID) || !actionIDs.contains(assignment.actionID))
            return unresolved("automation");
    }
    for (const auto& list : {automation.monitoredCameraIDs, automation.deviceWideCameraIDs}) {
        for (const QUuid& id : list) {
            if (!cameraIDs.contains(id))
                return unresolved("automation");
        }
    }
    return {};
}

bool ManagedSnapshotValidation::hasFolderCycle(const QList<LibraryFolder>& folders)
{
    enum class Visit { onPath, finished };
    QHash<QUuid, std::optional<QUuid>> parents;
    for (const auto& folder : folders)
        parents.insert(folder.id, folder.parentID);
    QHash<QUuid, Visit> visits;
    for (const auto& folder : folders) {
        QList<QUuid> walk;
        std::optional<QUuid> current = folder.id;
        while (current) {
            const auto visit = visits.constFind(*current);
            if (visit != visits.cend()) {
                if (*visit == Visit::onPath)
                    return true;
                break;
            }
            visits.insert(*current, Visit::onPath);
            walk.append(*current);
            const auto parent = parents.value(*current);
            current = parent && parents.contains(*parent) ? parent : std::nullopt;
        }
        for (const QUuid& id : walk)
            visits.insert(id, Visit::finished);
    }
    return false;
}

Result<void> ManagedSnapshotValidation::validateGroupNames(const ManagedDecodedConfiguration& configuration)
{
    QHash<QString, QStringList> byCanonical;
    QStringList order;
    for (const auto& group : configuration.groups) {
        const QString canonical = ManagedGroupName::canonical(group.name);
        if (canonical.isEmpty())
            return std::unexpected(Error::make(Kind::emptyGroupName));
        auto& names = byCanonical[canonical];
        if (names.isEmpty())
            order.append(canonical);
        names.append(group.name);
    }
    for (const QString& canonical : order) {
        const QStringList& names = byCanonical[canonical];
        if (names.size() >= 2)
            return std::unexpected(Error{Kind::duplicateGroupNames, 0, {}, names, {}});
    }
    return {};
}

bool ManagedSnapshotValidation::isValidHost(const QString& host)
{
    const QString trimmed = nimbra::trimmedText(host);
    if (trimmed.isEmpty() || trimmed != host)
        return false;
    for (const QChar ch : host) {
        if (ch.isSpace() || ch == u'/' || ch == u'@')
            return false;
    }
    nimbra::UrlComponents url;
    url.scheme = QStringLiteral("https");
    if (!url.setHost(host))
        return false;
    const auto readBack = url.host();
    return readBack && !readBack->isEmpty();
}

Result<void> ManagedSnapshotValidation::validateEndpointsAndCredentials(const ManagedDecodedConfiguration& c)
{
    // The first failure names its record and what is wrong, so that a configuration of many
    // cameras can be mended without a search.
    const auto invalidEndpoint = [](const QString& what) {
        return std::unexpected(Error::withDetail(Kind::invalidEndpoint, what + u'.'));
    };
    const auto invalidCredential = [](const QString& what) {
        return std::unexpected(Error::withDetail(Kind::invalidCredential, what + u'.'));
    };
    for (const auto& system : c.systems) {
        const QString subject = QStringLiteral("the UniFi Protect system ") + quotedName(system.name);
        if (!isValidHost(system.host))
            return invalidEndpoint(subject + (nimbra::isBlankText(system.host)
                                                  ? QStringLiteral(" has no host")
                                                  : QStringLiteral(" has a host that is not a name or address alone")));
        if (system.port < 1 || system.port > 65535)
            return invalidEndpoint(subject + QStringLiteral(" has the port %1; it needs 1 to 65535").arg(system.port));
        const bool hasKey = system.apiKey && !nimbra::isBlankText(*system.apiKey);
        if (!hasKey && nimbra::isBlankText(system.username))
            return invalidCredential(subject + QStringLiteral(" has neither an API key nor a user name"));
    }
    for (const auto& organization : c.organizations) {
        if (nimbra::isBlankText(organization.apiKey))
            return invalidCredential(QStringLiteral("the Rhombus organization ") + quotedName(organization.name)
                                     + QStringLiteral(" has no API key"));
    }
    const QStringList webSchemes{QStringLiteral("http"), QStringLiteral("https")};
    const QStringList rtspSchemes{QStringLiteral("rtsp"), QStringLiteral("rtsps")};
    const QStringList streamSchemes{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("rtsp"),
                                    QStringLiteral("rtsps")};
    for (const auto& camera : c.cameras) {
        const QString name = quotedName(camera.name);
        std::optional<QString> problem;
        switch (camera.kind) {
        case CameraConnectionKind::onvif:
            if (!passesAddressTest(camera.endpoint, webSchemes, QStringLiteral("http")))
                problem = QStringLiteral("the ONVIF camera %1 %2").arg(name, addressProblem(camera.endpoint, webSchemes, true));
            break;
        case CameraConnectionKind::rtsp:
            if (!passesAddressTest(camera.endpoint, rtspSchemes, QStringLiteral("rtsp")))
                problem = QStringLiteral("the RTSP camera %1 %2").arg(name, addressProblem(camera.endpoint, rtspSchemes, true));
            break;
        case CameraConnectionKind::uniFiProtect:
            if (camera.uniFiProtect && camera.uniFiProtect->streamURL
                && !passesStrictAddressTest(*camera.uniFiProtect->streamURL, streamSchemes))
                problem = QStringLiteral("the stream of the UniFi Protect camera %1 %2")
                              .arg(name, addressProblem(*camera.uniFiProtect->streamURL, streamSchemes, false));
            break;
        case CameraConnectionKind::rhombus:
            if (!camera.rhombus)
                problem = QStringLiteral("the Rhombus camera %1 names no Rhombus camera").arg(name);
            else if (nimbra::isBlankText(camera.rhombus->cameraUUID))
                problem = QStringLiteral("the Rhombus camera %1 has no camera identifier").arg(name);
            else if (camera.rhombus->streamURL && !passesStrictAddressTest(*camera.rhombus->streamURL, streamSchemes))
                problem = QStringLiteral("the stream of the Rhombus camera %1 %2")
                              .arg(name, addressProblem(*camera.rhombus->streamURL, streamSchemes, false));
            break;
        case CameraConnectionKind::attached:
            if (!camera.attachedCamera || !camera.attachedCamera->isValid())
                problem = QStringLiteral("the attached camera %1 names no computer and capture device").arg(name);
            break;
        }
        if (problem)
            return invalidEndpoint(*problem);
    }
    for (const auto& action : c.automation.actions) {
        if (action.kind == u"url" && !passesStrictAddressTest(action.requestURL.value_or(QString()), webSchemes))
            return invalidEndpoint(QStringLiteral("the request action %1 %2")
                                       .arg(quotedName(action.name),
                                            addressProblem(action.requestURL.value_or(QString()), webSchemes, false)));
    }
    return {};
}

QString ManagedSnapshotValidation::semanticFingerprint(const SpaceConfigurationSnapshot& snapshot)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    addFrame(hash, QByteArrayLiteral("Orlentis managed semantic 1"));
    addFrame(hash, QByteArray::number(qlonglong(snapshot.formatVersion)));
    addFrame(hash, QByteArray::number(qlonglong(snapshot.schemaVersion)));
    addFrame(hash, snapshot.spaceName.toUtf8());
    QList<std::pair<QByteArray, const QByteArray*>> entries;
    for (const auto& entry : snapshot.entries)
        entries.append({entry.key.toUtf8(), &entry.data});
    // QByteArray compares as unsigned bytes, so a prefix sorts first.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [key, data] : entries) {
        const auto normalized = SpaceConfigurationFingerprint::canonicalData(QString::fromUtf8(key), *data);
        if (!normalized)
            continue;
        addFrame(hash, key);
        addFrame(hash, *normalized);
    }
    return QString::fromLatin1(hash.result().toHex());
}

QString ManagedSnapshotValidation::wireSHA256(QByteArrayView bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

} // namespace orlentis
