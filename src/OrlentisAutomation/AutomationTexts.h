#pragma once

#include "Models/CameraActionDefinition.h"
#include "Models/CameraConnectionKind.h"

#include <QString>

#include <cstdint>

namespace orlentis {

// The one way every automation view names an event type ("Motion detected" for a topic path).
// Pure: any thread, any text.
QString eventDisplayName(const QString& title);
// The symbol shown beside an event type.
QString eventSymbolName(const QString& title);
// One sentence, ending in a full stop, describing what an action does.
QString actionSummary(const CameraActionDefinition& action);
// The symbol of each action kind.
QString actionKindSymbol(CameraActionKind kind);
// "ONVIF", "RTSP URL", "UniFi Protect", "Rhombus", "Attached / USB".
QString connectionKindLabel(CameraConnectionKind kind);
// "1 use", "0 uses", "3 uses": plain digits, an "s" unless the count is 1.
QString countText(std::int64_t count, const QString& word);

} // namespace orlentis
