#pragma once

#include "CameraAutomation/CameraAutomationError.h"
#include "Models/CameraActionDefinition.h"
#include "Models/EventValue.h"

#include <expected>
#include <optional>

namespace orlentis {

// Performs automation actions. So far: the check of an action's settings that the runner makes
// before it queues a run and the action editor makes while the user edits.
class CameraActionExecutor {
public:
    // The first broken rule's sentence. With a context, the action's templates must also render
    // against it (the rendered values are discarded).
    static std::expected<void, CameraAutomationError> validate(const CameraActionDefinition& action,
                                                               const std::optional<EventValue>& context = std::nullopt);
};

} // namespace orlentis
