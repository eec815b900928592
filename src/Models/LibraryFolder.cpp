#include "Models/LibraryFolder.h"

#include "NimbraCore/JsonFieldReader.h"

namespace orlentis {

QString rawValue(LibraryItemKind kind)
{
    return kind == LibraryItemKind::groups ? QStringLiteral("groups") : QStringLiteral("cameras");
}

std::optional<LibraryItemKind> libraryItemKindFromRawValue(QStringView text)
{
    if (text == u"cameras")
        return LibraryItemKind::cameras;
    if (text == u"groups")
        return LibraryItemKind::groups;
    return std::nullopt;
}

QJsonObject LibraryFolder::toJson() const
{
    QJsonObject object{{QStringLiteral("id"), nimbra::json::uuidValue(id)},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("kind"), rawValue(kind)}};
    nimbra::json::putOptionalUuid(object, QStringLiteral("parentID"), parentID);
    return object;
}

nimbra::json::Decoded<LibraryFolder> LibraryFolder::fromJson(const QJsonObject& object)
{
    LibraryFolder folder;
    nimbra::json::FieldReader reader(object);
    reader.required(u"id", folder.id);
    reader.required(u"name", folder.name);
    reader.required(u"kind", folder.kind, libraryItemKindFromRawValue);
    reader.optional(u"parentID", folder.parentID);
    return reader.finish(folder);
}

} // namespace orlentis
