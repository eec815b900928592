#pragma once

#include <QString>

#include <optional>

namespace orlentis {

// The requests the client sends; the raw value is the wire name.
enum class RtspMethod { options, describe, setup, play, getParameter, teardown };

QString rawValue(RtspMethod method);
// Exactly the six wire names, case-sensitive.
std::optional<RtspMethod> rtspMethodFromRawValue(QStringView text);

} // namespace orlentis
