#pragma once

#include "CameraAutomation/ActionTransportError.h"
#include "CameraAutomation/CameraAutomationError.h"
#include "Models/OrlentisError.h"
#include "NimbraCore/ErrorInfo.h"

#include <QString>

#include <variant>

namespace orlentis {

// Why an action run did not produce a result: a sentence of the action paths, a transport
// failure of a request, an error of the audio arbiter or capture machinery passed on as it is,
// or a cancellation. A cancellation is kept apart so the runner can word it as stopped rather
// than failed.
struct CameraActionFailure {
    struct Cancellation {};
    using Error = std::variant<CameraAutomationError, ActionTransportError, OrlentisError, Cancellation>;

    Error error;

    CameraActionFailure(CameraAutomationError e) : error(std::move(e)) {}
    CameraActionFailure(ActionTransportError e) : error(std::move(e)) {}
    CameraActionFailure(OrlentisError e) : error(std::move(e)) {}
    CameraActionFailure(Cancellation e) : error(e) {}
    static CameraActionFailure cancelled() { return Cancellation{}; }

    // A stop of the run (its token, cancelAll(), the audio arbiter, a time limit), including a
    // request cancelled under the sender.
    bool isCancellation() const;
    // The finished sentence of the history.
    QString message() const;
    nimbra::ErrorInfo errorInfo() const;
};

} // namespace orlentis
