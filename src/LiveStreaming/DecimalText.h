#pragma once

#include <QStringView>

#include <cstdint>
#include <optional>

namespace orlentis {

// A signed 64-bit decimal with an optional leading "+" or "-"; nothing for any other character or
// on overflow. Locale-independent, unlike strtoll.
std::optional<std::int64_t> parseDecimal(QStringView text);

} // namespace orlentis
