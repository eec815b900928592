#pragma once

#include "NimbraCore/Date.h"

#include <QString>

#include <optional>

namespace nimbra {

// Reads the service's date texts: ISO 8601 internet date-times such as 2025-03-04T05:06:07Z or
// 2025-03-04T05:06:07.250Z. The zone is "Z" or a numeric offset (+0100 or +01:00); anything else,
// a bare date included, reads as nothing.
class ServiceDate {
public:
    ServiceDate() = delete;

    static std::optional<Date> parse(const std::optional<QString>& text);
};

} // namespace nimbra
