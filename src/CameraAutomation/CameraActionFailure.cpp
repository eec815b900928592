#include "CameraAutomation/CameraActionFailure.h"

namespace orlentis {

bool CameraActionFailure::isCancellation() const
{
    if (std::holds_alternative<Cancellation>(error))
        return true;
    if (const auto* transport = std::get_if<ActionTransportError>(&error))
        return transport->kind == ActionTransportError::Kind::cancelled;
    return false;
}

QString CameraActionFailure::message() const
{
    return errorInfo().localizedDescription;
}

nimbra::ErrorInfo CameraActionFailure::errorInfo() const
{
    if (std::holds_alternative<Cancellation>(error)) {
        nimbra::ErrorInfo info;
        info.typeName = QStringLiteral("CameraAutomation.CameraActionFailure.Cancellation");
        info.localizedDescription = QStringLiteral("Action cancelled.");
        return info;
    }
    return std::visit(
        [](const auto& e) -> nimbra::ErrorInfo {
            if constexpr (std::is_same_v<std::decay_t<decltype(e)>, Cancellation>)
                return {};
            else
                return e.errorInfo();
        },
        error);
}

} // namespace orlentis
