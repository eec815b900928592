#pragma once

#include "Models/CameraActionExecution.h"

#include <QString>

namespace orlentis {

// Which colour a status is drawn in; the views map it onto the design kit's colours.
enum class ExecutionStatusTint { accent, green, red, secondary, orange };

// How one execution status reads everywhere: history rows, the run's page, its pill.
struct ExecutionStatusPresentation {
    QString title;
    QString symbol;
    ExecutionStatusTint tint = ExecutionStatusTint::accent;

    static ExecutionStatusPresentation of(CameraActionExecution::Status status);
};

} // namespace orlentis
