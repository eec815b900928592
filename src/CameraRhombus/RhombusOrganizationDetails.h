#pragma once

#include "NimbraCore/Json.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace orlentis {

// The organization as Rhombus describes it.
struct RhombusOrganizationDetails {
    QString uuid;
    std::optional<QString> name;
    std::optional<QString> type;
    std::optional<QString> accountOwnerEmail;

    QJsonObject toJson() const;
    static nimbra::json::Decoded<RhombusOrganizationDetails> fromJson(const QJsonObject& object);

    bool operator==(const RhombusOrganizationDetails&) const = default;
};

} // namespace orlentis
