#pragma once

#include "NimbraCore/Json.h"

#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace orlentis {

// Which of the library's two item kinds a folder, a move or a drag concerns. Stored as its raw text.
enum class LibraryItemKind { cameras, groups };

QString rawValue(LibraryItemKind kind);
std::optional<LibraryItemKind> libraryItemKindFromRawValue(QStringView text);

// One folder of the camera or group tree. Stored as given: the folder catalog trims and checks
// names and parents before it creates or changes a folder.
struct LibraryFolder {
    QUuid id;
    QString name;
    LibraryItemKind kind = LibraryItemKind::cameras;
    std::optional<QUuid> parentID;

    QJsonObject toJson() const;
    static nimbra::json::Decoded<LibraryFolder> fromJson(const QJsonObject& object);

    bool operator==(const LibraryFolder&) const = default;
};

} // namespace orlentis
