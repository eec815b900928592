#pragma once

#include "NimbraCore/Json.h"

#include <QHashFunctions>
#include <QJsonValue>
#include <QString>
#include <QUuid>

#include <optional>

namespace orlentis {

// A camera's UUID, typed. Its text form is the upper-case 8-4-4-4-12 grouping; it is stored as
// a bare JSON string.
struct CameraIdentifier {
    QUuid id = QUuid::createUuid();

    static CameraIdentifier random() { return CameraIdentifier{}; }
    // Either letter case; nothing for any other text.
    static std::optional<CameraIdentifier> fromString(QStringView text);
    // Never fails: a text that is not a UUID gives a new random identifier.
    static CameraIdentifier fromLiteral(QStringView text);

    QString rawValue() const;
    QString description() const { return rawValue(); }

    QJsonValue toJson() const;
    static nimbra::json::Decoded<CameraIdentifier> fromJson(const QJsonValue& value);

    bool operator==(const CameraIdentifier&) const = default;
};

inline size_t qHash(const CameraIdentifier& identifier, size_t seed = 0)
{
    return qHash(identifier.id, seed);
}

} // namespace orlentis
