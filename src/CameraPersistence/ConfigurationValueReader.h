#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QUuid>

#include <expected>
#include <optional>

namespace orlentis {

// Decodes the six recognized values of a Space's shared configuration far enough to count and
// identify what they hold, and to tell whether this build can read them.
class ConfigurationValueReader {
public:
    enum class Kind { cameraRecords, cameraGroups, uniFiProtectSystems, rhombusOrganizations, libraryFolders, automation };

    struct Contents {
        qsizetype count = 0; // records, folders, or automation actions
        qsizetype rules = 0;
        QSet<QUuid> ids;
    };

    // The kind an entry key ("camera.records.v1", ...) names, if any.
    static std::optional<Kind> kind(const QString& key);
    // The decoded type as logs name it ("Array<CameraRecord>", "LibraryFolderState", ...).
    static QString typeName(Kind kind);

    // The whole value must decode: one unreadable element fails it. The error is a log-safe reason.
    static std::expected<Contents, QString> decode(Kind kind, const QByteArray& data);
    // Lists element by element, skipping unreadable elements; nothing when the value as a whole
    // is unreadable.
    static std::optional<Contents> decodeReadable(Kind kind, const QByteArray& data);
};

} // namespace orlentis
