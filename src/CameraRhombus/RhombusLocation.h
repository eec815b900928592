#pragma once

#include "NimbraCore/Json.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace orlentis {

// One location of a Rhombus organization.
struct RhombusLocation {
    QString uuid;
    std::optional<QString> name;
    std::optional<QString> address1;
    std::optional<QString> address2;
    std::optional<QString> tz;

    QJsonObject toJson() const;
    static nimbra::json::Decoded<RhombusLocation> fromJson(const QJsonObject& object);

    bool operator==(const RhombusLocation&) const = default;
};

} // namespace orlentis
