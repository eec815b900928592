#pragma once

#include "Models/CameraEvent.h"
#include "Models/CameraEventRule.h"
#include "Models/EventValue.h"

namespace orlentis {

// Whether a camera event satisfies a rule: the cheap checks first (enabled, routable, camera,
// type, phase, source), then the conditions in order against the event's context document.
// Texts compare by canonical equivalence, so a composed and a decomposed "é" are one text.
namespace CameraEventRuleMatcher {

bool matches(const CameraEventRule& rule, const CameraEvent& event, const QString& cameraName);

// One condition against a context document.
bool holds(const CameraEventCondition& condition, const EventValue& context);

// Equality of event values: same kind and content, numbers numerically, texts canonically.
bool equal(const EventValue& a, const EventValue& b);

} // namespace CameraEventRuleMatcher

} // namespace orlentis
