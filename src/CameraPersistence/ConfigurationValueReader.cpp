#include "CameraPersistence/ConfigurationValueReader.h"

#include "CameraPersistence/LibraryFolderState.h"
#include "Models/CameraGroupRecord.h"
#include "Models/CameraRecord.h"
#include "Models/RhombusOrganizationRecord.h"
#include "Models/UniFiProtectSystemRecord.h"
#include "NimbraCore/Json.h"
#include "NimbraCore/UuidText.h"

#include <QJsonArray>
#include <QJsonObject>

namespace orlentis {

using namespace nimbra::json;

namespace {

template <typename Record>
Decoded<QUuid> decodedID(const QJsonObject& object)
{
    auto record = Record::fromJson(object);
    if (!record)
        return std::unexpected(record.error());
    return record->id;
}

// Checks one list element with its record's decoder and yields its identifier.
Decoded<QUuid> recordID(ConfigurationValueReader::Kind kind, const QJsonValue& element)
{
    if (!element.isObject())
        return std::unexpected(wrongType(u""));
    const QJsonObject object = element.toObject();
    switch (kind) {
    case ConfigurationValueReader::Kind::cameraRecords: return decodedID<CameraRecord>(object);
    case ConfigurationValueReader::Kind::cameraGroups: return decodedID<CameraGroupRecord>(object);
    case ConfigurationValueReader::Kind::uniFiProtectSystems: return decodedID<UniFiProtectSystemRecord>(object);
    case ConfigurationValueReader::Kind::rhombusOrganizations: return decodedID<RhombusOrganizationRecord>(object);
    case ConfigurationValueReader::Kind::libraryFolders:
    case ConfigurationValueReader::Kind::automation: break;
    }
    return std::unexpected(wrongType(u""));
}

Decoded<void> uuidArray(const QJsonArray& array, QStringView key)
{
    for (qsizetype i = 0; i < array.size(); ++i) {
        if (!array.at(i).isString() || !nimbra::parseUuid(array.at(i).toString()))
            return std::unexpected(nested(nested(invalidValue(u""), i), key));
    }
    return {};
}

Decoded<ConfigurationValueReader::Contents> folderState(const QJsonValue& json)
{
    if (!json.isObject())
        return std::unexpected(wrongType(u""));
    auto state = LibraryFolderState::fromJson(json.toObject());
    if (!state)
        return std::unexpected(state.error());
    ConfigurationValueReader::Contents contents;
    contents.count = state->folders.size();
    return contents;
}

// Automation records are not in this build yet: checked on their JSON form, the members the
// configuration merge reads.
Decoded<ConfigurationValueReader::Contents> automation(const QJsonValue& json)
{
    if (!json.isObject())
        return std::unexpected(wrongType(u""));
    const QJsonObject object = json.toObject();
    ConfigurationValueReader::Contents contents;
    for (const auto key : {u"actions", u"rules", u"assignments"}) {
        auto list = optionalArray(object, key);
        if (!list)
            return std::unexpected(list.error());
        const QJsonArray array = list->value_or(QJsonArray());
        for (qsizetype i = 0; i < array.size(); ++i) {
            const QJsonObject record = array.at(i).toObject();
            if (!array.at(i).isObject())
                return std::unexpected(nested(nested(wrongType(u""), i), key));
            if (auto id = requiredUuid(record, u"id"); !id)
                return std::unexpected(nested(nested(id.error(), i), key));
        }
        if (key == QStringView(u"actions"))
            contents.count = array.size();
        else if (key == QStringView(u"rules"))
            contents.rules = array.size();
    }
    for (const auto key : {u"monitoredCameraIDs", u"deviceWideCameraIDs"}) {
        auto list = optionalArray(object, key);
        if (!list)
            return std::unexpected(list.error());
        if (auto check = uuidArray(list->value_or(QJsonArray()), key); !check)
            return std::unexpected(check.error());
    }
    return contents;
}

bool isList(ConfigurationValueReader::Kind kind)
{
    return kind != ConfigurationValueReader::Kind::libraryFolders && kind != ConfigurationValueReader::Kind::automation;
}

} // namespace

std::optional<ConfigurationValueReader::Kind> ConfigurationValueReader::kind(const QString& key)
{
    if (key == u"camera.records.v1")
        return Kind::cameraRecords;
    if (key == u"camera.groups.v1")
        return Kind::cameraGroups;
    if (key == u"unifi.protect.systems.v1")
        return Kind::uniFiProtectSystems;
    if (key == u"rhombus.organizations.v1")
        return Kind::rhombusOrganizations;
    if (key == u"library.folders.v1")
        return Kind::libraryFolders;
    if (key == u"automation.config.v1")
        return Kind::automation;
    return std::nullopt;
}

QString ConfigurationValueReader::typeName(Kind kind)
{
    switch (kind) {
    case Kind::cameraRecords: return QStringLiteral("Array<CameraRecord>");
    case Kind::cameraGroups: return QStringLiteral("Array<CameraGroupRecord>");
    case Kind::uniFiProtectSystems: return QStringLiteral("Array<UniFiProtectSystemRecord>");
    case Kind::rhombusOrganizations: return QStringLiteral("Array<RhombusOrganizationRecord>");
    case Kind::libraryFolders: return QStringLiteral("LibraryFolderState");
    case Kind::automation: return QStringLiteral("CameraAutomationConfiguration");
    }
    return {};
}

std::expected<ConfigurationValueReader::Contents, QString> ConfigurationValueReader::decode(Kind kind, const QByteArray& data)
{
    const auto json = parse(data);
    if (!json)
        return std::unexpected(json.error().message());
    if (kind == Kind::libraryFolders || kind == Kind::automation) {
        auto contents = kind == Kind::libraryFolders ? folderState(*json) : automation(*json);
        if (!contents)
            return std::unexpected(contents.error().message());
        return *contents;
    }
    if (!json->isArray())
        return std::unexpected(wrongType(u"").message());
    Contents contents;
    const QJsonArray array = json->toArray();
    for (qsizetype i = 0; i < array.size(); ++i) {
        auto id = recordID(kind, array.at(i));
        if (!id)
            return std::unexpected(nested(id.error(), i).message());
        contents.ids.insert(*id);
    }
    contents.count = array.size();
    return contents;
}

std::optional<ConfigurationValueReader::Contents> ConfigurationValueReader::decodeReadable(Kind kind, const QByteArray& data)
{
    if (!isList(kind)) {
        auto contents = decode(kind, data);
        return contents ? std::optional<Contents>(*contents) : std::nullopt;
    }
    const auto json = parse(data);
    if (!json || !json->isArray())
        return std::nullopt;
    Contents contents;
    for (const QJsonValue& element : json->toArray()) {
        if (auto id = recordID(kind, element)) {
            ++contents.count;
            contents.ids.insert(*id);
        }
    }
    return contents;
}

} // namespace orlentis
