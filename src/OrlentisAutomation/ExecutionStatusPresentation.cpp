#include "OrlentisAutomation/ExecutionStatusPresentation.h"

namespace orlentis {

ExecutionStatusPresentation ExecutionStatusPresentation::of(CameraActionExecution::Status status)
{
    using Status = CameraActionExecution::Status;
    switch (status) {
    case Status::queued:
        return {QStringLiteral("Waiting"), QStringLiteral("clock"), ExecutionStatusTint::accent};
    case Status::running:
        return {QStringLiteral("Running"), QStringLiteral("arrow.triangle.2.circlepath"), ExecutionStatusTint::accent};
    case Status::succeeded:
        return {QStringLiteral("Completed"), QStringLiteral("checkmark.circle.fill"), ExecutionStatusTint::green};
    case Status::failed:
        return {QStringLiteral("Needs attention"), QStringLiteral("exclamationmark.circle.fill"),
                ExecutionStatusTint::red};
    case Status::suppressed:
        return {QStringLiteral("Skipped"), QStringLiteral("pause.circle"), ExecutionStatusTint::secondary};
    case Status::cancelled:
        return {QStringLiteral("Cancelled"), QStringLiteral("xmark.circle"), ExecutionStatusTint::orange};
    }
    return {};
}

} // namespace orlentis
