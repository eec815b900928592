#pragma once

#include "CameraONVIF/OnvifProfile.h"
#include "CameraONVIF/XmlElement.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace orlentis {

// Reads a GetProfiles answer. Never fails: what cannot be read is absent, and a profile without
// a token is left out.
namespace OnvifProfileReader {

// More than any real device carries (the editor shows at most 32 streams); the rest of a longer
// answer is not read.
constexpr qsizetype kMaxProfiles = 64;
// A GetProfiles answer is read only up to this many elements: room for kMaxProfiles profiles of
// several hundred elements each, while a flood of profiles stops the parser early.
constexpr qsizetype kMaxAnswerElements = kMaxProfiles * 512;

// At most kMaxProfiles, in document order.
QList<OnvifProfile> parseProfiles(const XmlElement& root);
std::optional<OnvifProfile> parseProfile(const XmlElement& profile);
// A trimmed decimal integer with optional sign, else a decimal number truncated toward zero;
// nothing for other text and for numbers beyond the 64-bit range.
std::optional<std::int64_t> onvifInteger(const std::optional<QString>& text);

} // namespace OnvifProfileReader

} // namespace orlentis
