#include "CameraPersistence/LibraryFolderState.h"

#include "CameraPersistence/JsonCodec.h"
#include "NimbraCore/JsonFieldReader.h"

namespace orlentis {

QJsonObject LibraryFolderState::toJson() const
{
    return QJsonObject{{QStringLiteral("folders"), JsonCodec<QList<LibraryFolder>>::encode(folders)},
                       {QStringLiteral("cameras"), JsonCodec<QMap<QUuid, QUuid>>::encode(cameras)},
                       {QStringLiteral("groups"), JsonCodec<QMap<QUuid, QUuid>>::encode(groups)}};
}

nimbra::json::Decoded<LibraryFolderState> LibraryFolderState::fromJson(const QJsonObject& object)
{
    nimbra::json::FieldReader reader(object);
    QJsonArray folders;
    QJsonArray cameras;
    QJsonArray groups;
    reader.required(u"folders", folders);
    reader.required(u"cameras", cameras);
    reader.required(u"groups", groups);
    if (!reader.ok())
        return std::unexpected(*reader.error());

    auto decodedFolders = JsonCodec<QList<LibraryFolder>>::decode(folders);
    if (!decodedFolders)
        return std::unexpected(nimbra::json::nested(decodedFolders.error(), u"folders"));
    auto decodedCameras = JsonCodec<QMap<QUuid, QUuid>>::decode(cameras);
    if (!decodedCameras)
        return std::unexpected(nimbra::json::nested(decodedCameras.error(), u"cameras"));
    auto decodedGroups = JsonCodec<QMap<QUuid, QUuid>>::decode(groups);
    if (!decodedGroups)
        return std::unexpected(nimbra::json::nested(decodedGroups.error(), u"groups"));
    return LibraryFolderState{std::move(*decodedFolders), std::move(*decodedCameras), std::move(*decodedGroups)};
}

} // namespace orlentis
