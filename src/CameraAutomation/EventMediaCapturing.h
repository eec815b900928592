#pragma once

#include "CameraAutomation/CameraActionFailure.h"
#include "CameraAutomation/CameraActionResult.h"
#include "Models/CameraActionDefinition.h"
#include "Models/CameraEvent.h"
#include "Models/CameraRecord.h"

#include <QCoro/QCoroTask>

#include <expected>
#include <stop_token>

namespace orlentis {

// What the executor needs of the event-triggered capture: snapshot and recording actions are
// handed over unchanged, and the executor's cancelAll() reaches the capture's runs. The capture
// module implements it; main thread only.
class EventMediaCapturing {
public:
    virtual ~EventMediaCapturing() = default;

    // The result or failure of the capture, passed to the runner unchanged. A requested `stop`
    // ends the run with a cancellation.
    virtual QCoro::Task<std::expected<CameraActionResult, CameraActionFailure>>
    execute(CameraActionDefinition action, CameraEvent event, CameraRecord camera, std::stop_token stop) = 0;
    virtual void cancelAll() = 0;
};

} // namespace orlentis
